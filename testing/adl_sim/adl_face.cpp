/*
 * Plays the part of a graphics driver behind the ADL2 function names, with its cards described in
 * a scenario file. Creating a context records the file path and the caller's allocator in a
 * Session, whose address is the context itself. Apart from destroy, later calls run through
 * with_call, which takes the lock, finds the session, reads the file again and applies a forced
 * result. Cards therefore keep their state in the file and not in memory, and od8_setting_set is
 * the one call that writes it back. Callers can look the functions up by name through
 * adl_function.
 */
#include "adl_sim/adl_face.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "adl_sim/scenario.h"
#include "base/system.h"

namespace tw::adl_sim {
namespace {

// The path is fixed at creation, so a later use_scenario_file affects new contexts only. The
// allocator is kept because lists returned by later calls must still come from it.
struct Session {
    std::string scenario_path;
    adl::MemoryAllocCallback allocate = nullptr;
};

// Process-wide like a loaded driver: its contexts and, in-process, the file.
// Guarded by simulation_lock().
struct Driver {
    std::optional<std::string> scenario_file;
    // Contexts are raw pointers to these objects; holding them by unique_ptr keeps the addresses
    // valid when the vector grows.
    std::vector<std::unique_ptr<Session>> sessions;
};

Driver& driver() {
    static Driver instance;
    return instance;
}

// Compares addresses and never looks behind context, so a null or unknown one can be passed in and
// gives null.
Session* find_session(Driver& d, adl::Context context) {
    for (const auto& session : d.sessions) {
        if (session.get() == context) return session.get();
    }
    return nullptr;
}

// One call after Create: its session, a fresh read of the state, and the
// result the scenario forces for this function.
struct Call {
    Session& session;
    Scenario scenario;
    std::optional<int> forced;
};

std::optional<int> forced_result(const Scenario& scenario, const char* name) {
    const auto found = scenario.fail.find(name);
    if (found == scenario.fail.end()) return std::nullopt;
    return found->second;
}

// A negative forced result fails the call before it does anything.
std::optional<int> forced_failure(const Call& call) {
    if (call.forced && *call.forced < 0) return call.forced;
    return std::nullopt;
}

// A forced result of 0 or above lets the call work and then returns it
// (ADL's "success, but" codes).
template <class Body>
int with_call(adl::Context context, const char* name, Body&& body) noexcept {
    // The function is noexcept, so an exception, for example from a failed allocation, has to end
    // here as an error code; leaving the function it would terminate the process.
    try {
        Driver& d = driver();
        // Held from the lookup until body returns, so the session cannot be destroyed midway and
        // reading, changing and saving the file is one step.
        std::lock_guard guard(simulation_lock());
        Session* session = find_session(d, context);
        if (session == nullptr) return kAdlErrNotInit;
        auto scenario = load_scenario(session->scenario_path);
        if (!scenario) return kAdlErr;
        // Looked up before the scenario is moved into the call on the next line.
        const auto forced = forced_result(*scenario, name);
        Call call{*session, std::move(*scenario), forced};
        const int code = body(call);
        // A forced code replaces success only: with 1 forced, a call that works returns 1, while
        // one that fails on a bad adapter index keeps that error.
        return (code == adl::kAdlOk && call.forced) ? *call.forced : code;
    } catch (...) {
        return kAdlErr;
    }
}

struct DriverEntry {
    // Points into the scenario's cards, so an entry must not outlive the scenario it was built
    // from or a change to its card list.
    const Card* card;
    std::size_t output;
    std::size_t card_position;
    int adapter_index() const { return card->outputs[output].adapter_index; }
};

// The driver's list: one entry per output, in adapter index order.
std::vector<DriverEntry> driver_entries(const Scenario& scenario) {
    std::vector<DriverEntry> entries;
    if (scenario.no_adapters) return entries;
    for (std::size_t c = 0; c < scenario.cards.size(); ++c) {
        for (std::size_t o = 0; o < scenario.cards[c].outputs.size(); ++o) {
            entries.push_back({&scenario.cards[c], o, c});
        }
    }
    // The file may list outputs in any order: a card with indexes 0 and 3 before a card with 1 and
    // 2 comes out as 0, 1, 2, 3, the two cards interleaved.
    std::sort(entries.begin(), entries.end(),
              [](const DriverEntry& a, const DriverEntry& b) { return a.adapter_index() < b.adapter_index(); });
    return entries;
}

// Every output of a card leads to the same card, so a setting made through one adapter index shows
// up through the others. Changes through the returned pointer go into the given scenario.
Card* card_of(Scenario& scenario, int adapter_index) {
    if (scenario.no_adapters) return nullptr;
    for (Card& card : scenario.cards) {
        for (const Output& output : card.outputs) {
            if (output.adapter_index == adapter_index) return &card;
        }
    }
    return nullptr;
}

void copy_text(char (&field)[adl::kMaxPath], const std::string& text) {
    const std::size_t length = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

adl::AdapterInfo adapter_info(const DriverEntry& entry) {
    const Card& card = *entry.card;
    const std::string pnp = output_pnp(card, entry.output);
    adl::AdapterInfo info{};
    info.iSize = sizeof(adl::AdapterInfo);
    info.iAdapterIndex = entry.adapter_index();
    std::string udid = pnp;
    std::replace(udid.begin(), udid.end(), '\\', '_');
    copy_text(info.strUDID, udid);
    info.iBusNumber = card.bus;
    info.iDeviceNumber = card.device;
    info.iFunctionNumber = card.function;
    info.iVendorID = card.vendor_id;
    copy_text(info.strAdapterName, card.name);
    copy_text(info.strDisplayName, card.outputs[entry.output].display);
    info.iPresent = 1;
    info.iExist = 1;
    copy_text(info.strDriverPath, driver_path(entry.card_position));
    copy_text(info.strPNPString, pnp);
    info.iOSDisplayIndex = static_cast<int>(entry.output);
    return info;
}

// Lists handed back belong to the caller, so they come from its allocator.
template <class T>
std::optional<T*> allocate_list(const Session& session, std::size_t count) {
    // Null inside the optional means an empty list and is a success; an empty optional means the
    // allocator failed. The memory may be uninitialized, so the caller must fill every element.
    if (count == 0) return nullptr;
    void* memory = session.allocate(static_cast<int>(count * sizeof(T)));
    if (memory == nullptr) return std::nullopt;
    return static_cast<T*>(memory);
}

// The request and output tables have room for this many entries at most.
bool valid_count(int count) {
    return count >= 1 && count <= adl::kOd8RequestEntries;
}

std::vector<WrittenEntry> requested_entries(const adl::Od8SetSetting& set) {
    std::vector<WrittenEntry> entries;
    // The position in the table is the setting's index, so it is recorded with the value.
    for (int i = 0; i < set.count; ++i) {
        const adl::Od8SingleSetSetting& entry = set.od8SettingTable[i];
        if (entry.requested != 0) entries.push_back({i, entry.value, entry.reset != 0});
    }
    return entries;
}

// All or nothing: a refused entry leaves every value as it was.
int apply_request(Card& card, const adl::Od8SetSetting& set) {
    if (!has_overdrive8(card)) return kAdlErrNotSupported;
    // Changes go into this copy and reach the card only after the last entry has passed, which is
    // what makes a refusal leave no trace.
    std::vector<int> next = card.od8_current;
    for (int i = 0; i < set.count; ++i) {
        const adl::Od8SingleSetSetting& entry = set.od8SettingTable[i];
        if (entry.requested == 0) continue;
        if (entry.requested != 1 || (entry.reset != 0 && entry.reset != 1)) {
            return kAdlErrInvalidParam;
        }
        const auto index = static_cast<std::size_t>(i);
        if (index >= card.od8_limits.size() || index >= next.size() || card.od8_limits[index].feature == 0) {
            return kAdlErrNotSupported;
        }
        const Od8Limit& limit = card.od8_limits[index];
        // A reset ignores the value sent along. For limits 0 to 100 with default 50, reset = 1 and
        // value = 900 starts from 50, while 900 without reset is refused.
        const int value = entry.reset ? limit.default_value : entry.value;
        if (value < limit.min || value > limit.max) return kAdlErrInvalidParam;
        next[index] = rounded(card, i, value);
    }
    card.od8_current = std::move(next);
    card.at_factory = false;
    return adl::kAdlOk;
}

void report_current(const Card& card, adl::Od8CurrentSetting& current) {
    // The caller's count limits the writing, and entries past the shorter length keep what the
    // caller had in them; count itself is not updated.
    const std::size_t reach = std::min(static_cast<std::size_t>(current.count), card.od8_current.size());
    for (std::size_t i = 0; i < reach; ++i) current.Od8SettingTable[i] = card.od8_current[i];
}

}  // namespace

void use_scenario_file(std::string path) {
    Driver& d = driver();
    std::lock_guard guard(simulation_lock());
    d.scenario_file = std::move(path);
}

int main_control_create(adl::MemoryAllocCallback callback, int enum_connected_adapters,
                        adl::Context* context) noexcept {
    try {
        Driver& d = driver();
        std::lock_guard guard(simulation_lock());
        if (callback == nullptr) return kAdlErrInvalidCallback;
        if (context == nullptr) return kAdlErrNullPointer;
        if (enum_connected_adapters != 0 && enum_connected_adapters != 1) return kAdlErrInvalidParam;
        const auto path = d.scenario_file ? d.scenario_file : environment_variable(kScenarioVariable);
        if (!path || path->empty()) return kAdlErr;
        // Loaded here only to prove that the file can be read and to look up a forced result; the
        // session keeps the path, not the contents.
        const auto scenario = load_scenario(*path);
        if (!scenario) return kAdlErr;
        const auto forced = forced_result(*scenario, "ADL2_Main_Control_Create");
        // A forced failure leaves before a session exists, so there is nothing for the caller to
        // destroy. A forced code of 0 or above is returned with a usable context.
        if (forced && *forced < 0) return *forced;
        d.sessions.push_back(std::make_unique<Session>(Session{*path, callback}));
        *context = d.sessions.back().get();
        return forced.value_or(adl::kAdlOk);
    } catch (...) {
        return kAdlErr;
    }
}

int main_control_destroy(adl::Context context) noexcept {
    try {
        Driver& d = driver();
        std::lock_guard guard(simulation_lock());
        const auto found = std::find_if(d.sessions.begin(), d.sessions.end(),
                                        [&](const auto& session) { return session.get() == context; });
        // The scenario is not read here, so destroying works even if the file has vanished, and no
        // result can be forced.
        if (found == d.sessions.end()) return kAdlErrNotInit;
        d.sessions.erase(found);
        return adl::kAdlOk;
    } catch (...) {
        return kAdlErr;
    }
}

int number_of_adapters_get(adl::Context context, int* count) noexcept {
    return with_call(context, "ADL2_Adapter_NumberOfAdapters_Get", [&](Call& call) {
        if (auto refused = forced_failure(call)) return *refused;
        if (count == nullptr) return kAdlErrNullPointer;
        *count = static_cast<int>(driver_entries(call.scenario).size());
        return adl::kAdlOk;
    });
}

int adapter_info_get(adl::Context context, adl::AdapterInfo* info, int input_size_bytes) noexcept {
    return with_call(context, "ADL2_Adapter_AdapterInfo_Get", [&](Call& call) {
        if (auto refused = forced_failure(call)) return *refused;
        if (info == nullptr) return kAdlErrNullPointer;
        const auto entries = driver_entries(call.scenario);
        constexpr long long kRecord = sizeof(adl::AdapterInfo);
        // The size must be a whole number of records and may exceed the need: with 3 entries, room
        // for 4 is accepted and the fourth stays untouched, while 3 and a half is refused. With no
        // entries, size 0 passes.
        if (input_size_bytes < static_cast<long long>(entries.size()) * kRecord || input_size_bytes % kRecord != 0) {
            return kAdlErrInvalidParamSize;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) info[i] = adapter_info(entries[i]);
        return adl::kAdlOk;
    });
}

int overdrive_caps(adl::Context context, int adapter_index, int* supported, int* enabled, int* version) noexcept {
    return with_call(context, "ADL2_Overdrive_Caps", [&](Call& call) {
        if (auto refused = forced_failure(call)) return *refused;
        if (supported == nullptr || enabled == nullptr || version == nullptr) {
            return kAdlErrNullPointer;
        }
        const Card* card = card_of(call.scenario, adapter_index);
        if (card == nullptr) return kAdlErrInvalidAdapterIndex;
        *supported = card->overdrive.supported ? 1 : 0;
        *enabled = card->overdrive.enabled ? 1 : 0;
        *version = card->overdrive.version;
        // All three outputs are filled before this, so the caller also gets them when the answer
        // is kAdlErrNotSupported.
        return card->overdrive.supported ? adl::kAdlOk : kAdlErrNotSupported;
    });
}

int od8_init_setting_x2_get(adl::Context context, int adapter_index, int* capabilities, int* number_of_features,
                            adl::Od8SingleInitSetting** list) noexcept {
    return with_call(context, "ADL2_Overdrive8_Init_SettingX2_Get", [&](Call& call) {
        if (auto refused = forced_failure(call)) return *refused;
        if (capabilities == nullptr || number_of_features == nullptr || list == nullptr) {
            return kAdlErrNullPointer;
        }
        // The count is input as well as output: it must come in positive, but it does not limit
        // the list, which holds every limit of the card. The outputs are set only after the
        // allocation succeeded.
        if (*number_of_features <= 0) return kAdlErrInvalidParamSize;
        const Card* card = card_of(call.scenario, adapter_index);
        if (card == nullptr) return kAdlErrInvalidAdapterIndex;
        if (!has_overdrive8(*card)) return kAdlErrNotSupported;
        const auto& limits = card->od8_limits;
        const auto out = allocate_list<adl::Od8SingleInitSetting>(call.session, limits.size());
        if (!out) return kAdlErr;
        for (std::size_t i = 0; i < limits.size(); ++i) {
            (*out)[i] = {limits[i].feature, limits[i].min, limits[i].max, limits[i].default_value};
        }
        *capabilities = card->od8_capabilities;
        *number_of_features = static_cast<int>(limits.size());
        *list = *out;
        return adl::kAdlOk;
    });
}

int od8_current_setting_x2_get(adl::Context context, int adapter_index, int* number_of_features, int** list) noexcept {
    return with_call(context, "ADL2_Overdrive8_Current_SettingX2_Get", [&](Call& call) {
        if (auto refused = forced_failure(call)) return *refused;
        if (number_of_features == nullptr || list == nullptr) return kAdlErrNullPointer;
        if (*number_of_features <= 0) return kAdlErrInvalidParamSize;
        const Card* card = card_of(call.scenario, adapter_index);
        if (card == nullptr) return kAdlErrInvalidAdapterIndex;
        if (!has_overdrive8(*card)) return kAdlErrNotSupported;
        const auto& values = card->od8_current;
        const auto out = allocate_list<int>(call.session, values.size());
        if (!out) return kAdlErr;
        std::copy(values.begin(), values.end(), *out);
        *number_of_features = static_cast<int>(values.size());
        *list = *out;
        return adl::kAdlOk;
    });
}

int od8_setting_set(adl::Context context, int adapter_index, adl::Od8SetSetting* set,
                    adl::Od8CurrentSetting* current) noexcept {
    return with_call(context, "ADL2_Overdrive8_Setting_Set", [&](Call& call) {
        // Unlike in the other calls these checks come before a forced failure, because a failed
        // request is still recorded and its table must be readable for that.
        if (set == nullptr || current == nullptr) return kAdlErrNullPointer;
        if (!valid_count(set->count) || !valid_count(current->count)) {
            return kAdlErrInvalidParamSize;
        }
        Card* card = card_of(call.scenario, adapter_index);
        if (card == nullptr) return kAdlErrInvalidAdapterIndex;
        const auto refused = forced_failure(call);
        int code = refused ? *refused : apply_request(*card, *set);
        if (code == adl::kAdlOk && call.forced) code = *call.forced;
        // The record holds the code after forcing, and the request as it was asked for, including
        // settings that were refused.
        call.scenario.writes.push_back({adapter_index, code, requested_entries(*set)});
        if (code >= 0) report_current(*card, *current);
        // Saving also stores the card's new values, since the next call starts from the file. If
        // it fails, the call reports kAdlErr whatever the request gave.
        if (!save_scenario(call.session.scenario_path, call.scenario)) return kAdlErr;
        return code;
    });
}

int new_query_pmlog_data_get(adl::Context context, int adapter_index, adl::PmLogDataOutput* data) noexcept {
    return with_call(context, "ADL2_New_QueryPMLogData_Get", [&](Call& call) {
        if (auto refused = forced_failure(call)) return *refused;
        if (data == nullptr) return kAdlErrNullPointer;
        const Card* card = card_of(call.scenario, adapter_index);
        if (card == nullptr) return kAdlErrInvalidAdapterIndex;
        // Clearing first makes sensors the scenario does not list read as zeros; listed ones get 1
        // in the first field beside their value.
        std::fill(std::begin(data->sensors), std::end(data->sensors), adl::SingleSensorData{});
        for (const auto& [index, value] : card->sensors) data->sensors[index] = {1, value};
        return adl::kAdlOk;
    });
}

void* adl_function(std::string_view name) {
    struct Export {
        std::string_view name;
        void* function;
    };
    static const Export kExports[] = {
        {"ADL2_Main_Control_Create", reinterpret_cast<void*>(&main_control_create)},
        {"ADL2_Main_Control_Destroy", reinterpret_cast<void*>(&main_control_destroy)},
        {"ADL2_Adapter_NumberOfAdapters_Get", reinterpret_cast<void*>(&number_of_adapters_get)},
        {"ADL2_Adapter_AdapterInfo_Get", reinterpret_cast<void*>(&adapter_info_get)},
        {"ADL2_Overdrive_Caps", reinterpret_cast<void*>(&overdrive_caps)},
        {"ADL2_Overdrive8_Init_SettingX2_Get", reinterpret_cast<void*>(&od8_init_setting_x2_get)},
        {"ADL2_Overdrive8_Current_SettingX2_Get", reinterpret_cast<void*>(&od8_current_setting_x2_get)},
        {"ADL2_Overdrive8_Setting_Set", reinterpret_cast<void*>(&od8_setting_set)},
        {"ADL2_New_QueryPMLogData_Get", reinterpret_cast<void*>(&new_query_pmlog_data_get)},
    };
    // The match is exact, and an unknown name gives null. The caller must cast the pointer back to
    // the function's real signature before calling it.
    for (const Export& entry : kExports) {
        if (entry.name == name) return entry.function;
    }
    return nullptr;
}

}  // namespace tw::adl_sim
