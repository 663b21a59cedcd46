#pragma once
// The simulated cards and driver switches, as kept in the scenario file.
// Parsing is strict so a typo in a test's scenario fails loudly instead of
// silently simulating something else.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adl_sim/adl_sim.h"
#include "base/result.h"
#include "base/system.h"

namespace tw::adl_sim {

struct Od8Limit {
    int feature = 0;
    int min = 0;
    int max = 0;
    int default_value = 0;
};

// One driver entry of a card; a card reports one per output.
struct Output {
    int adapter_index = 0;
    std::string display;
    std::optional<std::string> pnp;  // overrides the generated PNP string
};

struct Overdrive {
    bool supported = true;
    bool enabled = true;
    int version = 8;
};

// What the ADLX face shows of a card beyond its Overdrive 8 state.
struct AdlxCard {
    std::set<std::string> unavailable;  // tuning interfaces the driver does not hand out
    std::map<int, int> read_offset;     // OD8 index -> added to what ADLX getters report
    std::optional<std::string> pnp;     // ADLX's PNP string where it differs from the card's
};

struct Card {
    std::string name;
    int vendor_id = 1002;
    int bus = 0;
    int device = 0;
    int function = 0;
    std::string pnp;
    std::vector<Output> outputs;
    Overdrive overdrive;
    int od8_capabilities = 0;
    std::vector<Od8Limit> od8_limits;  // by OD8 index
    std::vector<int> od8_current;      // by OD8 index
    std::map<int, int> sensors;        // PMLog sensor index -> value
    std::map<int, int> round_to;       // OD8 index -> step
    bool at_factory = true;            // no tuning written since the last factory reset
    AdlxCard adlx;
};

// The switches of amdadlx64.dll, apart from those of atiadlxx.dll.
struct AdlxSwitches {
    bool library_missing = false;
    std::set<std::string> missing_functions;
    std::map<std::string, int> fail;  // export or method name -> forced ADLX result
};

struct Scenario {
    bool library_missing = false;
    std::set<std::string> missing_functions;
    std::map<std::string, int> fail;  // export name -> forced result
    bool no_adapters = false;
    std::vector<Card> cards;
    std::vector<RecordedWrite> writes;
    AdlxSwitches adlx;
};

inline constexpr const char* kExportNames[] = {
    "ADL2_Main_Control_Create",
    "ADL2_Main_Control_Destroy",
    "ADL2_Adapter_NumberOfAdapters_Get",
    "ADL2_Adapter_AdapterInfo_Get",
    "ADL2_Overdrive_Caps",
    "ADL2_Overdrive8_Init_SettingX2_Get",
    "ADL2_Overdrive8_Current_SettingX2_Get",
    "ADL2_Overdrive8_Setting_Set",
    "ADL2_New_QueryPMLogData_Get",
};

inline constexpr const char* kAdlxExportNames[] = {
    "ADLXQueryFullVersion", "ADLXQueryVersion", "ADLXInitialize", "ADLXInitializeWithIncompatibleDriver",
    "ADLXTerminate",
};

// The tuning interfaces a card can lack ("adlx": {"unavailable": [...]}).
inline constexpr const char* kAdlxTuningInterfaces[] = {
    "IADLXManualGraphicsTuning2",
    "IADLXManualVRAMTuning2",
    "IADLXManualFanTuning",
    "IADLXManualPowerTuning",
};

// Methods whose result "adlx": {"fail": {...}} can force, besides the exports.
// Reference counting, QueryInterface and the list plumbing are never forced.
inline constexpr const char* kAdlxMethodNames[] = {
    // IADLXSystem
    "GetHybridGraphicsType",
    "GetGPUs",
    "GetGPUTuningServices",
    // IADLXGPUList, IADLXManualFanTuningStateList
    "At_GPUList",
    "At_ManualFanTuningStateList",
    // IADLXGPU
    "VendorId",
    "ASICFamilyType",
    "Type",
    "IsExternal",
    "Name",
    "DriverPath",
    "PNPString",
    "HasDesktops",
    "DeviceId",
    "RevisionId",
    "SubSystemId",
    "SubSystemVendorId",
    "UniqueId",
    // IADLXGPUTuningServices
    "IsAtFactory",
    "ResetToFactory",
    "IsSupportedAutoTuning",
    "IsSupportedPresetTuning",
    "IsSupportedManualGFXTuning",
    "IsSupportedManualVRAMTuning",
    "IsSupportedManualFanTuning",
    "IsSupportedManualPowerTuning",
    "GetManualGFXTuning",
    "GetManualVRAMTuning",
    "GetManualFanTuning",
    "GetManualPowerTuning",
    // IADLXManualGraphicsTuning2
    "GetGPUMinFrequencyRange",
    "GetGPUMinFrequency",
    "SetGPUMinFrequency",
    "GetGPUMaxFrequencyRange",
    "GetGPUMaxFrequency",
    "SetGPUMaxFrequency",
    "GetGPUVoltageRange",
    "GetGPUVoltage",
    "SetGPUVoltage",
    // IADLXManualVRAMTuning2
    "IsSupportedMemoryTiming",
    "GetMemoryTimingDescription",
    "SetMemoryTimingDescription",
    "GetMaxVRAMFrequencyRange",
    "GetMaxVRAMFrequency",
    "SetMaxVRAMFrequency",
    // IADLXManualFanTuning, IADLXManualFanTuningState
    "GetFanTuningRanges",
    "GetFanTuningStates",
    "GetEmptyFanTuningStates",
    "IsValidFanTuningStates",
    "SetFanTuningStates",
    "IsSupportedZeroRPM",
    "GetZeroRPMState",
    "SetZeroRPMState",
    "IsSupportedMinAcousticLimit",
    "GetMinAcousticLimitRange",
    "GetMinAcousticLimit",
    "SetMinAcousticLimit",
    "IsSupportedMinFanSpeed",
    "GetMinFanSpeedRange",
    "GetMinFanSpeed",
    "SetMinFanSpeed",
    "GetFanSpeed",
    "SetFanSpeed",
    "GetTemperature",
    "SetTemperature",
    // IADLXManualPowerTuning
    "GetPowerLimitRange",
    "GetPowerLimit",
    "SetPowerLimit",
    "IsSupportedTDCLimit",
    "GetTDCLimitRange",
    "GetTDCLimit",
    "SetTDCLimit",
};

// The ADLX methods that change a card, as recorded writes name them.
inline constexpr const char* kAdlxWriteMethods[] = {
    "SetGPUMinFrequency",  "SetGPUMaxFrequency", "SetGPUVoltage",   "SetMemoryTimingDescription",
    "SetMaxVRAMFrequency", "SetFanTuningStates", "SetZeroRPMState", "SetMinAcousticLimit",
    "SetMinFanSpeed",      "SetPowerLimit",      "SetTDCLimit",     "ResetToFactory",
};

// The OD8 entries behind the ADLX values (README.md, "ADLX").
namespace od8 {
inline constexpr int kGpuClockMax = 0;
inline constexpr int kGpuClockMin = 1;
inline constexpr int kVramClockMax = 8;
inline constexpr int kPowerLimit = 9;
inline constexpr int kFanMinSpeed = 10;
inline constexpr int kFanAcousticLimit = 11;
inline constexpr int kMemoryTiming = 14;
inline constexpr int kZeroRpm = 15;
inline constexpr int kFanCurveFirst = 19;  // temperature of point 1, its speed follows
inline constexpr int kFanCurvePoints = 5;
inline constexpr int kVoltage = 37;
inline constexpr int kTdcLimit = 47;

constexpr int fan_temperature(int point) {
    return kFanCurveFirst + 2 * point;
}
constexpr int fan_speed(int point) {
    return kFanCurveFirst + 2 * point + 1;
}
}  // namespace od8

// Every OD8 index the ADLX face reads or writes.
bool read_through_adlx(int od8_index);

[[nodiscard]] Result<Scenario> parse_scenario(const nlohmann::json& json);
nlohmann::json to_json(const Scenario& scenario);

[[nodiscard]] Result<Scenario> load_scenario(const std::string& path);
[[nodiscard]] Status save_scenario(const std::string& path, const Scenario& scenario);
// Where the time spent reading and writing the scenario file adds up, in
// nanoseconds: what a call costs here and a real driver does not. A counter
// of this library's own until a stand-in DLL names one other processes see.
void count_file_time_in(std::atomic<std::uint64_t>& nanoseconds);

// The PNP string of a card's n-th driver entry: later outputs carry a
// two-character suffix after a last "&", as real drivers report them.
std::string output_pnp(const Card& card, std::size_t output);

// current := factory defaults for every index both lists reach; the card is
// at factory settings again.
void reset_card(Card& card);

bool has_overdrive8(const Card& card);
// The driver offers this OD8 entry: Overdrive 8, a limit with a feature and a
// current value.
bool od8_offered(const Card& card, int index);
// A value as the driver stores it: the nearest multiple of the index's step
// (halves away from zero), kept within min..max.
int rounded(const Card& card, int index, int value);
// Fan-curve points the card offers; they are contiguous from point 1.
int fan_curve_points(const Card& card);
// The driver's registry key of the card at this position in "cards".
std::string driver_path(std::size_t card_position);
// Whether the card is AMD's (ADLX lists no other).
bool is_amd(const Card& card);

// One lock for both faces and every process on the simulated driver (the
// tray and another tuning tool at once): every call reads, changes and
// writes the scenario file under it.
class SimulationLock {
public:
    void lock();
    void unlock();

private:
    std::mutex in_process_;
    std::optional<ProcessLock> across_processes_;
};
SimulationLock& simulation_lock();

}  // namespace tw::adl_sim
