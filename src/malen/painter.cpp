#include "malen/painter.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace tw {

std::vector<Arc> rounded_path(float x, float y, float width, float height, float radius) {
    // The radius is held to half the shorter side so that arcs never overlap: 20 by 10 with radius
    // 8 gives 5, hence diameter 10. A negative radius becomes 0.
    const float d = 2 * std::max(0.0f, std::min({radius, width / 2, height / 2}));
    return {
        {x, y, d, 180},
        {x + width - d, y, d, 270},
        {x + width - d, y + height - d, d, 0},
        {x, y + height - d, d, 90},
    };
}

std::string format_number(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return "–";
    return format_decimal_comma(*value, decimals);
}

void Painter::add_hit(const HitTarget& target, const LayoutRect& rect) {
    // Entries come only from the drawing pass; a measuring pass would add them a second time.
    if (measure_only_ || hits_ == nullptr) return;
    hits_->push_back({target, rect});
}

void Painter::fill_round_rect(float x, float y, float w, float h, float radius, Argb colour) {
    if (!measure_only_) do_fill_round_rect(x, y, w, h, radius, colour);
}

void Painter::outline_round_rect(float x, float y, float w, float h, float radius, Argb colour) {
    if (!measure_only_) do_outline_round_rect(x, y, w, h, radius, colour);
}

void Painter::fill_circle(float x, float y, float diameter, Argb colour) {
    if (!measure_only_) do_fill_circle(x, y, diameter, colour);
}

void Painter::line(float x1, float y1, float x2, float y2, Argb colour, float width) {
    if (!measure_only_) do_line(x1, y1, x2, y2, colour, width);
}

void Painter::polyline(std::span<const PlotPoint> points, Argb colour, float width) {
    if (!measure_only_ && points.size() >= 2) do_polyline(points, colour, width);
}

// Used by backends that do not override it; each segment is a separate line.
void Painter::do_polyline(std::span<const PlotPoint> points, Argb colour, float width) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        do_line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, colour, width);
    }
}

void Painter::progress_bar(float x, float y, float w, double fraction, Argb colour) {
    fill_round_rect(x, y, w, 8, 4, palette::kButton);
    // Written as a negation so that NaN also leaves the track empty.
    if (!(fraction > 0)) return;
    // Eight units are two corner radii, the least that keeps both ends round. With w 200, a
    // fraction of 0.01 gives 2 and is raised to 8, while 1.5 is held to 200.
    const float filled = std::max(8.0f, static_cast<float>(w * std::min(fraction, 1.0)));
    fill_round_rect(x, y, std::min(filled, std::max(w, 8.0f)), 8, 4, colour);
}

void Painter::chevron(float x, float y, bool expanded, Argb colour) {
    // y grows downwards, so -2 puts the middle point above the ends and the chevron points up; +2
    // makes it point down.
    const float d = expanded ? -2.0f : 2.0f;
    line(x - 4, y - d, x, y + d, colour, 1.6f);
    line(x, y + d, x + 4, y - d, colour, 1.6f);
}

void Painter::text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind, Argb colour,
                   Align align) {
    if (!measure_only_ && !text.empty() && w > 0 && h > 0) do_text(text, x, y, w, h, size, kind, colour, align);
}

float Painter::measure_wrapped_height(std::string_view text, float w, float size, FontKind kind, int max_lines) {
    if (text.empty() || w <= 0) return 0;
    return std::min(measure_height(text, w, size, kind), lines_height(max_lines, size, kind));
}

float Painter::wrapped_text(std::string_view text, float x, float y, float w, float size, FontKind kind, Argb colour,
                            int max_lines) {
    const float height = measure_wrapped_height(text, w, size, kind, max_lines);
    if (height > 0 && !measure_only_) do_wrapped_text(text, x, y, w, height, size, kind, colour);
    return height;
}

float Painter::lines_height(int lines, float size, FontKind kind) {
    return static_cast<float>(lines) * std::max(size * 1.34f, font_height(size, kind));
}

void Painter::icon(float x, float y, float size) {
    if (!measure_only_) do_icon(x, y, size);
}

void Painter::push_clip(const LayoutRect& rect) {
    if (!measure_only_) do_push_clip(rect);
}

void Painter::pop_clip() {
    if (!measure_only_) do_pop_clip();
}

namespace {

struct ButtonColours {
    Argb background;
    Argb hovered;
    Argb label;
};

// Indexed by the value of ButtonStyle, so the rows must keep the order of that enum.
constexpr ButtonColours kButtonColours[] = {
    {palette::kButton, palette::kHover, palette::kText},
    {palette::kAccent, palette::kAccentHover, palette::kPrimaryLabel},
    {palette::kSecondary, palette::kAccentHover, palette::kPaleAccent},
    {palette::kWarningButton, palette::kHover, palette::kWarning},
};

}  // namespace

void Painter::button(float x, float y, float w, float h, std::string_view label, ButtonStyle style, bool enabled,
                     const HitTarget& target) {
    if (!enabled) {
        fill_round_rect(x, y, w, h, 8, palette::kButton);
        text(label, x, y, w, h, 13, FontKind::Semibold, palette::kMuted, Align::Center);
        // Leaves before add_hit(), so a disabled button cannot be clicked itself.
        return;
    }
    const ButtonColours& colours = kButtonColours[static_cast<int>(style)];
    fill_round_rect(x, y, w, h, 8, hovered(target) ? colours.hovered : colours.background);
    if (style == ButtonStyle::Normal && !hovered(target)) outline_round_rect(x, y, w, h, 8, palette::kOutline);
    text(label, x, y, w, h, 13, FontKind::Semibold, colours.label, Align::Center);
    add_hit(target, {x, y, w, h});
}

float Painter::section_heading(float y, float right_edge, std::string_view title, std::string_view subtitle,
                               Argb subtitle_colour, const HitTarget& back) {
    const std::string_view label = "Zur Übersicht";
    const float w = button_width(*this, label);
    const float button_x = right_edge + 8 - w;
    const float title_room = std::min(200.0f, button_x - 12 - 40);
    // Too narrow beside the title: the subtitle takes a line of its own.
    const bool beside = measure_width(subtitle, 11.5f, FontKind::Regular) <= button_x - 12 - 240;
    text(title, 40, y, title_room, 52, beside ? 15 : fitting_size(*this, title, title_room, 15, 12, FontKind::Semibold),
         FontKind::Semibold, palette::kText);
    button(button_x, y + 11, w, 30, label, ButtonStyle::Normal, true, back);
    if (beside) {
        text(subtitle, 240, y, button_x - 12 - 240, 52, 11.5f, FontKind::Regular, subtitle_colour, Align::Far);
        return kSectionHeadingHeight;
    }
    text(subtitle, 40, y + 46, right_edge - 32, 18, 11.5f, FontKind::Regular, subtitle_colour);
    return kSectionHeadingHeight + 18;
}

// Returns the top of the last row, not its bottom, so the caller still has to add the height; with
// no buttons that is the y passed in.
float paint_button_flow(Painter& painter, std::span<const FlowButton> buttons, float left, float y, float right,
                        float height, float row_step) {
    float x = left;
    bool row_empty = true;
    for (const FlowButton& b : buttons) {
        const float w = button_width(painter, b.label);
        // From 40 to 240 with widths of 100, the second button would span 148 to 248 and so wraps.
        // The first in a row stays even if too wide, as a new row would not help.
        if (!row_empty && x + w > right) {
            x = left;
            y += row_step;
        }
        painter.button(x, y, w, height, b.label, b.style, b.enabled, b.target);
        x += w + 8;
        row_empty = false;
    }
    return y;
}

std::string_view first_fitting(Painter& painter, std::initializer_list<std::string_view> forms, float w, float size,
                               FontKind kind) {
    for (std::string_view form : forms) {
        if (painter.measure_width(form, size, kind) <= w) return form;
    }
    return forms.size() == 0 ? std::string_view() : *(forms.end() - 1);
}

float fitting_size(Painter& painter, std::string_view text, float w, float size, float smallest, FontKind kind) {
    for (; size > smallest; size -= 0.5f) {
        if (painter.measure_width(text, size, kind) <= w) return size;
    }
    return smallest;
}

float button_width(Painter& painter, std::string_view label) {
    // The label is centred, so 28 leaves 14 on each side: a text of 60 gives 88, while one of 10
    // is raised to 44.
    return std::max(44.0f, painter.measure_width(label, 13, FontKind::Semibold) + 28);
}

}  // namespace tw
