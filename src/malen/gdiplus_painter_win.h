#pragma once
// The GDI+ adapter of the painter: maps layout units to device pixels and
// draws; fonts live in a cache that the window drops on a DPI change.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "malen/painter.h"

namespace tw {

// Starts GDI+ for its lifetime.
class GdiplusSession {
public:
    GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    ~GdiplusSession();
    bool ok() const { return token_ != 0; }

private:
    ULONG_PTR token_ = 0;
};

// Fonts keyed by (size × 100, kind) at one scale.
class FontCache {
public:
    // Null when no usable family exists at all.
    Gdiplus::Font* font(float size, FontKind kind, float scale);
    void clear() { entries_.clear(); }

private:
    struct Entry {
        int size_key;
        FontKind kind;
        std::unique_ptr<Gdiplus::Font> font;
    };
    std::vector<Entry> entries_;
};

class GdiplusPainter final : public Painter {
public:
    GdiplusPainter(Gdiplus::Graphics& graphics, FontCache& fonts, HICON icon, float scale, bool measure_only = false);

    // Set when a font or a text could not be drawn: a picture without text
    // must not count as a success.
    bool failed() const { return failed_; }

    float measure_width(std::string_view text, float size, FontKind kind) override;
    float measure_height(std::string_view text, float w, float size, FontKind kind) override;
    float font_height(float size, FontKind kind) override;

protected:
    void do_fill_round_rect(float x, float y, float w, float h, float radius, Argb colour) override;
    void do_outline_round_rect(float x, float y, float w, float h, float radius, Argb colour) override;
    void do_fill_circle(float x, float y, float diameter, Argb colour) override;
    void do_line(float x1, float y1, float x2, float y2, Argb colour, float width) override;
    void do_polyline(std::span<const PlotPoint> points, Argb colour, float width) override;
    void do_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind, Argb colour,
                 Align align) override;
    void do_wrapped_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind,
                         Argb colour) override;
    void do_icon(float x, float y, float size) override;
    void do_push_clip(const LayoutRect& rect) override;
    void do_pop_clip() override;

private:
    Gdiplus::Font* font(float size, FontKind kind);
    void fill_path(float x, float y, float w, float h, float radius, Argb colour);
    Gdiplus::RectF device_rect(float x, float y, float w, float h) const;

    Gdiplus::Graphics& graphics_;
    FontCache& fonts_;
    HICON icon_;
    std::vector<Gdiplus::GraphicsState> clips_;
    bool failed_ = false;
};

}  // namespace tw
