/*
 * Checks how the tray icon's raw pixels are prepared and how the state dot is painted onto them. A
 * test fills a square icon with one colour, passes it through usable_icon_pixels, lets
 * draw_state_dot change the result in place, and turns both buffers into a text picture that can
 * be compared by eye.
 */
#include "tray/tray_icon.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

IconPixels filled(int width, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    IconPixels icon{width, {}};
    // Four bytes per pixel in the order blue, green, red, alpha, so a width of 16 gives 1024
    // bytes.
    for (int i = 0; i < width * width; ++i) icon.bgra.insert(icon.bgra.end(), {b, g, r, a});
    return icon;
}

// One character per pixel: 'o' the dot colour, 'r' the dark ring, '.' the
// pixel as it was before.
std::string picture(const IconPixels& drawn, const IconPixels& before, Rgb dot) {
    std::string rows;
    for (int y = 0; y < drawn.width; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const std::size_t at = static_cast<std::size_t>((y * drawn.width + x) * 4);
            const auto is = [&](Rgb colour) {
                return drawn.bgra[at] == colour.b && drawn.bgra[at + 1] == colour.g && drawn.bgra[at + 2] == colour.r &&
                       drawn.bgra[at + 3] == 255;
            };
            const auto pixel = drawn.bgra.begin() + static_cast<std::ptrdiff_t>(at);
            const bool unchanged = std::equal(pixel, pixel + 4, before.bgra.begin() + static_cast<std::ptrdiff_t>(at));
            // The unchanged test comes first, so a base icon in the dot or ring colour would show
            // as '.'. A '?' marks a blended or otherwise unexpected pixel and fails the
            // comparison.
            rows += unchanged ? '.' : is(dot) ? 'o' : is(Rgb{15, 17, 23}) ? 'r' : '?';
        }
        rows += '\n';
    }
    return rows;
}

// The ring is cut off where the dot meets the right and bottom edges.
const std::string kDotOn16 =
    "................\n"
    "................\n"
    "................\n"
    "................\n"
    "................\n"
    "................\n"
    ".........rrrrr..\n"
    "........rrooorr.\n"
    ".......rooooooor\n"
    "......rroooooooo\n"
    "......rooooooooo\n"
    "......rooooooooo\n"
    "......rooooooooo\n"
    "......rroooooooo\n"
    ".......rooooooor\n"
    "........rooooor.\n";

TEST(TintedIcon, DotInTheLowerRightCornerOfASmallIcon) {
    const IconPixels base = filled(16, 10, 20, 30, 200);
    IconPixels icon = usable_icon_pixels(base);
    draw_state_dot(icon, kRedDot);
    EXPECT_EQ(picture(icon, base, kRedDot), kDotOn16);
}

TEST(TintedIcon, TinyIconsGetTheMinimumDot) {
    const IconPixels base = filled(4, 0, 0, 0, 255);
    IconPixels icon = usable_icon_pixels(base);
    draw_state_dot(icon, kYellowDot);
    EXPECT_EQ(picture(icon, base, kYellowDot),
              "roor\n"
              "oooo\n"
              "oooo\n"
              "roor\n");
}

TEST(TintedIcon, BasePixelsThatCannotBeUsed) {
    const IconPixels transparent = filled(16, 0, 0, 0, 0);
    struct Case {
        const char* what;
        std::optional<IconPixels> base;
    };
    // The last case holds 960 bytes where a width of 16 needs 1024. Each case ends as a
    // transparent 16 by 16 icon that can still take the dot.
    const Case cases[] = {
        {"no bitmap", std::nullopt},
        {"zero width", IconPixels{0, {}}},
        {"not square", IconPixels{16, std::vector<std::uint8_t>(16 * 15 * 4, 7)}},
    };
    for (const Case& c : cases) {
        IconPixels icon = usable_icon_pixels(c.base);
        EXPECT_EQ(icon.width, 16) << c.what;
        EXPECT_EQ(icon.bgra, transparent.bgra) << c.what;
        draw_state_dot(icon, kRedDot);
        EXPECT_EQ(picture(icon, transparent, kRedDot), kDotOn16) << c.what;
    }
}

TEST(TintedIcon, AlphaIsKeptUnlessTheIconHasNone) {
    IconPixels no_alpha = filled(8, 1, 2, 3, 0);
    EXPECT_EQ(usable_icon_pixels(no_alpha).bgra, filled(8, 1, 2, 3, 255).bgra);

    IconPixels some_alpha = filled(8, 1, 2, 3, 0);
    // Index 3 is the alpha of the first pixel. One non-zero alpha is enough for the other 63
    // pixels to stay transparent.
    some_alpha.bgra[3] = 128;
    EXPECT_EQ(usable_icon_pixels(some_alpha).bgra, some_alpha.bgra);
}

}  // namespace
}  // namespace tw
