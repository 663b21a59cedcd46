#pragma once
// The simulated AMD driver for tests: its state lives in a JSON scenario file
// (format in README.md) that every process re-reads on each driver call, so
// console mode, tray and window see one driver, through ADL and ADLX alike.
// In-process, load_library() and load_adlx_library() stand in for loading
// atiadlxx.dll and amdadlx64.dll; under Wine the stand-in DLLs in System32
// find the same file through TAKTWERK_SIM_SZENARIO.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adl/adl_library.h"
#include "base/result.h"

namespace tw::adl_sim {

// Read only by the stand-in DLL: the Windows path of its scenario file.
inline constexpr const char* kScenarioVariable = "TAKTWERK_SIM_SZENARIO";

// ADL result codes the simulation answers with.
inline constexpr int kAdlErr = -1;
inline constexpr int kAdlErrNotInit = -2;
inline constexpr int kAdlErrInvalidParam = -3;
inline constexpr int kAdlErrInvalidParamSize = -4;
inline constexpr int kAdlErrInvalidAdapterIndex = -5;
inline constexpr int kAdlErrNotSupported = -8;
inline constexpr int kAdlErrNullPointer = -9;
inline constexpr int kAdlErrInvalidCallback = -11;

// One requested entry of an ADL2_Overdrive8_Setting_Set call, as requested
// (before any rounding); `reset` asks for the factory value instead.
struct WrittenEntry {
    int index = 0;
    int value = 0;
    bool reset = false;
    bool operator==(const WrittenEntry&) const = default;
};

enum class WriteSource { Adl, Adlx };

// One ADL2_Overdrive8_Setting_Set call that named a known adapter, or one
// ADLX call that changes a card, with the driver's answer; a refused call is
// recorded too, but changed nothing. An ADLX write names the card by the
// adapter index of its first output, its entries are the OD8 entries the
// method writes, and its result is an ADLX result code.
struct RecordedWrite {
    int adapter_index = 0;
    int result = 0;
    std::vector<WrittenEntry> entries;  // in OD8 index order
    WriteSource source = WriteSource::Adl;
    std::string method;  // ADLX only: "SetGPUMaxFrequency", "ResetToFactory", ...
    bool operator==(const RecordedWrite&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WrittenEntry& entry);
std::ostream& operator<<(std::ostream& out, const RecordedWrite& write);

// Checks the scenario (unknown keys, duplicate adapter indices, … are errors)
// and writes it in its complete form.
[[nodiscard]] Status write_scenario(const std::string& path, const nlohmann::json& scenario);
// The complete current state, for tests that change a switch mid-test.
[[nodiscard]] Result<nlohmann::json> read_scenario(const std::string& path);

// What a driver restart does: current values := factory defaults. Without
// `card` (position in "cards") every card is reset.
[[nodiscard]] Status reset_to_factory(const std::string& path, std::optional<int> card = {});

[[nodiscard]] Result<std::vector<RecordedWrite>> recorded_writes(const std::string& path);
[[nodiscard]] Result<std::vector<int>> current_values(const std::string& path, int card = 0);

// In-process stand-in for loading the DLL: nothing when the scenario says the
// library is missing, else a lookup of the ADL exports (null for functions
// the scenario removes). Contexts created afterwards use this scenario file.
std::optional<SymbolLookup> load_library(const std::string& path);
// malloc/free, as a program hands them to ADL.
AdlMemory memory();

// In-process stand-in for loading amdadlx64.dll: nothing when the scenario
// says ADLX is missing, else a lookup of the ADLX exports (null for those the
// scenario removes). Each call acts as a fresh load: ADLXInitialize starts
// from then on a system on this scenario file, while objects handed out
// before keep working on theirs.
std::optional<SymbolLookup> load_adlx_library(const std::string& path);
// ADLX objects handed out in this process and not yet released: reference
// leaks of a caller show here.
int adlx_live_objects();

}  // namespace tw::adl_sim
