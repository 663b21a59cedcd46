#pragma once
// The state dot drawn onto a copy of the program's icon (yellow or red).
#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

struct Rgb {
    std::uint8_t r, g, b;
};

inline constexpr Rgb kYellowDot{245, 196, 81};
inline constexpr Rgb kRedDot{255, 92, 108};

// Square 32-bit icon pixels, top-down rows, bytes B, G, R, A.
struct IconPixels {
    int width = 0;
    std::vector<std::uint8_t> bgra;
};

// Readable base pixels, or a transparent 16×16 square when there are none;
// an icon without any alpha counts as opaque.
IconPixels usable_icon_pixels(std::optional<IconPixels> base);
void draw_state_dot(IconPixels& icon, Rgb colour);

}  // namespace tw
