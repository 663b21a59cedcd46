/*
 * Translates the JSON scenario file into a Scenario and back, and holds the rules for reading a
 * card's settings. On loading, the parse functions descend through the JSON carrying the path of
 * the current element, and the first violated rule throws; parse_scenario turns that into a failed
 * Result. On saving, to_json writes defaults out in full, so a saved file loads back to the same
 * state. Loading and saving take no lock themselves: whoever changes a scenario holds
 * simulation_lock from load to save.
 */
#include "adl_sim/scenario.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "adl/adl_api.h"
#include "base/system.h"

namespace tw::adl_sim {
namespace {

using nlohmann::json;

// Stays inside the parser: it carries the message past the nested parse calls up to
// parse_scenario.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both texts are built before the check runs, even when it passes, so their expressions must be
// valid in either case. A message reads like "scenario.cards[1].bus: integer expected".
void require(bool condition, const std::string& where, const std::string& problem) {
    if (!condition) throw ScenarioError(where + ": " + problem);
}

// Refusing unknown keys turns a misspelt optional key into an error; otherwise its default would
// apply unnoticed.
void check_keys(const json& object, std::initializer_list<std::string_view> allowed, const std::string& where) {
    require(object.is_object(), where, "object expected");
    for (const auto& [key, value] : object.items()) {
        const bool known = std::find(allowed.begin(), allowed.end(), key) != allowed.end();
        require(known, where, "unknown key \"" + key + "\"");
    }
}

int as_int(const json& value, const std::string& where) {
    require(value.is_number_integer(), where, "integer expected");
    // The parser stores non-negative integers as unsigned. They are checked before the signed
    // conversion below, where 18446744073709551615 would become -1 and pass as valid.
    if (value.is_number_unsigned()) {
        require(value.get<unsigned long long>() <= std::numeric_limits<int>::max(), where, "outside 32 bits");
    }
    const auto number = value.get<long long>();
    require(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max(), where,
            "outside 32 bits");
    return static_cast<int>(number);
}

// Without a fallback the key is required. A fallback covers only an absent key: a value of the
// wrong type is an error in both cases.
int int_field(const json& object, const char* key, const std::string& where, std::optional<int> fallback = {}) {
    if (!object.contains(key)) {
        require(fallback.has_value(), where, std::string("\"") + key + "\" missing");
        return *fallback;
    }
    return as_int(object.at(key), where + "." + key);
}

// Only JSON booleans count; 0 and 1 are refused.
bool bool_field(const json& object, const char* key, const std::string& where, bool fallback) {
    if (!object.contains(key)) return fallback;
    require(object.at(key).is_boolean(), where + "." + key, "true or false expected");
    return object.at(key).get<bool>();
}

// ADL's text fields hold 255 bytes and a terminating zero.
std::string adl_text(const json& value, const std::string& where) {
    require(value.is_string(), where, "text expected");
    auto text = value.get<std::string>();
    require(text.size() < static_cast<std::size_t>(adl::kMaxPath), where, "longer than 255 bytes");
    return text;
}

std::string text_field(const json& object, const char* key, const std::string& where,
                       std::optional<std::string> fallback = {}) {
    if (!object.contains(key)) {
        require(fallback.has_value(), where, std::string("\"") + key + "\" missing");
        return *fallback;
    }
    return adl_text(object.at(key), where + "." + key);
}

// The whole key must be a number: "7x", "+7", " 7" and an empty key all fail. With limit 3, "2" is
// accepted and "3" is not.
int index_key(const std::string& key, int limit, const std::string& where) {
    int index = -1;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
    require(error == std::errc() && end == key.data() + key.size() && index >= 0 && index < limit, where,
            "index \"" + key + "\" not in 0.." + std::to_string(limit - 1));
    return index;
}

// JSON object keys are text, so each one is converted to the integer index. An absent key gives an
// empty map.
std::map<int, int> index_map(const json& object, const char* key, int limit, const std::string& where) {
    std::map<int, int> result;
    if (!object.contains(key)) return result;
    const std::string here = where + "." + key;
    require(object.at(key).is_object(), here, "object expected");
    for (const auto& [name, value] : object.at(key).items()) {
        result[index_key(name, limit, here)] = as_int(value, here + "." + name);
    }
    return result;
}

// An absent key gives an empty list. The callback receives each element with its own path, such as
// "scenario.cards[0].outputs[1]", so an error points at the exact entry. Order is kept, which
// matters where the position is an OD8 index.
template <class T, class Parse>
std::vector<T> parse_list(const json& object, const char* key, const std::string& where, Parse parse) {
    std::vector<T> result;
    if (!object.contains(key)) return result;
    const std::string here = where + "." + key;
    require(object.at(key).is_array(), here, "list expected");
    for (std::size_t i = 0; i < object.at(key).size(); ++i) {
        result.push_back(parse(object.at(key)[i], here + "[" + std::to_string(i) + "]"));
    }
    return result;
}

// Comparing with a std::string compares the characters, not the pointers.
template <std::size_t N>
bool listed(const char* const (&names)[N], const std::string& name) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* known) { return name == known; });
}

bool is_export_name(const std::string& name) {
    return listed(kExportNames, name);
}

// Checks only that the entries are text; the callers check whether the names are known.
std::vector<std::string> text_list(const json& object, const char* key, const std::string& where) {
    return parse_list<std::string>(object, key, where, [](const json& value, const std::string& at) {
        require(value.is_string(), at, "text expected");
        return value.get<std::string>();
    });
}

Output parse_output(const json& object, const std::string& where) {
    check_keys(object, {"adapter_index", "display", "pnp"}, where);
    Output output;
    output.adapter_index = int_field(object, "adapter_index", where);
    require(output.adapter_index >= 0, where, "adapter_index below 0");
    output.display = text_field(object, "display", where, "");
    // Without the key pnp stays unset and output_pnp derives it from the card; an empty text in
    // the file counts as set.
    if (object.contains("pnp")) output.pnp = adl_text(object.at("pnp"), where + ".pnp");
    return output;
}

// The fallbacks are the values a new Overdrive starts with, so the defaults are kept in one place,
// the struct.
Overdrive parse_overdrive(const json& object, const std::string& where) {
    check_keys(object, {"supported", "enabled", "version"}, where);
    Overdrive overdrive;
    overdrive.supported = bool_field(object, "supported", where, overdrive.supported);
    overdrive.enabled = bool_field(object, "enabled", where, overdrive.enabled);
    overdrive.version = int_field(object, "version", where, overdrive.version);
    return overdrive;
}

// An entry's position in od8_limits is its OD8 index. A feature of 0 marks a setting the card does
// not offer, so such entries hold the place of the ones after them.
Od8Limit parse_limit(const json& entry, const std::string& where) {
    require(entry.is_array() && entry.size() == 4, where, "[feature, min, max, default] expected");
    return {as_int(entry[0], where), as_int(entry[1], where), as_int(entry[2], where), as_int(entry[3], where)};
}

// Entries that are not offered get a value as well, so positions keep matching the OD8 indices.
std::vector<int> defaults_of(const std::vector<Od8Limit>& limits) {
    std::vector<int> values;
    for (const Od8Limit& limit : limits) values.push_back(limit.default_value);
    return values;
}

// Offsets are accepted only for indices that read_through_adlx knows, and interface names only
// from the fixed list.
AdlxCard parse_adlx_card(const json& object, const std::string& where) {
    check_keys(object, {"unavailable", "read_offset", "pnp"}, where);
    AdlxCard adlx;
    for (const std::string& name : text_list(object, "unavailable", where)) {
        require(listed(kAdlxTuningInterfaces, name), where + ".unavailable", "unknown tuning interface " + name);
        adlx.unavailable.insert(name);
    }
    adlx.read_offset = index_map(object, "read_offset", adl::kOd8RequestEntries, where);
    for (const auto& [index, offset] : adlx.read_offset) {
        require(read_through_adlx(index), where + ".read_offset",
                "OD8 index " + std::to_string(index) + " is not read through ADLX");
    }
    if (object.contains("pnp")) adlx.pnp = adl_text(object.at("pnp"), where + ".pnp");
    return adlx;
}

bool limit_offered(const std::vector<Od8Limit>& limits, int index) {
    return static_cast<std::size_t>(index) < limits.size() && limits[static_cast<std::size_t>(index)].feature != 0;
}

// ADLX hands out the curve as one list, so its points come as whole pairs
// and without gaps.
void check_fan_curve(const std::vector<Od8Limit>& limits, const std::string& where) {
    // Starts true so that the first point may be offered. With points 1 and 2 offered, 3 not and 4
    // offered again, the check fails at point 4. A card without any curve points passes.
    bool before = true;
    for (int point = 0; point < od8::kFanCurvePoints; ++point) {
        const bool temperature = limit_offered(limits, od8::fan_temperature(point));
        const bool speed = limit_offered(limits, od8::fan_speed(point));
        const std::string name = "fan curve point " + std::to_string(point + 1);
        require(temperature == speed, where, name + " needs both its OD8 entries offered or none");
        require(before || !temperature, where, name + " offered after a missing point");
        before = temperature;
    }
}

Card parse_card(const json& object, const std::string& where) {
    check_keys(object,
               {"name", "vendor_id", "bus", "device", "function", "pnp", "outputs", "overdrive", "od8_capabilities",
                "od8_limits", "od8_current", "sensors", "round_to", "at_factory", "adlx"},
               where);
    Card card;
    card.name = text_field(object, "name", where);
    card.vendor_id = int_field(object, "vendor_id", where, card.vendor_id);
    card.bus = int_field(object, "bus", where);
    card.device = int_field(object, "device", where, 0);
    card.function = int_field(object, "function", where, 0);
    card.pnp = text_field(object, "pnp", where);
    card.outputs = parse_list<Output>(object, "outputs", where, parse_output);
    // Other code relies on a first output: ADLX writes name the card by its adapter index, and it
    // takes over the card's own PNP string.
    require(!card.outputs.empty(), where, "a card needs at least one output");
    if (object.contains("overdrive")) {
        card.overdrive = parse_overdrive(object.at("overdrive"), where + ".overdrive");
    }
    card.od8_capabilities = int_field(object, "od8_capabilities", where, 0);
    card.od8_limits = parse_list<Od8Limit>(object, "od8_limits", where, parse_limit);
    // Needs od8_limits to be read already. A stated list may differ in length from the limits,
    // which is why od8_offered and reset_card look at both lengths.
    card.od8_current = object.contains("od8_current") ? parse_list<int>(object, "od8_current", where, as_int)
                                                      : defaults_of(card.od8_limits);
    card.sensors = index_map(object, "sensors", adl::kPmLogMaxSensors, where);
    card.round_to = index_map(object, "round_to", adl::kOd8RequestEntries, where);
    // rounded() divides by the step, so 0 must not get through.
    for (const auto& [index, step] : card.round_to) require(step > 0, where, "round_to step below 1");
    check_fan_curve(card.od8_limits, where + ".od8_limits");
    // Unless stated: at factory settings when the values are the defaults.
    card.at_factory = bool_field(object, "at_factory", where, card.od8_current == defaults_of(card.od8_limits));
    if (object.contains("adlx")) card.adlx = parse_adlx_card(object.at("adlx"), where + ".adlx");
    // Runs once card and outputs are complete, because derived strings grow: a card PNP of 253
    // bytes passes by itself, but with "&01" its second output reaches 256.
    for (std::size_t i = 0; i < card.outputs.size(); ++i) {
        require(output_pnp(card, i).size() < static_cast<std::size_t>(adl::kMaxPath), where,
                "PNP string of output " + std::to_string(i) + " longer than 255 bytes");
    }
    return card;
}

WrittenEntry parse_written_entry(const json& object, const std::string& where) {
    check_keys(object, {"index", "value", "reset"}, where);
    // The value is required even for a reset entry.
    return {int_field(object, "index", where), int_field(object, "value", where),
            bool_field(object, "reset", where, false)};
}

RecordedWrite parse_write(const json& object, const std::string& where) {
    check_keys(object, {"adapter_index", "result", "entries", "source", "method"}, where);
    // The braces fill adapter_index, result and entries in the order RecordedWrite declares them;
    // source and method keep their defaults until the source is known.
    RecordedWrite write{int_field(object, "adapter_index", where), int_field(object, "result", where),
                        parse_list<WrittenEntry>(object, "entries", where, parse_written_entry)};
    const std::string source = text_field(object, "source", where, "adl");
    require(source == "adl" || source == "adlx", where + ".source", "\"adl\" or \"adlx\" expected");
    if (source == "adlx") {
        write.source = WriteSource::Adlx;
        // Has no fallback, so an ADLX write without a method is an error.
        write.method = text_field(object, "method", where);
        require(listed(kAdlxWriteMethods, write.method), where + ".method", "no ADLX write method: " + write.method);
    } else {
        require(!object.contains("method"), where, "\"method\" only with source \"adlx\"");
    }
    return write;
}

void parse_switches(const json& object, Scenario& scenario) {
    scenario.library_missing = bool_field(object, "library_missing", "scenario", false);
    scenario.no_adapters = bool_field(object, "no_adapters", "scenario", false);
    for (const std::string& name : text_list(object, "missing_functions", "scenario")) {
        require(is_export_name(name), "scenario.missing_functions", "unknown function " + name);
        scenario.missing_functions.insert(name);
    }
    if (object.contains("fail")) {
        require(object.at("fail").is_object(), "scenario.fail", "object expected");
        // Maps a function name to the result code it is made to answer with. The code may be any
        // 32-bit integer, unlike the ADLX codes, which have a fixed range.
        for (const auto& [name, code] : object.at("fail").items()) {
            require(is_export_name(name), "scenario.fail", "unknown function " + name);
            scenario.fail[name] = as_int(code, "scenario.fail." + name);
        }
    }
}

// Every ADLX result except ADLX_OK, which would force nothing.
constexpr int kLastAdlxResult = 17;

AdlxSwitches parse_adlx_switches(const json& object, const std::string& where) {
    check_keys(object, {"library_missing", "missing_functions", "fail"}, where);
    AdlxSwitches adlx;
    adlx.library_missing = bool_field(object, "library_missing", where, false);
    for (const std::string& name : text_list(object, "missing_functions", where)) {
        require(listed(kAdlxExportNames, name), where + ".missing_functions", "unknown function " + name);
        adlx.missing_functions.insert(name);
    }
    if (object.contains("fail")) {
        const std::string here = where + ".fail";
        require(object.at("fail").is_object(), here, "object expected");
        for (const auto& [name, code] : object.at("fail").items()) {
            // Methods of ADLX objects can be made to fail too, whereas missing_functions takes
            // export names only, since only exports are looked up by name.
            require(listed(kAdlxExportNames, name) || listed(kAdlxMethodNames, name), here, "unknown function " + name);
            const int result = as_int(code, here + "." + name);
            // 0 and 18 are both refused.
            require(result >= 1 && result <= kLastAdlxResult, here + "." + name, "ADLX result 1..17 expected");
            adlx.fail[name] = result;
        }
    }
    return adlx;
}

// ADLX finds a card again by its PNP string.
void check_unique_pnp(const std::vector<Card>& cards) {
    std::set<std::string> seen;
    for (const Card& card : cards) {
        // insert reports false in second when the string was already there. Only the cards' own
        // strings are compared, not those of their outputs.
        require(seen.insert(card.pnp).second, "scenario", "PNP string used twice: " + card.pnp);
    }
}

void check_unique_adapters(const std::vector<Card>& cards) {
    // One set covers all cards, because an ADL call names its target by adapter index alone: index
    // 4 on two different cards is an error just as it is twice on one card.
    std::set<int> seen;
    for (const Card& card : cards) {
        for (const Output& output : card.outputs) {
            require(seen.insert(output.adapter_index).second, "scenario",
                    "adapter index " + std::to_string(output.adapter_index) + " used twice");
        }
    }
}

Scenario parse_or_throw(const json& object) {
    check_keys(object, {"library_missing", "missing_functions", "fail", "no_adapters", "cards", "writes", "adlx"},
               "scenario");
    Scenario scenario;
    parse_switches(object, scenario);
    if (object.contains("adlx")) scenario.adlx = parse_adlx_switches(object.at("adlx"), "scenario.adlx");
    scenario.cards = parse_list<Card>(object, "cards", "scenario", parse_card);
    // The checks across cards need the complete list, so they follow the parsing of the single
    // cards.
    check_unique_adapters(scenario.cards);
    check_unique_pnp(scenario.cards);
    scenario.writes = parse_list<RecordedWrite>(object, "writes", "scenario", parse_write);
    return scenario;
}

json card_json(const Card& card) {
    // Starting from an explicit array keeps an empty list as [] in the file; a default-constructed
    // json would be written as null and refused on loading.
    json outputs = json::array();
    for (const Output& output : card.outputs) {
        json entry = {{"adapter_index", output.adapter_index}, {"display", output.display}};
        // Written only when set, so that a derived PNP string stays derived after a save and
        // reload.
        if (output.pnp) entry["pnp"] = *output.pnp;
        outputs.push_back(entry);
    }
    json limits = json::array();
    for (const Od8Limit& l : card.od8_limits) {
        limits.push_back({l.feature, l.min, l.max, l.default_value});
    }
    // The inverse of index_map. The explicit object makes an empty map {}, which index_map
    // accepts, rather than null.
    auto index_object = [](const std::map<int, int>& map) {
        json object = json::object();
        for (const auto& [index, value] : map) object[std::to_string(index)] = value;
        return object;
    };
    json adlx = {{"unavailable", card.adlx.unavailable}, {"read_offset", index_object(card.adlx.read_offset)}};
    if (card.adlx.pnp) adlx["pnp"] = *card.adlx.pnp;
    // at_factory is always written. Left out, it would be worked out anew from the values, and a
    // card holding default values but marked as changed would lose that mark.
    return {{"name", card.name},
            {"vendor_id", card.vendor_id},
            {"bus", card.bus},
            {"device", card.device},
            {"function", card.function},
            {"pnp", card.pnp},
            {"outputs", outputs},
            {"overdrive",
             {{"supported", card.overdrive.supported},
              {"enabled", card.overdrive.enabled},
              {"version", card.overdrive.version}}},
            {"od8_capabilities", card.od8_capabilities},
            {"od8_limits", limits},
            {"od8_current", card.od8_current},
            {"sensors", index_object(card.sensors)},
            {"round_to", index_object(card.round_to)},
            {"at_factory", card.at_factory},
            {"adlx", adlx}};
}

json write_json(const RecordedWrite& write) {
    json entries = json::array();
    for (const WrittenEntry& entry : write.entries) {
        json item = {{"index", entry.index}, {"value", entry.value}};
        if (entry.reset) item["reset"] = true;
        entries.push_back(item);
    }
    json object = {{"adapter_index", write.adapter_index}, {"result", write.result}, {"entries", entries}};
    // ADL writes carry neither key: parse_write takes a missing source as "adl" and refuses a
    // method without source "adlx".
    if (write.source == WriteSource::Adlx) {
        object["source"] = "adlx";
        object["method"] = write.method;
    }
    return object;
}

}  // namespace

Result<Scenario> parse_scenario(const json& object) {
    try {
        return parse_or_throw(object);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

json to_json(const Scenario& scenario) {
    json cards = json::array();
    for (const Card& card : scenario.cards) cards.push_back(card_json(card));
    json writes = json::array();
    for (const RecordedWrite& write : scenario.writes) writes.push_back(write_json(write));
    return {{"library_missing", scenario.library_missing},
            {"missing_functions", scenario.missing_functions},
            {"fail", scenario.fail},
            {"no_adapters", scenario.no_adapters},
            {"cards", cards},
            {"writes", writes},
            {"adlx",
             {{"library_missing", scenario.adlx.library_missing},
              {"missing_functions", scenario.adlx.missing_functions},
              {"fail", scenario.adlx.fail}}}};
}

namespace {

// Takes the time until count_file_time_in names another counter, so a process without a published
// counter can count as well.
std::atomic<std::uint64_t> g_own_file_time{0};
std::atomic<std::uint64_t>* g_file_time = &g_own_file_time;

// Adds the time from its making to its end to the file-time counter.
class FileTime {
public:
    FileTime() : start_(std::chrono::steady_clock::now()) {}
    // A copy would add the same span a second time.
    FileTime(const FileTime&) = delete;
    FileTime& operator=(const FileTime&) = delete;
    // Counting in the destructor includes the early returns of a failed load.
    ~FileTime() {
        const auto spent = std::chrono::steady_clock::now() - start_;
        g_file_time->fetch_add(static_cast<std::uint64_t>(std::chrono::nanoseconds(spent).count()));
    }

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

// Keeps only the address, so the counter must outlive the loads and saves that follow;
// publish_file_time leaves its view mapped for this reason. Time counted earlier is not carried
// over.
void count_file_time_in(std::atomic<std::uint64_t>& nanoseconds) {
    g_file_time = &nanoseconds;
}

Result<Scenario> load_scenario(const std::string& path) {
    const FileTime timed;
    const auto content = read_file(path);
    if (!content) return fail(path + ": " + content.error());
    // With exceptions off, broken JSON comes back as a discarded value, which the next line turns
    // into an error naming the file.
    const json object = json::parse(*content, nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded()) return fail(path + ": not valid JSON");
    return parse_scenario(object);
}

Status save_scenario(const std::string& path, const Scenario& scenario) {
    const FileTime timed;
    // The conversion to JSON text happens while the timer lives, so it counts as file time along
    // with the write.
    return write_file_atomic(path, to_json(scenario).dump(2) + "\n");
}

// An output's own string wins, then the first output takes the card's, and later ones get a suffix
// with their position in hex: output 1 ends in "&01", output 10 in "&0A". A position beyond the
// list throws.
std::string output_pnp(const Card& card, std::size_t output) {
    const Output& entry = card.outputs.at(output);
    if (entry.pnp) return *entry.pnp;
    if (output == 0) return card.pnp;
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "&%02X", static_cast<unsigned>(output % 256));
    return card.pnp + suffix;
}

void reset_card(Card& card) {
    // Either list may be the longer one. With three limits and two current values, two values are
    // reset; with more values than limits, the surplus keeps its contents.
    const std::size_t reach = std::min(card.od8_limits.size(), card.od8_current.size());
    for (std::size_t i = 0; i < reach; ++i) card.od8_current[i] = card.od8_limits[i].default_value;
    card.at_factory = true;
}

bool read_through_adlx(int od8_index) {
    switch (od8_index) {
        case od8::kGpuClockMax:
        case od8::kGpuClockMin:
        case od8::kVramClockMax:
        case od8::kPowerLimit:
        case od8::kFanMinSpeed:
        case od8::kFanAcousticLimit:
        case od8::kMemoryTiming:
        case od8::kZeroRpm:
        case od8::kVoltage:
        case od8::kTdcLimit: return true;
        // Treats everything from the first temperature to the last speed as part of the curve, so
        // it relies on these indices forming one block with nothing else in between.
        default: return od8_index >= od8::fan_temperature(0) && od8_index <= od8::fan_speed(od8::kFanCurvePoints - 1);
    }
}

// Only version 8 counts. The enabled flag plays no part here.
bool has_overdrive8(const Card& card) {
    return card.overdrive.supported && card.overdrive.version == 8;
}

// True only if the index has both an offered limit and a current value, so a caller may then index
// either list with it.
bool od8_offered(const Card& card, int index) {
    return has_overdrive8(card) && index >= 0 && limit_offered(card.od8_limits, index) &&
           static_cast<std::size_t>(index) < card.od8_current.size();
}

// Rounds to the nearest multiple of the step, then back inside the limits. With step 10, 107
// becomes 110 and -107 becomes -110, since half a step is added away from zero before the division
// cuts off. An index with a step must lie within od8_limits, as the access is unchecked.
int rounded(const Card& card, int index, int value) {
    const auto step = card.round_to.find(index);
    if (step == card.round_to.end()) return value;
    // long long keeps the sums from overflowing for values near the ends of int.
    const long long n = step->second;
    const long long half = value >= 0 ? n / 2 : -(n / 2);
    long long result = (value + half) / n * n;
    const Od8Limit& limit = card.od8_limits[static_cast<std::size_t>(index)];
    // With step 10 and limits 100 to 115, 115 first becomes 120 and then drops to 110. With limits
    // 112 to 115 no multiple fits: 120 drops to 110, rises to 120 again, and the value 115 is
    // returned unrounded.
    if (result > limit.max) result -= n;
    if (result < limit.min) result += n;
    return (result >= limit.min && result <= limit.max) ? static_cast<int>(result) : value;
}

// Counts from the first point up to the first incomplete one. A short od8_current can end the
// count before the offered limits do, and a card without Overdrive 8 has 0 points.
int fan_curve_points(const Card& card) {
    int points = 0;
    while (points < od8::kFanCurvePoints && od8_offered(card, od8::fan_temperature(points)) &&
           od8_offered(card, od8::fan_speed(points))) {
        ++points;
    }
    return points;
}

// The position completes the last key name: card 0 ends in 0000, card 2 in 0002.
std::string driver_path(std::size_t card_position) {
    return "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\"
           "{4d36e968-e325-11ce-bfc1-08002be10318}\\000" +
           std::to_string(card_position);
}

bool is_amd(const Card& card) {
    return card.vendor_id == 1002 || card.vendor_id == 4098;  // 0x1002 either way
}

void SimulationLock::lock() {
    // The lock within the process comes first because it also guards across_processes_, which all
    // threads of the process share.
    in_process_.lock();
    across_processes_.emplace("TaktwerkSimulierterTreiber", 10'000);
}

void SimulationLock::unlock() {
    // Released in reverse order: the member must be cleared while this thread still holds the
    // inner lock, or another thread could be filling it at the same moment.
    across_processes_.reset();
    in_process_.unlock();
}

SimulationLock& simulation_lock() {
    // Built on first use, which C++ guarantees to happen once even when several threads arrive
    // together.
    static SimulationLock lock;
    return lock;
}

}  // namespace tw::adl_sim
