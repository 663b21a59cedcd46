// The process's one ADLX connection. This is the only process-wide state of
// the ADLX binding: every user of ADLX shares one started library.
#include <mutex>
#include <utility>

#include "adl/adlx_library.h"

namespace tw {
namespace {

struct AdlxCache {
    std::mutex lock;
    AdlxOpener opener;
    std::shared_ptr<const AdlxLibrary> library;
};

AdlxCache& adlx_cache() {
    // Never destroyed: releasing ADLX objects while the process shuts down
    // could call into a library that is already going away.
    static AdlxCache* cache = new AdlxCache;
    return *cache;
}

}  // namespace

std::shared_ptr<const AdlxLibrary> cached_adlx(bool reload) {
    AdlxCache& cache = adlx_cache();
    const std::lock_guard guard(cache.lock);
    // A caller still holding the old library keeps it alive until it is done.
    if (reload) cache.library.reset();
    if (cache.library || !cache.opener) return cache.library;
    Result<AdlxLibrary> opened = cache.opener();
    if (opened) cache.library = std::make_shared<const AdlxLibrary>(std::move(*opened));
    return cache.library;
}

void set_adlx_opener(AdlxOpener opener) {
    AdlxCache& cache = adlx_cache();
    const std::lock_guard guard(cache.lock);
    cache.opener = std::move(opener);
    cache.library.reset();
}

}  // namespace tw
