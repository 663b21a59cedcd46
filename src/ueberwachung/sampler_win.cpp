/*
 * Supplies the sampler with live Windows readings. create_system_sampler() joins an opened PDH
 * query with a source object that asks kernel32, ntdll and DXGI for drives, graphics adapters,
 * processor times and memory. The source hands raw counter values on and works out no rates or
 * percentages itself. A processor or memory reading that fails comes back as an empty optional, a
 * failed adapter listing as an empty list.
 */
#include "ueberwachung/sampler_win.h"

#include <windows.h>
// after windows.h, which they need
#include <dxgi.h>
#include <winternl.h>

#include <algorithm>

#include "base/counters_win.h"
#include "base/system.h"

namespace tw {
namespace {

// Must stay paired with the record type used in processor_times(): this class decides the layout
// in which the query fills the buffer.
constexpr SYSTEM_INFORMATION_CLASS kProcessorPerformance = static_cast<SYSTEM_INFORMATION_CLASS>(8);

// Searches the system folder only, so a DLL of the same name beside the program is not picked up.
// The module is never freed, which keeps the returned pointer valid. Gives null when the DLL or
// the export is absent.
template <class Fn>
Fn system_function(const wchar_t* dll, const char* name) {
    const HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    // Through void*, as FARPROC's own signature is unrelated to the export's.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Releases a COM interface when it goes.
template <class T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p != nullptr) p->Release();
    }
};

std::vector<GraphicsAdapter> list_adapters(IDXGIFactory1& factory) {
    std::vector<GraphicsAdapter> adapters;
    for (UINT index = 0;; ++index) {
        // Declared inside the loop so that each adapter is released before the next one is
        // fetched, also on the `continue` below, which skips just the adapter without a
        // description.
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory.EnumAdapters1(index, &adapter.p)) || adapter.p == nullptr) break;
        DXGI_ADAPTER_DESC1 description{};
        if (FAILED(adapter.p->GetDesc1(&description))) continue;
        adapters.push_back({description.VendorId, description.SubSysId, description.AdapterLuid.HighPart,
                            description.AdapterLuid.LowPart, description.DedicatedVideoMemory});
    }
    return adapters;
}

std::vector<GraphicsAdapter> dxgi_adapters() {
    // dxgi.dll brings the whole graphics stack with it (several MiB): it is
    // loaded for the listing only and freed again, so a process that keeps a
    // sampler for hours does not carry it.
    const HMODULE dxgi = LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dxgi == nullptr) return {};
    std::vector<GraphicsAdapter> adapters;
    using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);
    const auto create_factory =
        reinterpret_cast<CreateFactory>(reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory1")));
    // This block ends the factory's life before the library is freed, because Release() runs code
    // inside dxgi.dll. The adapters are plain values and outlast both.
    if (create_factory != nullptr) {
        ComPtr<IDXGIFactory1> factory;
        if (SUCCEEDED(create_factory(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory.p))) &&
            factory.p != nullptr) {
            adapters = list_adapters(*factory.p);
        }
    }
    FreeLibrary(dxgi);  // after the factory has gone
    return adapters;
}

class WindowsSystem : public SystemSource {
public:
    std::uint32_t logical_drives() override { return GetLogicalDrives(); }

    std::vector<GraphicsAdapter> graphics_adapters() override { return dxgi_adapters(); }

    std::optional<std::vector<ProcessorTimes>> processor_times() override {
        using Query = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
        static const auto query = system_function<Query>(L"ntdll.dll", "NtQuerySystemInformation");
        if (query == nullptr) return std::nullopt;
        // The count is 0 when the call fails; at least one record keeps the buffer usable.
        const DWORD count = std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        // Zeroed, and only as many records as the call says it filled.
        std::vector<SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION> records(count);
        ULONG returned = 0;
        const ULONG size = static_cast<ULONG>(records.size() * sizeof records[0]);
        if (query(kProcessorPerformance, records.data(), size, &returned) < 0) return std::nullopt;
        // With 48-byte records, 384 returned bytes keep 8 of them.
        records.resize(std::min<std::size_t>(records.size(), returned / sizeof records[0]));
        std::vector<ProcessorTimes> times;
        times.reserve(records.size());
        for (const auto& record : records) {
            // Windows counts idle time into KernelTime too, so busy time is kernel plus user minus
            // idle.
            times.push_back({record.IdleTime.QuadPart, record.KernelTime.QuadPart, record.UserTime.QuadPart});
        }
        return times;
    }

    std::optional<MemoryStatus> memory_status() override {
        MEMORYSTATUSEX status{};
        // Windows rejects the call unless the structure's size is filled in first.
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
        // Despite their names, the two PageFile fields hold the commit limit and what is left of
        // it, not the size of the page file.
        return MemoryStatus{status.ullTotalPhys, status.ullAvailPhys, status.ullTotalPageFile, status.ullAvailPageFile};
    }

    LocalTime now() override { return local_now(); }
};

}  // namespace

SystemSampler create_system_sampler(const std::vector<GpuCard>& cards, SamplerOptions options) {
    return SystemSampler(open_pdh_query(), std::make_unique<WindowsSystem>(), cards, options);
}

}  // namespace tw
