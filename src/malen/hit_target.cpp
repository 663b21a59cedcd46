/*
 * Searches the hit list backwards for the entry under a point, if any.
 */
#include "malen/hit_target.h"

namespace tw {

std::optional<HitTarget> hit_test(const HitList& hits, float x, float y) {
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (it->rect.contains(x, y)) return it->target;
    }
    return std::nullopt;
}

}  // namespace tw
