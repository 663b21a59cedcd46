#pragma once
// The drawing layer: pages draw in layout units through a Painter, which maps
// them to device pixels (scale, scroll offset), measures text and registers
// the click targets of buttons. Adapters (GDI+, recording) implement only the
// primitives; the composite shapes are built here once for all of them.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "malen/hit_target.h"
#include "malen/palette.h"

namespace tw {

using palette::Argb;

inline constexpr float kSectionHeadingHeight = 52;

// A wrapped text that takes as many lines as it needs.
inline constexpr int kAllLines = 1000;

struct PlotPoint {
    float x = 0;
    float y = 0;
};

// 0 "Segoe UI", 1 "Segoe UI Semibold", 2 "Segoe UI", 3 "Consolas".
enum class FontKind : std::uint8_t { Regular = 0, Semibold = 1, Regular2 = 2, Mono = 3 };
enum class Align : std::uint8_t { Near = 0, Center = 1, Far = 2 };
enum class ButtonStyle : std::uint8_t { Normal = 0, Primary = 1, Secondary = 2, Warning = 3 };

// One quarter arc of a rounded rectangle, in device units.
struct Arc {
    float x = 0;
    float y = 0;
    float diameter = 0;
    float start_degrees = 0;
};
// Four 90° arcs (top-left, top-right, bottom-right, bottom-left); a radius
// beyond half the width or height gives a pill, never overlapping corners.
std::vector<Arc> rounded_path(float x, float y, float width, float height, float radius);

// A value with n decimals and a decimal comma; "–" when not available.
std::string format_number(std::optional<double> value, int decimals);

class Painter {
public:
    Painter(float scale, bool measure_only) : scale_(scale), measure_only_(measure_only) {}
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    virtual ~Painter() = default;

    float scale() const { return scale_; }
    float scroll() const { return scroll_; }
    void set_scroll(float scroll) { scroll_ = scroll; }
    bool measure_only() const { return measure_only_; }
    // Layout measured with the same fonts as drawn: nothing is drawn or
    // registered until the old mode is restored.
    bool set_measure_only(bool measure_only) { return std::exchange(measure_only_, measure_only); }
    float device_x(float x) const { return x * scale_; }
    float device_y(float y) const { return (y - scroll_) * scale_; }

    // Buttons register their targets here and look up the hovered one.
    void set_hits(HitList* hits, std::optional<HitTarget> hover) {
        hits_ = hits;
        hover_ = hover;
    }
    // Nothing is registered while measuring.
    void add_hit(const HitTarget& target, const LayoutRect& rect);
    bool hovered(const HitTarget& target) const { return hover_ && *hover_ == target; }

    void fill_round_rect(float x, float y, float w, float h, float radius, Argb colour);
    void outline_round_rect(float x, float y, float w, float h, float radius, Argb colour);
    void fill_circle(float x, float y, float diameter, Argb colour);
    void line(float x1, float y1, float x2, float y2, Argb colour, float width);
    // Connected segments through the points, stroked at once.
    void polyline(std::span<const PlotPoint> points, Argb colour, float width);
    void progress_bar(float x, float y, float w, double fraction, Argb colour);
    void chevron(float x, float y, bool expanded, Argb colour);
    void text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind, Argb colour,
              Align align = Align::Near);
    // Up to `max_lines` lines, cut at a word; returns the height used. Two
    // keep a fixed layout in place; flowing content takes kAllLines.
    float wrapped_text(std::string_view text, float x, float y, float w, float size, FontKind kind, Argb colour,
                       int max_lines = 2);
    float measure_wrapped_height(std::string_view text, float w, float size, FontKind kind, int max_lines = 2);
    float two_line_height(float size, FontKind kind) { return lines_height(2, size, kind); }
    float lines_height(int lines, float size, FontKind kind);
    void icon(float x, float y, float size);
    void push_clip(const LayoutRect& rect);
    void pop_clip();
    void button(float x, float y, float w, float h, std::string_view label, ButtonStyle style, bool enabled,
                const HitTarget& target);
    // Title, subtitle and "Zur Übersicht" (hitting `back`) of a page panel;
    // returns its height: 52, more where the subtitle needs its own line.
    float section_heading(float y, float right_edge, std::string_view title, std::string_view subtitle,
                          Argb subtitle_colour, const HitTarget& back);

    // Width on one line, in layout units.
    virtual float measure_width(std::string_view text, float size, FontKind kind) = 0;
    // Height wrapped at `w`, in layout units; 0 for empty text.
    virtual float measure_height(std::string_view text, float w, float size, FontKind kind) = 0;
    // The font's line height in layout units.
    virtual float font_height(float size, FontKind kind) = 0;

protected:
    virtual void do_fill_round_rect(float x, float y, float w, float h, float radius, Argb colour) = 0;
    virtual void do_outline_round_rect(float x, float y, float w, float h, float radius, Argb colour) = 0;
    virtual void do_fill_circle(float x, float y, float diameter, Argb colour) = 0;
    virtual void do_line(float x1, float y1, float x2, float y2, Argb colour, float width) = 0;
    // Segment by segment unless the adapter strokes the whole line itself.
    virtual void do_polyline(std::span<const PlotPoint> points, Argb colour, float width);
    virtual void do_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind,
                         Argb colour, Align align) = 0;
    virtual void do_wrapped_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind,
                                 Argb colour) = 0;
    virtual void do_icon(float x, float y, float size) = 0;
    virtual void do_push_clip(const LayoutRect& rect) = 0;
    virtual void do_pop_clip() = 0;

private:
    float scale_;
    float scroll_ = 0;
    bool measure_only_;
    HitList* hits_ = nullptr;
    std::optional<HitTarget> hover_;
};

struct FlowButton {
    std::string_view label;
    HitTarget target;
    ButtonStyle style = ButtonStyle::Normal;
    bool enabled = true;
};
// Buttons side by side from `left`, 8 apart, each as wide as its label needs;
// one that would end beyond `right` starts a new row `row_step` lower.
// Returns the y of the last row.
float paint_button_flow(Painter& painter, std::span<const FlowButton> buttons, float left, float y, float right,
                        float height, float row_step);

// The first of `forms` (longest first) that fits `w` on one line; the last
// when none does.
std::string_view first_fitting(Painter& painter, std::initializer_list<std::string_view> forms, float w, float size,
                               FontKind kind);
// The largest size from `size` down to `smallest`, in steps of 0.5, at which
// `text` fits `w` on one line; `smallest` when none does.
float fitting_size(Painter& painter, std::string_view text, float w, float size, float smallest, FontKind kind);

// Button widths: label at size 13, semibold, plus 28, at least 44.
float button_width(Painter& painter, std::string_view label);

}  // namespace tw
