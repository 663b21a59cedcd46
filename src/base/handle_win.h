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
inline void close_handle(HANDLE h) { ::CloseHandle(h); }
inline void free_library(HMODULE m) { ::FreeLibrary(m); }
inline void close_key(HKEY k) { ::RegCloseKey(k); }
inline void free_global(HGLOBAL g) { ::GlobalFree(g); }
}  // namespace handle_detail

using UniqueHandle = UniqueResource<HANDLE, handle_detail::close_handle, 0>;
using UniqueFileHandle = UniqueResource<HANDLE, handle_detail::close_handle, -1>;
using UniqueModule = UniqueResource<HMODULE, handle_detail::free_library, 0>;
using UniqueKey = UniqueResource<HKEY, handle_detail::close_key, 0>;
using UniqueGlobal = UniqueResource<HGLOBAL, handle_detail::free_global, 0>;

}  // namespace tw
