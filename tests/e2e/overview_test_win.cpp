// The overview page under Wine: "--bild" of the real Taktwerk.exe at several
// sizes with its pixels probed where the product's own layout (measured with
// the same GDI+ fonts) puts tiles, chart lines, threshold lines and the hot
// card's hotspot dot; and the charts drawn from a running tray's block.
#include <windows.h>
// GDI+ needs the COM declarations first.
#include <objidl.h>

#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "adl_sim/adl_sim.h"
#include "base/own_windows.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/wide_win.h"
#include "e2e/card_sandbox_win.h"
#include "e2e/taktwerk_run_win.h"
#include "gui/gui_win.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/picture_options.h"
#include "malen/gdiplus_painter_win.h"
#include "malen/recording_painter.h"
#include "support/sim_driver.h"
#include "verlauf/history_block_win.h"

namespace tw::testing {
namespace {

using Kind = DrawOp::Kind;
using namespace palette;

// Records what a paint draws, measuring text with the GDI+ fonts the real
// paint uses, so every position matches the picture.
class LayoutProbe final : public Painter {
public:
    LayoutProbe(Gdiplus::Graphics& graphics, FontCache& fonts, float scale)
        : Painter(scale, false), measure_(graphics, fonts, nullptr, scale, true) {}
    std::vector<DrawOp> ops;

    float measure_width(std::string_view text, float size, FontKind kind) override {
        return measure_.measure_width(text, size, kind);
    }
    float measure_height(std::string_view text, float w, float size, FontKind kind) override {
        return measure_.measure_height(text, w, size, kind);
    }
    float font_height(float size, FontKind kind) override { return measure_.font_height(size, kind); }

protected:
    void do_fill_round_rect(float x, float y, float w, float h, float radius, Argb colour) override {
        ops.push_back({Kind::FillRoundRect, {x, y, w, h}, colour, radius});
    }
    void do_outline_round_rect(float, float, float, float, float, Argb) override {}
    void do_fill_circle(float x, float y, float d, Argb colour) override {
        ops.push_back({Kind::FillCircle, {x, y, d, d}, colour});
    }
    void do_line(float x1, float y1, float x2, float y2, Argb colour, float width) override {
        ops.push_back({Kind::Line, {x1, y1, x2 - x1, y2 - y1}, colour, width});
    }
    void do_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind, Argb colour,
                 Align align) override {
        ops.push_back({Kind::Text, {x, y, w, h}, colour, 0, std::string(text), size, kind, align});
    }
    void do_wrapped_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind,
                         Argb colour) override {
        ops.push_back({Kind::WrappedText, {x, y, w, h}, colour, 0, std::string(text), size, kind});
    }
    void do_icon(float, float, float) override {}
    void do_push_clip(const LayoutRect&) override {}
    void do_pop_clip() override {}

private:
    GdiplusPainter measure_;
};

std::vector<DrawOp> layout_of(WindowState& state, int width, int height) {
    HDC screen = GetDC(nullptr);
    std::vector<DrawOp> ops;
    {
        Gdiplus::Graphics graphics(screen);
        FontCache fonts;
        LayoutProbe probe(graphics, fonts, state.scale);
        paint_page(probe, state, static_cast<float>(width), static_cast<float>(height));
        ops = std::move(probe.ops);
    }
    ReleaseDC(nullptr, screen);
    return ops;
}

struct Rgb {
    double r, g, b;
};
Rgb rgb(Argb c) {
    return {double((c >> 16) & 0xFF), double((c >> 8) & 0xFF), double(c & 0xFF)};
}

// How much of `colour` over `ground` a pixel holds: its projection on the
// line between the two (1 = the colour itself), when it lies near that line.
double coverage(Argb pixel, Argb colour, Argb ground) {
    const Rgb p = rgb(pixel), c = rgb(colour), g = rgb(ground);
    const Rgb d{c.r - g.r, c.g - g.g, c.b - g.b};
    const double t = ((p.r - g.r) * d.r + (p.g - g.g) * d.g + (p.b - g.b) * d.b) / (d.r * d.r + d.g * d.g + d.b * d.b);
    const Rgb off{p.r - g.r - t * d.r, p.g - g.g - t * d.g, p.b - g.b - t * d.b};
    const double residual = std::sqrt(off.r * off.r + off.g * off.g + off.b * off.b);
    return residual < 24 ? t : 0;
}

class Picture {
public:
    explicit Picture(const std::string& file) : image_(std::make_unique<Gdiplus::Bitmap>(to_wide(file).c_str())) {}
    explicit Picture(HBITMAP bitmap) : image_(std::make_unique<Gdiplus::Bitmap>(bitmap, nullptr)) {}
    bool ok() { return image_->GetLastStatus() == Gdiplus::Ok; }
    int width() { return static_cast<int>(image_->GetWidth()); }
    int height() { return static_cast<int>(image_->GetHeight()); }
    Argb at(int x, int y) {
        Gdiplus::Color c;
        image_->GetPixel(x, y, &c);
        return c.GetValue();
    }
    // The best coverage of `colour` in the device pixels around a layout point.
    double best(float x, float y, float scale, Argb colour, Argb ground) {
        double found = 0;
        const int cx = static_cast<int>(x * scale), cy = static_cast<int>(y * scale);
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = cx + dx, py = cy + dy;
                if (px < 0 || py < 0 || px >= width() || py >= height()) continue;
                found = std::max(found, coverage(at(px, py), colour, ground));
            }
        }
        return found;
    }
    // Runs of at least 40 pixels of the tile colour along a row.
    int tiles_along(int y) {
        int runs = 0, run = 0;
        for (int x = 0; x < width(); ++x) {
            run = at(x, y) == kPanel ? run + 1 : 0;
            if (run == 40) ++runs;
        }
        return runs;
    }

private:
    std::unique_ptr<Gdiplus::Bitmap> image_;
};

class OverviewPicture : public ::testing::Test {
protected:
    std::string png() const { return join_path(sandbox_.root(), "uebersicht.png"); }
    TaktwerkSandbox sandbox_;
    GdiplusSession gdiplus_;
};

TEST_F(OverviewPicture, ColumnsChartsAndTheHotCardAtEverySize) {
    // What the picture holds with the details open: the charts of the first
    // row, and the hot card (in one column it lies below the first card).
    struct Case {
        const char* size;
        const char* dpi;
        std::size_t columns;
        bool charts_in_view;
        bool hot_card_in_view;
    };
    const Case cases[] = {{"1200x820", "96", 3, true, true},
                          {"1800x1230", "144", 3, true, true},
                          {"1100x600", "96", 3, false, true},
                          {"600x800", "96", 1, false, false}};
    for (const Case& c : cases) {
        for (const bool details : {false, true}) {
            std::vector<std::string> args = {"--bild", png(), "--groesse", c.size, "--dpi", c.dpi, "--attrappe"};
            if (details) args.push_back("--alle-details");
            const TaktwerkRun run = sandbox_.run(args);
            EXPECT_EQ(run.output, "Bild: " + png() + " (" + c.size + " px, " + c.dpi + " dpi, " +
                                      (details ? "Übersicht, Alle Details" : "Übersicht") + ")\n");
            ASSERT_EQ(run.exit_code, 0u);

            const PictureOptions options = parse_picture_options(args).value();
            WindowState state = mock_window_state(options);
            const std::vector<DrawOp> ops = layout_of(state, options.width, options.height);
            const float scale = state.scale;
            Picture picture(png());
            ASSERT_TRUE(picture.ok());
            const std::string where = std::string(c.size) + (details ? " mit Details" : "");

            // The first row of tiles, counted along a line through their heads.
            const auto first_tile = std::ranges::find_if(ops, [](const DrawOp& op) {
                return op.kind == Kind::FillRoundRect && op.colour == kPanel && op.radius == 14;
            });
            ASSERT_NE(first_tile, ops.end());
            const int scan_y = static_cast<int>((first_tile->rect.y + 8) * scale);
            EXPECT_EQ(static_cast<std::size_t>(picture.tiles_along(scan_y)), std::min<std::size_t>(c.columns, 5))
                << where;

            // The hot card's hotspot dot (card 2, 106 °C: red).
            const auto dots = std::ranges::count_if(ops, [&](const DrawOp& op) {
                if (op.kind != Kind::FillCircle || op.colour != kAlarm || op.rect.width != 8) return false;
                const float cx = op.rect.x + 4, cy = op.rect.y + 4;
                if (cy * scale >= picture.height() - 2) return false;
                EXPECT_EQ(picture.at(static_cast<int>(cx * scale), static_cast<int>(cy * scale)), kAlarm) << where;
                return true;
            });
            EXPECT_EQ(dots >= 1, c.hot_card_in_view || !details) << where;

            // With the details open, chart lines where they lie inside the picture.
            int accent = 0, thresholds = 0;
            for (const DrawOp& op : ops) {
                if (op.kind != Kind::Line) continue;
                const float mx = op.rect.x + op.rect.width / 2, my = op.rect.y + op.rect.height / 2;
                if (my * scale >= picture.height() - 3) continue;
                if (op.colour == kAccent && op.radius == 1.5f && std::fabs(op.rect.height) < 0.3f) {
                    accent += picture.best(mx, my, scale, kAccent, kButton) > 0.8;
                } else if ((op.colour == kWarning || op.colour == kAlarm) && op.radius == 1) {
                    const double seen = picture.best(op.rect.x + 20, op.rect.y, scale, op.colour, kButton);
                    EXPECT_GT(seen, 0.4) << where << " Schwellenlinie bei y " << op.rect.y;
                    ++thresholds;
                }
            }
            if (details && c.charts_in_view) {
                EXPECT_GT(accent, 10) << where;
                EXPECT_GE(thresholds, 2) << where;  // yellow and red on the hot card's hotspot chart
            }
        }
    }
}

// The charts drawn from a running tray's block through the window's reader.
class OverviewLive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(write_one_card_scenario(sandbox_)); }
    std::string scenario_path() const { return card_scenario(sandbox_); }
    static std::uint32_t written() {
        HistoryCopy probe;
        if (!copy_new_history_from_block(probe) || probe.unavailable) return 0;
        return probe.written;
    }

    TaktwerkSandbox sandbox_;
    GdiplusSession gdiplus_;
};

TEST_F(OverviewLive, TheChartsFollowTheTraysBlock) {
    WindowState state = make_window_state({{"DETAIL_0", "1"}}, 1);
    state.cards.resize(1);
    state.cards[0].card.name = "AMD Radeon RX 7900 XTX";
    state.scrolling.viewport_height = 820;
    // Before the tray: the placeholder, which keeps the copy probing.
    EXPECT_TRUE(copy_new_history_from_block(state.readings.history));
    EXPECT_TRUE(state.readings.history.unavailable);
    std::vector<DrawOp> ops = layout_of(state, 1200, 820);
    EXPECT_TRUE(std::ranges::any_of(ops, [](const DrawOp& op) { return op.text == kNoHistoryText; }));
    EXPECT_TRUE(state.readings.history_shown);

    auto tray = sandbox_.start({"--tray"}, {{adl_sim::kScenarioVariable, scenario_path()}});
    // Enough seconds for the line to span two plot columns.
    ASSERT_TRUE(wait_until([] { return written() >= 25; }, 45'000));
    EXPECT_TRUE(copy_new_history_from_block(state.readings.history));
    const std::size_t first = state.readings.history.samples.size();
    ASSERT_GE(first, 25u);
    // Tall enough for all six card charts (the layout keeps its three columns).
    ops = layout_of(state, 1200, 1400);
    // The scenario's first card: hotspot 70 °C, 310 W, constant.
    for (const char* text : {"jetzt 70 °C", "min 70 · max 70", "jetzt 310 W", "Daten seit 1 min"}) {
        EXPECT_TRUE(std::ranges::any_of(ops, [&](const DrawOp& op) { return op.text == text; })) << text;
    }
    const auto hot_line =
        std::ranges::find_if(ops, [](const DrawOp& op) { return op.kind == Kind::Line && op.colour == kAccent; });
    EXPECT_NE(hot_line, ops.end());

    // Painted through GDI+ as the window paints: the flat line in the middle of its box.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 1200, 820);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    FontCache fonts;
    EXPECT_TRUE(paint_state(memory, 1200, 820, state, fonts, nullptr));
    SelectObject(memory, old);
    {
        Picture picture(bitmap);
        ASSERT_TRUE(picture.ok());
        ASSERT_NE(hot_line, ops.end());
        const float mx = hot_line->rect.x + hot_line->rect.width / 2;
        const double seen = picture.best(mx, hot_line->rect.y, 1, kAccent, kButton);
        EXPECT_GT(seen, 0.6) << "Linie bei " << mx << ", " << hot_line->rect.y;
    }
    DeleteObject(bitmap);
    DeleteDC(memory);

    // A second later only the new seconds are appended.
    const std::uint32_t writer = state.readings.history.writer_id;
    ASSERT_TRUE(wait_until([&] { return written() > state.readings.history.written; }, 5'000));
    EXPECT_TRUE(copy_new_history_from_block(state.readings.history));
    EXPECT_GT(state.readings.history.samples.size(), first);
    EXPECT_EQ(state.readings.history.writer_id, writer);
    EXPECT_EQ(state.readings.history.samples.size(), state.readings.history.written);

    PostMessageW(FindWindowW(tray_message::kWindowClass, nullptr), tray_message::kQuit, 0, 0);
    EXPECT_EQ(tray->wait(10'000), 0ul);
    EXPECT_TRUE(copy_new_history_from_block(state.readings.history));
    EXPECT_TRUE(state.readings.history.unavailable);
}

}  // namespace
}  // namespace tw::testing
