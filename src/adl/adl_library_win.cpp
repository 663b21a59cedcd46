#include "adl/adl_library_win.h"

#include <windows.h>

#include "adl/adl_connect.h"
#include "base/wide_win.h"

namespace tw {
namespace {

void* __stdcall allocate_for_driver(int bytes) {
    if (bytes <= 0) return nullptr;
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(bytes));
}

void release_driver_memory(void* memory) {
    HeapFree(GetProcessHeap(), 0, memory);
}

std::string resolution_text(const wchar_t* device_name) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(device_name, ENUM_CURRENT_SETTINGS, &mode)) return "?";
    return std::to_string(mode.dmPelsWidth) + "×" + std::to_string(mode.dmPelsHeight);
}

}  // namespace

Result<AdlLibrary> open_adl_library() {
    // Only the system folder: a DLL planted beside the program or in the
    // current folder must never be loaded. The library stays loaded for the
    // life of the process, like the connection itself.
    HMODULE module = LoadLibraryExW(L"atiadlxx.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const SymbolLookup lookup = [module](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(module, name));
    };
    return connect_adl(module != nullptr ? &lookup : nullptr, AdlMemory{allocate_for_driver, release_driver_memory});
}

std::vector<DesktopDisplay> desktop_displays() {
    std::vector<DesktopDisplay> displays;
    for (DWORD number = 0; number < 64; ++number) {
        DISPLAY_DEVICEW device{};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesW(nullptr, number, &device, 0)) break;
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
        displays.push_back({to_utf8(device.DeviceName), resolution_text(device.DeviceName)});
    }
    return displays;
}

DriverWaiting system_driver() {
    return {open_adl_library, desktop_displays, [](int seconds) { Sleep(static_cast<DWORD>(seconds) * 1000); }};
}

}  // namespace tw
