#pragma once
// The simulated cards and driver switches, as kept in the scenario file.
// Parsing is strict so a typo in a test's scenario fails loudly instead of
// silently simulating something else.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adl_sim/adl_sim.h"
#include "base/result.h"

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
};

struct Scenario {
    bool library_missing = false;
    std::set<std::string> missing_functions;
    std::map<std::string, int> fail;  // export name -> forced result
    bool no_adapters = false;
    std::vector<Card> cards;
    std::vector<RecordedWrite> writes;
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

[[nodiscard]] Result<Scenario> parse_scenario(const nlohmann::json& json);
nlohmann::json to_json(const Scenario& scenario);

[[nodiscard]] Result<Scenario> load_scenario(const std::string& path);
[[nodiscard]] Status save_scenario(const std::string& path, const Scenario& scenario);

// The PNP string of a card's n-th driver entry: later outputs carry a
// two-character suffix after a last "&", as real drivers report them.
std::string output_pnp(const Card& card, std::size_t output);

// current := factory defaults for every index both lists reach.
void reset_card(Card& card);

}  // namespace tw::adl_sim
