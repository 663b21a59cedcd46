// A stand-in for another vendor's tuning tool: loads atiadlxx.dll by its bare
// name, as such tools do, and writes a GPU clock to card 1 (the driver's first
// AMD entry) through the driver's own exports. The library stays loaded while
// it runs, so a scan of the running programs sees it.
//   TestTuner <MHz> <times, 0 = once, then until ended> <pause ms>
#include <windows.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/handle_win.h"

namespace {

// The driver's interface, declared here as a foreign tool would declare it.
using Context = void*;
using MemoryAllocCallback = void*(__stdcall*)(int bytes);

// The driver fills this struct as raw bytes, so field order and sizes are part of the interface
// and must not change.
struct AdapterInfo {
    std::int32_t iSize;
    std::int32_t iAdapterIndex;
    char strUDID[256];
    std::int32_t iBusNumber;
    std::int32_t iDeviceNumber;
    std::int32_t iFunctionNumber;
    std::int32_t iVendorID;
    char strAdapterName[256];
    char strDisplayName[256];
    std::int32_t iPresent;
    std::int32_t iExist;
    char strDriverPath[256];
    char strDriverPathExt[256];
    char strPNPString[256];
    std::int32_t iOSDisplayIndex;
};
// Nine 4-byte integers and six 256-byte strings give 36 + 1536 = 1572 bytes, with no padding.
static_assert(sizeof(AdapterInfo) == 1572);

constexpr int kTableEntries = 128;
// The count passed to the driver; the arrays themselves keep room for 128 entries.
constexpr int kUsedEntries = 75;
constexpr int kGpuClockMax = 0;

struct Od8SingleSetSetting {
    std::int32_t value;
    std::int32_t requested;
    std::int32_t reset;
};

struct Od8SetSetting {
    std::int32_t count;
    Od8SingleSetSetting table[kTableEntries];
};

struct Od8CurrentSetting {
    std::int32_t count;
    std::int32_t table[kTableEntries];
};

using MainControlCreateFn = int (*)(MemoryAllocCallback, int, Context*);
using MainControlDestroyFn = int (*)(Context);
using NumberOfAdaptersGetFn = int (*)(Context, int*);
using AdapterInfoGetFn = int (*)(Context, AdapterInfo*, int);
using SettingSetFn = int (*)(Context, int, Od8SetSetting*, Od8CurrentSetting*);

void* __stdcall allocate(int bytes) {
    return std::malloc(static_cast<std::size_t>(bytes));
}

// Accepts only a whole, non-negative decimal number: "2500" gives 2500, while "2500MHz", "-1", an
// empty text or a value too large for int give nullopt.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Yields null when the library lacks the export, so callers test the result before calling it. Fn
// must match the export's real signature, as the casts check nothing.
template <class Fn>
Fn driver_function(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// setting_set points into the loaded DLL, so a Driver is usable only while the library stays
// loaded.
struct Driver {
    Context context = nullptr;
    int adapter_index = 0;
    SettingSetFn setting_set = nullptr;
};

std::optional<Driver> open_driver(HMODULE library) {
    const auto create = driver_function<MainControlCreateFn>(library, "ADL2_Main_Control_Create");
    const auto count_adapters = driver_function<NumberOfAdaptersGetFn>(library, "ADL2_Adapter_NumberOfAdapters_Get");
    const auto adapter_info = driver_function<AdapterInfoGetFn>(library, "ADL2_Adapter_AdapterInfo_Get");
    Driver driver;
    driver.setting_set = driver_function<SettingSetFn>(library, "ADL2_Overdrive8_Setting_Set");
    // Checked before create runs, so a missing export ends here with no context made.
    if (!create || !count_adapters || !adapter_info || !driver.setting_set) return std::nullopt;
    if (create(allocate, 1, &driver.context) != 0) return std::nullopt;
    int count = 0;
    if (count_adapters(driver.context, &count) != 0 || count <= 0) return std::nullopt;
    std::vector<AdapterInfo> infos(static_cast<std::size_t>(count));
    std::memset(infos.data(), 0, infos.size() * sizeof(AdapterInfo));
    // The size argument is in bytes, not entries: two adapters pass 2 * 1572 = 3144.
    if (adapter_info(driver.context, infos.data(), count * static_cast<int>(sizeof(AdapterInfo))) != 0) {
        return std::nullopt;
    }
    for (const AdapterInfo& info : infos) {
        // 4098 is 0x1002, AMD's PCI vendor id; 1002 is the same id with its hex digits read as
        // decimal. The first match wins, so later entries are not looked at.
        if (info.iVendorID == 1002 || info.iVendorID == 4098) {
            driver.adapter_index = info.iAdapterIndex;
            return driver;
        }
    }
    return std::nullopt;
}

bool write_clock(const Driver& driver, int clock_mhz) {
    // make_unique zeroes both structs, so every entry not set below has requested = 0 and only the
    // clock is asked for.
    auto request = std::make_unique<Od8SetSetting>();
    auto current = std::make_unique<Od8CurrentSetting>();
    request->count = kUsedEntries;
    current->count = kUsedEntries;
    // In field order: value, requested = 1, reset = 0.
    request->table[kGpuClockMax] = {clock_mhz, 1, 0};
    return driver.setting_set(driver.context, driver.adapter_index, request.get(), current.get()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With a wrong argument count all three stay empty, which leads to the same usage message and
    // exit code 2 as a malformed number.
    const auto clock_mhz = argc == 4 ? number(argv[1]) : std::nullopt;
    const auto times = argc == 4 ? number(argv[2]) : std::nullopt;
    const auto pause_ms = argc == 4 ? number(argv[3]) : std::nullopt;
    if (!clock_mhz || !times || !pause_ms) {
        std::fprintf(stderr, "TestTuner <MHz> <Anzahl, 0 = bis beendet> <Pause ms>\n");
        return 2;
    }
    // Declared before the driver and held until main returns, so the function pointers stay valid
    // through the destroy call at the end.
    const tw::UniqueModule library(LoadLibraryW(L"atiadlxx.dll"));
    if (!library) {
        std::fprintf(stderr, "atiadlxx.dll nicht ladbar (Fehler %lu)\n", GetLastError());
        return 1;
    }
    const auto driver = open_driver(library.get());
    if (!driver) {
        std::fprintf(stderr, "Treiber nicht bereit oder ohne AMD-Karte\n");
        return 1;
    }
    // With times = 3 and a pause of 500 it writes, waits 500 ms, writes, waits, writes and leaves
    // without a last pause. The first refused write ends the program with code 1.
    for (int written = 0; *times == 0 || written < *times; ++written) {
        if (written > 0) Sleep(static_cast<DWORD>(*pause_ms));
        if (!write_clock(*driver, *clock_mhz)) {
            std::fprintf(stderr, "Treiber lehnt %d MHz ab\n", *clock_mhz);
            return 1;
        }
        std::printf("%d MHz geschrieben\n", *clock_mhz);
        // Redirected output is buffered, so without the flush a reader would not see the line
        // while the program sleeps.
        std::fflush(stdout);
        // With times = 0 this never returns: one write is made, and the process stays until it is
        // ended from outside.
        if (*times == 0) Sleep(INFINITE);
    }
    // This export is looked up only here and is optional: without it the teardown is skipped and
    // the exit code is still 0.
    if (const auto destroy = driver_function<MainControlDestroyFn>(library.get(), "ADL2_Main_Control_Destroy")) {
        destroy(driver->context);
    }
    return 0;
}
