#pragma once
// One move-only owner for every Win32 handle kind; the invalid value is part
// of the type, so INVALID_HANDLE_VALUE and null handles cannot be mixed up.
#include <windows.h>

#include <cstdint>
#include <utility>

namespace tw {

template <class T, auto Close, std::intptr_t Invalid>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueResource() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != invalid(); }
    T release() { return std::exchange(value_, invalid()); }
    void reset(T value = invalid()) {
        if (value_ != invalid()) Close(value_);
        value_ = value;
    }
    T* put() {
        reset();
        return &value_;
    }

private:
    static T invalid() { return reinterpret_cast<T>(Invalid); }
    T value_ = invalid();
};

namespace handle_detail {
inline void close_handle(HANDLE h) {
    ::CloseHandle(h);
}
inline void free_library(HMODULE m) {
    ::FreeLibrary(m);
}
inline void close_key(HKEY k) {
    ::RegCloseKey(k);
}
inline void free_global(HGLOBAL g) {
    ::GlobalFree(g);
}
inline void destroy_icon(HICON i) {
    ::DestroyIcon(i);
}
inline void destroy_menu(HMENU m) {
    ::DestroyMenu(m);
}
inline void delete_dc(HDC dc) {
    ::DeleteDC(dc);
}
inline void delete_object(HGDIOBJ o) {
    ::DeleteObject(o);
}
}  // namespace handle_detail

using UniqueHandle = UniqueResource<HANDLE, handle_detail::close_handle, 0>;
using UniqueFileHandle = UniqueResource<HANDLE, handle_detail::close_handle, -1>;
using UniqueModule = UniqueResource<HMODULE, handle_detail::free_library, 0>;
using UniqueKey = UniqueResource<HKEY, handle_detail::close_key, 0>;
using UniqueGlobal = UniqueResource<HGLOBAL, handle_detail::free_global, 0>;
using UniqueIcon = UniqueResource<HICON, handle_detail::destroy_icon, 0>;
using UniqueMenu = UniqueResource<HMENU, handle_detail::destroy_menu, 0>;
// A DC of its own (CreateCompatibleDC), not one borrowed from a window.
using UniqueMemoryDc = UniqueResource<HDC, handle_detail::delete_dc, 0>;
using UniqueBitmap = UniqueResource<HBITMAP, handle_detail::delete_object, 0>;

// A window's DC (the screen's for no window), given back when it goes.
class WindowDc {
public:
    explicit WindowDc(HWND window = nullptr) : window_(window), dc_(::GetDC(window)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
    }
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a DC; the one it replaced comes back when it goes.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A bitmap of `width` × `height` compatible with `target`, selected into a DC
// of its own: painted there, then copied to the target in one go (no flicker).
class DoubleBuffer {
public:
    DoubleBuffer(HDC target, int width, int height)
        : dc_(::CreateCompatibleDC(target)),
          bitmap_(::CreateCompatibleBitmap(target, width, height)),
          selected_(dc_.get(), bitmap_.get()),
          width_(width),
          height_(height) {}
    explicit operator bool() const { return dc_ && bitmap_; }
    HDC dc() const { return dc_.get(); }
    HBITMAP bitmap() const { return bitmap_.get(); }
    void copy_to(HDC target) const { ::BitBlt(target, 0, 0, width_, height_, dc_.get(), 0, 0, SRCCOPY); }

private:
    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    SelectedObject selected_;  // declared last: deselected before the bitmap and DC go
    int width_;
    int height_;
};

// BeginPaint and EndPaint of one WM_PAINT.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window), dc_(::BeginPaint(window, &paint_)) {}
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    ~PaintDc() { ::EndPaint(window_, &paint_); }
    HDC get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

}  // namespace tw
