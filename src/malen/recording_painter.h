#pragma once
// A painter that draws nothing and records every primitive in layout units,
// with a fixed text measure (by default half the font size per character), so
// layout can be checked and timed without a graphics library. A wider measure
// stands in for a wide font (Wine replaces Segoe UI with DejaVu Sans).
#include <string>
#include <vector>

#include "malen/painter.h"

namespace tw {

struct DrawOp {
    enum class Kind { FillRoundRect, OutlineRoundRect, FillCircle, Line, Text, WrappedText, Icon, PushClip, PopClip };
    Kind kind;
    LayoutRect rect;  // a line: x1, y1 and (x2 − x1, y2 − y1)
    Argb colour = 0;
    float radius = 0;  // fill/outline radius, line width
    std::string text;
    float size = 0;
    FontKind font = FontKind::Regular;
    Align align = Align::Near;
};

class RecordingPainter final : public Painter {
public:
    explicit RecordingPainter(float scale = 1, bool measure_only = false, float char_width = 0.5f)
        : Painter(scale, measure_only), char_width_(char_width) {}

    const std::vector<DrawOp>& ops() const { return ops_; }
    void clear() { ops_.clear(); }

    float measure_width(std::string_view text, float size, FontKind kind) override;
    float measure_height(std::string_view text, float w, float size, FontKind kind) override;
    float font_height(float size, FontKind kind) override;

protected:
    void do_fill_round_rect(float x, float y, float w, float h, float radius, Argb colour) override;
    void do_outline_round_rect(float x, float y, float w, float h, float radius, Argb colour) override;
    void do_fill_circle(float x, float y, float diameter, Argb colour) override;
    void do_line(float x1, float y1, float x2, float y2, Argb colour, float width) override;
    void do_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind, Argb colour,
                 Align align) override;
    void do_wrapped_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind,
                         Argb colour) override;
    void do_icon(float x, float y, float size) override;
    void do_push_clip(const LayoutRect& rect) override;
    void do_pop_clip() override;

private:
    float char_width_;  // per character, as a share of the font size
    std::vector<DrawOp> ops_;
};

}  // namespace tw
