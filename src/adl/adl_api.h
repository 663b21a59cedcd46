#pragma once
// The binary interface of AMD's ADL library (atiadlxx.dll) as far as we use
// it: plain C exports, natural alignment, every int 32 bits.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define TW_ADL_CALLBACK __stdcall
#else
#define TW_ADL_CALLBACK
#endif

namespace tw::adl {

using Context = void*;

// ADL calls this for every list it hands back; the caller frees the memory.
using MemoryAllocCallback = void*(TW_ADL_CALLBACK*)(int bytes);

inline constexpr int kAdlOk = 0;
inline constexpr int kMaxPath = 256;

struct AdapterInfo {
    std::int32_t iSize;
    std::int32_t iAdapterIndex;
    char strUDID[kMaxPath];
    std::int32_t iBusNumber;
    std::int32_t iDeviceNumber;
    std::int32_t iFunctionNumber;
    std::int32_t iVendorID;
    char strAdapterName[kMaxPath];
    char strDisplayName[kMaxPath];
    std::int32_t iPresent;
    std::int32_t iExist;
    char strDriverPath[kMaxPath];
    char strDriverPathExt[kMaxPath];
    char strPNPString[kMaxPath];
    std::int32_t iOSDisplayIndex;
};
static_assert(sizeof(AdapterInfo) == 1572);
static_assert(offsetof(AdapterInfo, iBusNumber) == 264);
static_assert(offsetof(AdapterInfo, iVendorID) == 276);
static_assert(offsetof(AdapterInfo, strDisplayName) == 536);
static_assert(offsetof(AdapterInfo, strPNPString) == 1312);

inline constexpr int kPmLogMaxSensors = 256;

struct SingleSensorData {
    std::int32_t supported;
    std::int32_t value;
};

struct PmLogDataOutput {
    std::int32_t size;
    SingleSensorData sensors[kPmLogMaxSensors];
};
static_assert(sizeof(PmLogDataOutput) == 2052);

struct Od8SingleInitSetting {
    std::int32_t featureID;
    std::int32_t minValue;
    std::int32_t maxValue;
    std::int32_t defaultValue;
};
static_assert(sizeof(Od8SingleInitSetting) == 16);

// Our set request and its output are larger than any driver's table, so the
// driver can never read or write past them.
inline constexpr int kOd8RequestEntries = 128;

struct Od8SingleSetSetting {
    std::int32_t value;
    std::int32_t requested;
    std::int32_t reset;
};

struct Od8SetSetting {
    std::int32_t count;
    Od8SingleSetSetting od8SettingTable[kOd8RequestEntries];
};
static_assert(sizeof(Od8SetSetting) == 4 + 12 * kOd8RequestEntries);

struct Od8CurrentSetting {
    std::int32_t count;
    std::int32_t Od8SettingTable[kOd8RequestEntries];
};
static_assert(sizeof(Od8CurrentSetting) == 4 + 4 * kOd8RequestEntries);

// Export signatures.
using MainControlCreateFn = int (*)(MemoryAllocCallback callback, int enum_connected_adapters, Context* context);
using AdapterNumberOfAdaptersGetFn = int (*)(Context context, int* count);
using AdapterInfoGetFn = int (*)(Context context, AdapterInfo* info, int input_size_bytes);
using OverdriveCapsFn = int (*)(Context context, int adapter_index, int* supported, int* enabled, int* version);
using Od8InitSettingX2GetFn = int (*)(Context context, int adapter_index, int* capabilities, int* number_of_features,
                                      Od8SingleInitSetting** list);
using Od8CurrentSettingX2GetFn = int (*)(Context context, int adapter_index, int* number_of_features, int** list);
using Od8SettingSetFn = int (*)(Context context, int adapter_index, Od8SetSetting* set, Od8CurrentSetting* current);
using NewQueryPmLogDataGetFn = int (*)(Context context, int adapter_index, PmLogDataOutput* data);

}  // namespace tw::adl
