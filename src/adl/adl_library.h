#pragma once
// An open connection to the ADL driver library: its context and the entry
// points we call. Core code reaches the driver only through this table, so
// tests can hand it a simulated driver.
#include <functional>

#include "adl/adl_api.h"
#include "base/result.h"

namespace tw {

struct AdlLibrary {
    adl::Context context = nullptr;
    adl::Od8InitSettingX2GetFn init_setting_x2_get = nullptr;
    adl::Od8CurrentSettingX2GetFn current_setting_x2_get = nullptr;
    adl::Od8SettingSetFn setting_set = nullptr;
    adl::NewQueryPmLogDataGetFn pmlog_data_get = nullptr;  // may be absent
    adl::OverdriveCapsFn overdrive_caps = nullptr;
    adl::AdapterNumberOfAdaptersGetFn number_of_adapters_get = nullptr;
    adl::AdapterInfoGetFn adapter_info_get = nullptr;
    // Releases what the memory callback allocated for the driver's lists.
    void (*release_memory)(void*) = nullptr;
};

// How to find an export of the loaded library; nothing when it is missing.
using SymbolLookup = std::function<void*(const char* name)>;

struct AdlMemory {
    adl::MemoryAllocCallback allocate = nullptr;
    void (*release)(void*) = nullptr;
};

}  // namespace tw
