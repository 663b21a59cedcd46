/*
 * Draws shapes, texts and icons through GDI+, scaling layout units to device pixels on the way in
 * and measured sizes back on the way out. Each text takes the same path: a font from the shared
 * cache, conversion to a wide string, a format for the intended use, then the measure or draw
 * call. A missing font or a failed text call while drawing sets a flag that stays set for the
 * painter's life. Clips form a stack of saved graphics states, so pushes and pops must nest. GDI+
 * has to be running before any of this is used, and its objects must be gone before it shuts down.
 */
#include "malen/gdiplus_painter_win.h"

#include <algorithm>
#include <span>

#include "base/wide_win.h"

namespace tw {
namespace {

using namespace Gdiplus;

// A missing family gives FontFamilyNotFound and no fallback in GDI+, so each
// kind lists families to try in order.
constexpr const wchar_t* kRegularFamilies[] = {L"Segoe UI", L"Tahoma", L"Arial", L"DejaVu Sans"};
constexpr const wchar_t* kSemiboldFamilies[] = {L"Segoe UI Semibold", L"Segoe UI", L"Tahoma", L"Arial", L"DejaVu Sans"};
// The last two families are proportional: text still appears if no monospaced family exists, but
// columns no longer line up.
constexpr const wchar_t* kMonoFamilies[] = {L"Consolas", L"Courier New", L"DejaVu Sans Mono", L"Segoe UI", L"Arial"};

// GDI+ constructors report failure through GetLastStatus() instead of throwing, so each candidate
// is built and then asked. UnitPixel makes em_pixels a size in device pixels, which is why callers
// apply the scale beforehand.
std::unique_ptr<Font> create_font(FontKind kind, float em_pixels) {
    std::span<const wchar_t* const> families = kRegularFamilies;
    if (kind == FontKind::Semibold) families = kSemiboldFamilies;
    if (kind == FontKind::Mono) families = kMonoFamilies;
    for (const wchar_t* name : families) {
        auto font = std::make_unique<Font>(name, em_pixels, FontStyleRegular, UnitPixel);
        if (font->GetLastStatus() == Ok) return font;
    }
    // Last resort once no listed family could be used. GDI+ owns the generic family object, so it
    // is not deleted here.
    if (const FontFamily* generic = FontFamily::GenericSansSerif(); generic != nullptr && generic->IsAvailable()) {
        auto font = std::make_unique<Font>(generic, em_pixels, FontStyleRegular, UnitPixel);
        if (font->GetLastStatus() == Ok) return font;
    }
    return nullptr;
}

Color colour_of(Argb argb) {
    return Color(static_cast<ARGB>(argb));
}

enum class FormatUse { SingleLine, Wrapped, MeasureWidth };

std::unique_ptr<StringFormat> string_format(FormatUse use, Align align = Align::Near) {
    // GenericTypographic() returns an object shared by the whole process, so changes go to a
    // clone, which the caller owns.
    auto format = std::unique_ptr<StringFormat>(StringFormat::GenericTypographic()->Clone());
    switch (use) {
        case FormatUse::SingleLine:
            // SetFormatFlags replaces the flags that came with the clone; it does not add to them.
            format->SetFormatFlags(StringFormatFlagsNoWrap | StringFormatFlagsLineLimit);
            format->SetLineAlignment(StringAlignmentCenter);
            format->SetTrimming(StringTrimmingEllipsisCharacter);
            format->SetAlignment(align == Align::Center ? StringAlignmentCenter
                                 : align == Align::Far  ? StringAlignmentFar
                                                        : StringAlignmentNear);
            break;
        case FormatUse::Wrapped:
            // Without NoWrap the text breaks at the width of its box, and LineLimit keeps a partly
            // fitting line from being laid out at the bottom.
            format->SetFormatFlags(StringFormatFlagsLineLimit);
            format->SetLineAlignment(StringAlignmentNear);
            format->SetTrimming(StringTrimmingEllipsisWord);
            format->SetAlignment(StringAlignmentNear);
            break;
        case FormatUse::MeasureWidth:
            format->SetFormatFlags(StringFormatFlagsNoWrap | StringFormatFlagsLineLimit);
            format->SetLineAlignment(StringAlignmentCenter);
            // With trimming on, a long text could be measured in its shortened form.
            format->SetTrimming(StringTrimmingNone);
            break;
    }
    return format;
}

// AddArc joins each arc to the end of the previous one with a straight line, which yields the top,
// right and bottom edges; CloseFigure adds the left one. The arcs must therefore come in order
// around the shape.
void add_rounded(GraphicsPath& path, const RectF& r, float radius) {
    for (const Arc& arc : rounded_path(r.X, r.Y, r.Width, r.Height, radius)) {
        path.AddArc(arc.x, arc.y, arc.diameter, arc.diameter, arc.start_degrees, 90);
    }
    path.CloseFigure();
}

}  // namespace

GdiplusSession::GdiplusSession() {
    GdiplusStartupInput input;
    // Zero marks a failed start, so the destructor shuts down only what was really started.
    if (GdiplusStartup(&token_, &input, nullptr) != Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
    if (token_ != 0) GdiplusShutdown(token_);
}

// The scale is not part of the key: after a change of scale the cache must be cleared, or fonts of
// the old pixel size come back. Returned pointers belong to the cache and end with clear().
Font* FontCache::font(float size, FontKind kind, float scale) {
    // An integer key avoids comparing floats: 11.5 becomes 1150 and 13 becomes 1300.
    const int key = static_cast<int>(size * 100);
    for (const Entry& entry : entries_) {
        if (entry.size_key == key && entry.kind == kind) return entry.font.get();
    }
    auto created = create_font(kind, size * scale);
    // A failure is not stored, so the next request tries again.
    if (!created) return nullptr;
    entries_.push_back({key, kind, std::move(created)});
    // The entry holds the font by pointer, so the address stays valid when the vector grows.
    return entries_.back().font.get();
}

// Graphics and cache are held by reference and must outlive the painter; the icon is not destroyed
// here.
GdiplusPainter::GdiplusPainter(Graphics& graphics, FontCache& fonts, HICON icon, float scale, bool measure_only)
    : Painter(scale, measure_only), graphics_(graphics), fonts_(fonts), icon_(icon) {}

Font* GdiplusPainter::font(float size, FontKind kind) {
    Font* found = fonts_.font(size, kind, scale());
    if (found == nullptr) failed_ = true;
    return found;
}

RectF GdiplusPainter::device_rect(float x, float y, float w, float h) const {
    return RectF(device_x(x), device_y(y), w * scale(), h * scale());
}

float GdiplusPainter::measure_width(std::string_view text, float size, FontKind kind) {
    Font* f = font(size, kind);
    if (f == nullptr || text.empty()) return 0;
    const std::wstring wide = to_wide(text);
    const auto format = string_format(FormatUse::MeasureWidth);
    RectF bounds;
    // The box is in device pixels and far wider than usual labels, so it does not limit the
    // result. Trailing spaces are not counted, as the format does not ask for them.
    graphics_.MeasureString(wide.data(), static_cast<INT>(wide.size()), f, RectF(0, 0, 10000, 200), format.get(),
                            &bounds);
    // Back to layout units: 150 pixels at scale 1.5 are 100.
    return bounds.Width / scale();
}

float GdiplusPainter::measure_height(std::string_view text, float w, float size, FontKind kind) {
    Font* f = font(size, kind);
    if (f == nullptr || text.empty()) return 0;
    const std::wstring wide = to_wide(text);
    const auto format = string_format(FormatUse::Wrapped);
    RectF bounds;
    // The width is the real one, so lines break as they will when drawn; the height is practically
    // unlimited, and the cap at two lines is applied by Painter::measure_wrapped_height().
    graphics_.MeasureString(wide.data(), static_cast<INT>(wide.size()), f, RectF(0, 0, w * scale(), 100000),
                            format.get(), &bounds);
    return bounds.Height / scale();
}

float GdiplusPainter::font_height(float size, FontKind kind) {
    Font* f = font(size, kind);
    // Without a font an estimate keeps the layout going: size 10 gives 13.4.
    return f == nullptr ? size * 1.34f : f->GetHeight(&graphics_) / scale();
}

void GdiplusPainter::fill_path(float x, float y, float w, float h, float radius, Argb colour) {
    GraphicsPath path;
    add_rounded(path, device_rect(x, y, w, h), radius * scale());
    SolidBrush brush(colour_of(colour));
    graphics_.FillPath(&brush, &path);
}

void GdiplusPainter::do_fill_round_rect(float x, float y, float w, float h, float radius, Argb colour) {
    fill_path(x, y, w, h, radius, colour);
}

void GdiplusPainter::do_outline_round_rect(float x, float y, float w, float h, float radius, Argb colour) {
    GraphicsPath path;
    // A pen stroke is centred on its path, so the path moves in by half a unit. For x 10 and w 100
    // it runs from 10.5 to 109.5, and the one-unit stroke covers exactly 10 to 110.
    add_rounded(path, device_rect(x + 0.5f, y + 0.5f, w - 1, h - 1), radius * scale());
    Pen pen(colour_of(colour), scale());
    graphics_.DrawPath(&pen, &path);
}

void GdiplusPainter::do_fill_circle(float x, float y, float diameter, Argb colour) {
    SolidBrush brush(colour_of(colour));
    graphics_.FillEllipse(&brush, device_rect(x, y, diameter, diameter));
}

void GdiplusPainter::do_line(float x1, float y1, float x2, float y2, Argb colour, float width) {
    Pen pen(colour_of(colour), width * scale());
    graphics_.DrawLine(&pen, device_x(x1), device_y(y1), device_x(x2), device_y(y2));
}

void GdiplusPainter::do_polyline(std::span<const PlotPoint> points, Argb colour, float width) {
    std::vector<PointF> device;
    device.reserve(points.size());
    for (const PlotPoint& p : points) device.emplace_back(device_x(p.x), device_y(p.y));
    Pen pen(colour_of(colour), width * scale());
    // One call for the whole curve lets GDI+ join the segments, unlike the base version's separate
    // lines. Painter::polyline() guarantees the two points that DrawLines needs.
    graphics_.DrawLines(&pen, device.data(), static_cast<INT>(device.size()));
}

void GdiplusPainter::do_text(std::string_view text, float x, float y, float w, float h, float size, FontKind kind,
                             Argb colour, Align align) {
    Font* f = font(size, kind);
    if (f == nullptr) return;
    const std::wstring wide = to_wide(text);
    const auto format = string_format(FormatUse::SingleLine, align);
    SolidBrush brush(colour_of(colour));
    if (graphics_.DrawString(wide.data(), static_cast<INT>(wide.size()), f, device_rect(x, y, w, h), format.get(),
                             &brush) != Ok) {
        failed_ = true;
    }
}

void GdiplusPainter::do_wrapped_text(std::string_view text, float x, float y, float w, float h, float size,
                                     FontKind kind, Argb colour) {
    Font* f = font(size, kind);
    if (f == nullptr) return;
    const std::wstring wide = to_wide(text);
    // The same format as in measure_height(), so the line breaks match the height that was
    // measured.
    const auto format = string_format(FormatUse::Wrapped);
    SolidBrush brush(colour_of(colour));
    if (graphics_.DrawString(wide.data(), static_cast<INT>(wide.size()), f, device_rect(x, y, w, h), format.get(),
                             &brush) != Ok) {
        failed_ = true;
    }
}

void GdiplusPainter::do_icon(float x, float y, float size) {
    if (icon_ == nullptr) return;
    // Through the graphics' own DC, so the icon keeps its alpha and its order.
    const RectF r = device_rect(x, y, size, size);
    // Until ReleaseHDC the graphics object is locked for GDI+ calls, so nothing may draw through
    // it in between.
    HDC dc = graphics_.GetHDC();
    if (dc == nullptr) return;
    // Adding 0.5 before the cut to int rounds to the nearest pixel: 10.6 becomes 11, 10.4 becomes
    // 10.
    DrawIconEx(dc, static_cast<int>(r.X + 0.5f), static_cast<int>(r.Y + 0.5f), icon_, static_cast<int>(r.Width + 0.5f),
               static_cast<int>(r.Height + 0.5f), 0, nullptr, DI_NORMAL);
    graphics_.ReleaseHDC(dc);
}

void GdiplusPainter::do_push_clip(const LayoutRect& rect) {
    // Saved before the intersection, so the matching pop brings back the outer clip. Nested clips
    // can only shrink the visible area.
    clips_.push_back(graphics_.Save());
    graphics_.IntersectClip(device_rect(rect.x, rect.y, rect.width, rect.height));
}

void GdiplusPainter::do_pop_clip() {
    // A pop without a matching push is ignored.
    if (clips_.empty()) return;
    graphics_.Restore(clips_.back());
    clips_.pop_back();
}

}  // namespace tw
