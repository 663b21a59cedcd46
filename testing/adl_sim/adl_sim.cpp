/*
 * Gives tests a handle on the simulated driver by working directly on its scenario file. No card
 * state is kept here: each operation loads the file, and those that change it save it again under
 * simulation_lock, so a driver call that takes the same lock cannot slip in between and be lost.
 * The two library loaders return lookups that consult the file again for each name.
 */
#include "adl_sim/adl_sim.h"

#include <cstdlib>
#include <ostream>

#include "adl_sim/adl_face.h"
#include "adl_sim/adlx_face.h"
#include "adl_sim/scenario.h"

namespace tw::adl_sim {
namespace {

// Sizes of zero or below give null instead of reaching malloc, where a negative int would turn
// into a huge size.
void* TW_ADL_CALLBACK allocate(int bytes) {
    return bytes > 0 ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
}

void release(void* memory) {
    std::free(memory);
}

// The pointer leads into scenario.cards, so it is valid only while that scenario lives and its
// list is not resized. With two cards, positions 0 and 1 work; -1 and 2 fail.
Result<Card*> card_at(Scenario& scenario, int card) {
    if (card < 0 || static_cast<std::size_t>(card) >= scenario.cards.size()) {
        return fail("no card at position " + std::to_string(card));
    }
    return &scenario.cards[static_cast<std::size_t>(card)];
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const WrittenEntry& entry) {
    out << "{" << entry.index << ", " << entry.value;
    if (entry.reset) out << ", reset";
    return out << "}";
}

// An ADL write prints like "adapter 0 result 0 [{1, 2500} {2, 0, reset}]"; an ADLX write puts
// "adlx" and the method in front.
std::ostream& operator<<(std::ostream& out, const RecordedWrite& write) {
    if (write.source == WriteSource::Adlx) out << "adlx " << write.method << " ";
    out << "adapter " << write.adapter_index << " result " << write.result << " [";
    for (std::size_t i = 0; i < write.entries.size(); ++i) {
        out << (i ? " " : "") << write.entries[i];
    }
    return out << "]";
}

Status write_scenario(const std::string& path, const nlohmann::json& scenario) {
    std::lock_guard guard(simulation_lock());  // the driver may be in use meanwhile
    // Parsing first means a faulty scenario leaves the existing file untouched, and defaults are
    // filled in before saving.
    const auto parsed = parse_scenario(scenario);
    if (!parsed) return fail(parsed.error());
    return save_scenario(path, *parsed);
}

Result<nlohmann::json> read_scenario(const std::string& path) {
    const auto scenario = load_scenario(path);
    if (!scenario) return fail(scenario.error());
    return to_json(*scenario);
}

// The lock spans load to save. An invalid position returns before the save, and the list of
// recorded writes is kept.
Status reset_to_factory(const std::string& path, std::optional<int> card) {
    std::lock_guard guard(simulation_lock());  // the driver may be in use meanwhile
    auto scenario = load_scenario(path);
    if (!scenario) return fail(scenario.error());
    if (card) {
        const auto chosen = card_at(*scenario, *card);
        if (!chosen) return fail(chosen.error());
        // The first star opens the Result, the second follows the pointer into the loaded
        // scenario, which is then saved.
        reset_card(**chosen);
    } else {
        for (Card& each : scenario->cards) reset_card(each);
    }
    return save_scenario(path, *scenario);
}

Result<std::vector<RecordedWrite>> recorded_writes(const std::string& path) {
    std::lock_guard guard(simulation_lock());  // the driver may be in use meanwhile
    const auto scenario = load_scenario(path);
    if (!scenario) return fail(scenario.error());
    return scenario->writes;
}

Result<std::vector<int>> current_values(const std::string& path, int card) {
    std::lock_guard guard(simulation_lock());  // the driver may be in use meanwhile
    auto scenario = load_scenario(path);
    if (!scenario) return fail(scenario.error());
    const auto chosen = card_at(*scenario, card);
    if (!chosen) return fail(chosen.error());
    return (*chosen)->od8_current;
}

std::optional<SymbolLookup> load_library(const std::string& path) {
    const auto scenario = load_scenario(path);
    // Like the DLL, an unreadable scenario still loads; creating a context fails.
    if (scenario && scenario->library_missing) return std::nullopt;
    use_scenario_file(path);
    // The path is captured by value, so the lookup may outlive the argument. Because the file is
    // read per lookup, a function removed mid-test disappears from later lookups, while pointers
    // already handed out remain.
    return SymbolLookup([path](const char* name) -> void* {
        if (name == nullptr) return nullptr;
        const auto now = load_scenario(path);
        if (now && now->missing_functions.contains(name)) return nullptr;
        return adl_function(name);
    });
}

AdlMemory memory() {
    return {&allocate, &release};
}

std::optional<SymbolLookup> load_adlx_library(const std::string& path) {
    const auto scenario = load_scenario(path);
    // Like the DLL, an unreadable scenario still loads; starting ADLX fails.
    if (scenario && scenario->adlx.library_missing) return std::nullopt;
    // Runs only once the library counts as present, so a refused load leaves the earlier ADLX
    // setup in place.
    load_adlx(path);
    return SymbolLookup([path](const char* name) -> void* {
        if (name == nullptr) return nullptr;
        const auto now = load_scenario(path);
        if (now && now->adlx.missing_functions.contains(name)) return nullptr;
        return adlx_function(name);
    });
}

int adlx_live_objects() {
    return live_adlx_objects();
}

}  // namespace tw::adl_sim
