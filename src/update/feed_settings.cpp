// The maker's values come from the build (CMake cache: TAKTWERK_UPDATE_SERVER,
// TAKTWERK_FEED_TAG, TAKTWERK_FEED_KEY).
#include "update/feed.h"

#include <cstring>

namespace tw::feed {

const FeedSettings& built_in() {
    static const FeedSettings settings = [] {
        FeedSettings made{TAKTWERK_UPDATE_SERVER, TAKTWERK_FEED_TAG, {}, false};
        if (const auto key = crypto::from_hex(TAKTWERK_FEED_KEY); key && key->size() == made.key.size()) {
            std::memcpy(made.key.data(), key->data(), made.key.size());
            made.key_readable = true;
        }
        return made;
    }();
    return settings;
}

}  // namespace tw::feed
