/*
 * Stands in for a real drawing surface: each primitive is appended to one list in call order,
 * while text is measured by plain arithmetic instead of a font. The measuring methods leave that
 * list alone and ignore the font kind, so equal calls give equal sizes on every machine. Clip
 * operations sit in the same list, so its order tells which drawing fell inside which clip.
 */
#include "malen/recording_painter.h"

#include <cmath>

#include "base/text.h"

namespace tw {

float RecordingPainter::measure_width(std::string_view text, float size, FontKind) {
    return static_cast<float>(utf8_length(text)) * size * char_width_;
}

// Greedy wrapping at blanks with the fixed character width.
float RecordingPainter::measure_height(std::string_view text, float w, float size, FontKind kind) {
    if (text.empty()) return 0;
    const float char_w = size * char_width_;
    // At least one character per line: with 0 the splitting loop below would subtract nothing and
    // never end.
    const auto per_line = static_cast<std::size_t>(std::max(1.0f, std::floor(w / char_w)));
    std::size_t lines = 1;
    std::size_t used = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t blank = rest.find(' ');
        const std::string_view word = rest.substr(0, blank);
        const std::size_t length = utf8_length(word);
        // The added 1 is the blank before the word; the first word on a line has none.
        const std::size_t needed = used == 0 ? length : used + 1 + length;
        if (needed <= per_line || used == 0) {
            used = needed;
        } else {
            ++lines;
            used = length;
        }
        // Splits a word longer than a line: 25 characters at 10 per line leave 15, then 5, on
        // three lines. Exactly 10 stay on one.
        while (used > per_line) {
            ++lines;
            used -= per_line;
        }
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    return static_cast<float>(lines) * font_height(size, kind);
}

float RecordingPainter::font_height(float size, FontKind) {
    return size * 1.25f;
}

void RecordingPainter::do_fill_round_rect(float x, float y, float w, float h, float radius, Argb colour) {
    ops_.push_back({DrawOp::Kind::FillRoundRect, {x, y, w, h}, colour, radius});
}

void RecordingPainter::do_outline_round_rect(float x, float y, float w, float h, float radius, Argb colour) {
    ops_.push_back({DrawOp::Kind::OutlineRoundRect, {x, y, w, h}, colour, radius});
}

void RecordingPainter::do_fill_circle(float x, float y, float diameter, Argb colour) {
    ops_.push_back({DrawOp::Kind::FillCircle, {x, y, diameter, diameter}, colour});
}

void RecordingPainter::do_line(float x1, float y1, float x2, float y2, Argb colour, float width) {
    // The extent keeps its sign: a line from (10, 20) to (4, 20) is stored as {10, 20, −6, 0}. Its
    // width goes into the radius field.
    ops_.push_back({DrawOp::Kind::Line, {x1, y1, x2 - x1, y2 - y1}, colour, width});
}

void RecordingPainter::do_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind,
                               Argb colour, Align align) {
    // The fields are filled by position, so the 0 holds the place of the radius; reordering DrawOp
    // would break this.
    ops_.push_back({DrawOp::Kind::Text, {x, y, w, h}, colour, 0, std::string(text), size, kind, align});
}

void RecordingPainter::do_wrapped_text(std::string_view text, float x, float y, float w, float h, float size,
                                       FontKind kind, Argb colour) {
    ops_.push_back({DrawOp::Kind::WrappedText, {x, y, w, h}, colour, 0, std::string(text), size, kind});
}

void RecordingPainter::do_icon(float x, float y, float size) {
    ops_.push_back({DrawOp::Kind::Icon, {x, y, size, size}});
}

void RecordingPainter::do_push_clip(const LayoutRect& rect) {
    ops_.push_back({DrawOp::Kind::PushClip, rect});
}

void RecordingPainter::do_pop_clip() {
    ops_.push_back({DrawOp::Kind::PopClip, {}});
}

}  // namespace tw
