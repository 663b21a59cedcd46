/*
 * Prepares an icon's pixels and paints a ringed dot into the lower right corner.
 * usable_icon_pixels should come first, because the drawing trusts that the buffer holds width ×
 * width × 4 bytes.
 */
#include "tray/tray_icon.h"

#include <algorithm>

namespace tw {
namespace {

constexpr Rgb kRing{15, 17, 23};
constexpr int kFallbackWidth = 16;

void set_pixel(IconPixels& icon, int x, int y, Rgb colour) {
    // In a 16-pixel icon, x 3 and y 2 give byte (2 × 16 + 3) × 4 = 140.
    std::uint8_t* pixel = &icon.bgra[static_cast<std::size_t>((y * icon.width + x) * 4)];
    pixel[0] = colour.b;
    pixel[1] = colour.g;
    pixel[2] = colour.r;
    pixel[3] = 255;
}

}  // namespace

IconPixels usable_icon_pixels(std::optional<IconPixels> base) {
    const bool usable =
        base && base->width > 0 && base->bgra.size() == static_cast<std::size_t>(base->width) * base->width * 4;
    if (!usable) {
        return {kFallbackWidth, std::vector<std::uint8_t>(kFallbackWidth * kFallbackWidth * 4, 0)};
    }
    bool any_alpha = false;
    for (std::size_t i = 3; i < base->bgra.size(); i += 4) any_alpha = any_alpha || base->bgra[i] != 0;
    if (!any_alpha) {
        for (std::size_t i = 3; i < base->bgra.size(); i += 4) base->bgra[i] = 255;
    }
    return std::move(*base);
}

void draw_state_dot(IconPixels& icon, Rgb colour) {
    const int w = icon.width;
    // At width 16 the radius is 4.48 and the centre 11.02 on both axes. The ring is one pixel
    // wider, and the loops cut it off at the right and bottom edges.
    const float d = std::max(0.28f * static_cast<float>(w), 2.0f);
    const float c = static_cast<float>(w) - d - 0.5f;
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - c;
            const float dy = static_cast<float>(y) - c;
            const float q = dx * dx + dy * dy;
            if (q <= (d + 1) * (d + 1)) set_pixel(icon, x, y, q <= d * d ? colour : kRing);
        }
    }
}

}  // namespace tw
