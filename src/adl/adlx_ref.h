#pragma once
// Owns one reference to an ADLX interface and releases it exactly once.
#include <utility>

namespace tw {

template <class Interface>
class AdlxRef {
public:
    AdlxRef() = default;
    // Adopts a reference the caller already holds (an out-parameter's).
    explicit AdlxRef(Interface* adopted) : pointer_(adopted) {}
    AdlxRef(AdlxRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    AdlxRef& operator=(AdlxRef&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    AdlxRef(const AdlxRef&) = delete;
    AdlxRef& operator=(const AdlxRef&) = delete;
    ~AdlxRef() { reset(); }

    void reset() {
        if (Interface* old = std::exchange(pointer_, nullptr)) old->vtbl->Release(old);
    }
    // For an out-parameter: drops what is held and receives the new reference.
    Interface** put() {
        reset();
        return &pointer_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace tw
