// dxgi.dll stand-in: a factory whose adapters (vendor, SubSysId, LUID, memory
// sizes) come from the scenario named by TAKTWERK_DXGI_SZENARIO (README.md).
#include <windows.h>
// after windows.h, which it needs
#include <dxgi.h>

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/system.h"
#include "base/wide_win.h"

using nlohmann::json;

namespace {

constexpr HRESULT kNotFound = static_cast<HRESULT>(0x887A0002);     // DXGI_ERROR_NOT_FOUND
constexpr HRESULT kUnsupported = static_cast<HRESULT>(0x887A0004);  // DXGI_ERROR_UNSUPPORTED

// A string is read as base 16 with or without a 0x prefix, so "1002" gives 0x1002 (4098), while
// the JSON number 1002 stays decimal. The string must start with hex digits because std::stoul
// throws otherwise; any other JSON type gives 0.
std::uint32_t hex_or_number(const json& value) {
    if (value.is_string()) return static_cast<std::uint32_t>(std::stoul(value.get<std::string>(), nullptr, 16));
    return value.is_number() ? value.get<std::uint32_t>() : 0;
}

// Reference counting shared by both objects.
template <class Interface>
class Counted : public Interface {
public:
    // Release deletes through this base, so the destructor must be virtual for the JSON members of
    // Adapter and Factory to be freed.
    virtual ~Counted() = default;
    // No interface is handed out, not even IUnknown, so callers can only use the pointer type they
    // got at creation.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because references_ must not be read once the object
        // has deleted itself.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void**) override { return E_NOTIMPL; }

private:
    // Starts at 1 for the creator's reference, so new objects are handed out without AddRef and
    // one Release frees them.
    std::atomic<ULONG> references_{1};
};

class Adapter : public Counted<IDXGIAdapter1> {
public:
    explicit Adapter(json scripted) : scripted_(std::move(scripted)) {}
    // Not found already at index 0 ends a caller's enumeration loop with no outputs.
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT, IDXGIOutput**) override { return kNotFound; }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* description) override {
        // Checked before the struct is cleared, so a forced failure leaves the caller's memory
        // untouched.
        if (scripted_.value("desc_fails", false)) return E_FAIL;
        *description = {};
        const std::wstring name = tw::to_wide(scripted_.value("description", ""));
        // Description holds 128 characters and copy() adds no terminator; stopping at 127 keeps
        // the zero left by the clearing above.
        name.copy(description->Description, 127);
        // The json(0) default makes value() return the raw JSON, so strings and numbers both reach
        // hex_or_number.
        description->VendorId = hex_or_number(scripted_.value("vendor_id", json(0)));
        description->SubSysId = hex_or_number(scripted_.value("subsys_id", json(0)));
        // The 0ull default makes value() read 64 bits, so 17179869184 (16 GiB) is not cut on the
        // way.
        description->DedicatedVideoMemory = scripted_.value("dedicated", 0ull);
        description->SharedSystemMemory = scripted_.value("shared", 0ull);
        description->AdapterLuid.HighPart = scripted_.value("luid_high", 0);
        description->AdapterLuid.LowPart = hex_or_number(scripted_.value("luid_low", json(0)));
        return S_OK;
    }

private:
    // An own copy of the scenario entry, so an adapter stays usable after its factory is released.
    json scripted_;
};

class Factory : public Counted<IDXGIFactory1> {
public:
    explicit Factory(json adapters) : adapters_(std::move(adapters)) {}
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT, IDXGIAdapter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
        *adapter = nullptr;
        // With two adapters, indexes 0 and 1 succeed and 2 ends the enumeration; an "adapters"
        // value that is no array counts as empty.
        if (!adapters_.is_array() || index >= adapters_.size()) return kNotFound;
        *adapter = new Adapter(adapters_[index]);
        return S_OK;
    }
    BOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }

private:
    json adapters_;
};

}  // namespace

// Exported through dxgi.def under its plain name.
extern "C" HRESULT WINAPI CreateDXGIFactory1(REFIID, void** factory) {
    *factory = nullptr;
    const auto file = tw::environment_variable("TAKTWERK_DXGI_SZENARIO");
    if (!file) return kUnsupported;
    const auto text = tw::read_file(*file);
    // With exceptions off, broken JSON parses to a discarded value, which is no object, so it ends
    // like an unreadable file in the check below.
    const json scenario = text ? json::parse(*text, nullptr, false) : json();
    if (!scenario.is_object() || scenario.value("factory_fails", false)) return kUnsupported;
    *factory = static_cast<IDXGIFactory1*>(new Factory(scenario.value("adapters", json::array())));
    return S_OK;
}
