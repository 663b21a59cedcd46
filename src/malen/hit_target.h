#pragma once
// What a click can hit: every control registers one of these while it is drawn.
#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

struct LayoutRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    // Left and top edges inside, right and bottom edges outside.
    bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool operator==(const LayoutRect&) const = default;
};

// A hit target's kind is the window's business (gui/hit_kinds.h); this one
// means "nothing".
inline constexpr std::uint8_t kNoHit = 255;

struct HitTarget {
    std::uint8_t kind = kNoHit;
    std::uint8_t sub = 0;
    std::uint64_t index = 0;
    std::uint64_t index2 = 0;
    bool operator==(const HitTarget&) const = default;
};

struct HitEntry {
    HitTarget target;
    LayoutRect rect;  // layout units, y in content coordinates
};

using HitList = std::vector<HitEntry>;

// The last entry that contains the point wins: what is drawn later lies on top.
std::optional<HitTarget> hit_test(const HitList& hits, float x, float y);

}  // namespace tw
