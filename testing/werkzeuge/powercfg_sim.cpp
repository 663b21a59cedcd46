// powercfg as Windows 11 answers, German or English, for the calls the
// program makes. Errors go to standard output, as with the real tool.
#include <charconv>
#include <cstdio>

#include "base/text.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::werkzeug_sim {
namespace {

using nlohmann::json;

constexpr std::string_view kProcessorSubgroup = "54533251-82be-4824-96c1-47b60b740d00";

struct KnownSetting {
    // Must be lower case, because known_setting compares exactly.
    std::string_view guid;
    std::string_view alias;
    std::string_view name_en;
    std::string_view name_de;
};

// What Windows calls the processor settings; the German names hold a byte of
// the console code page (0x94 = "ö" in CP850), as real output does.
constexpr KnownSetting kKnownSettings[] = {
    {"be337238-0d82-4146-a960-4f3749d470c7", "PERFBOOSTMODE", "Processor performance boost mode",
     "Modus f\x81r Prozessorleistungssteigerung"},
    {"893dee8e-2bef-41e0-89c6-b55d0929964c", "PROCTHROTTLEMIN", "Minimum processor state",
     "Minimaler Leistungszustand des Prozessors"},
    {"893dee8e-2bef-41e0-89c6-b55d0929964d", "PROCTHROTTLEMIN1",
     "Minimum processor state for Processor Power Efficiency Class 1",
     "Minimaler Leistungszustand des Prozessors f\x81r Effizienzklasse 1"},
    {"bc5038f7-23e0-4960-96da-33abaf5935ec", "PROCTHROTTLEMAX", "Maximum processor state",
     "Maximaler Leistungszustand des Prozessors"},
    {"bc5038f7-23e0-4960-96da-33abaf5935ed", "PROCTHROTTLEMAX1",
     "Maximum processor state for Processor Power Efficiency Class 1",
     "Maximaler Leistungszustand des Prozessors f\x81r Effizienzklasse 1"},
    {"36687f9e-e3a5-4dbf-b1dc-15eb381c6863", "PERFEPP", "Processor energy performance preference policy",
     "Richtlinie f\x81r Energieleistungsvorgabe"},
    {"36687f9e-e3a5-4dbf-b1dc-15eb381c6864", "PERFEPP1",
     "Processor energy performance preference policy for Processor Power Efficiency Class 1",
     "Richtlinie f\x81r Energieleistungsvorgabe, Klasse 1"},
    {"0cc5b647-c1df-4637-891a-dec35c318583", "CPMINCORES", "Processor performance core parking min cores",
     "Mindestanzahl Kerne beim Parken"},
    {"0cc5b647-c1df-4637-891a-dec35c318584", "CPMINCORES1",
     "Processor performance core parking min cores for Processor Power Efficiency Class 1",
     "Mindestanzahl Kerne beim Parken, Klasse 1"},
    {"93b8b6dc-0698-4d1c-9ee4-0644e900c85d", "SCHEDPOLICY", "Heterogeneous thread scheduling policy",
     "Richtlinie f\x81r heterogene Threadplanung"},
};

// Null means the setting has no known name; setting_block then prints empty parentheses and no
// alias line. The exact comparison works for settings written by set_value, which lower-cases
// their GUIDs.
const KnownSetting* known_setting(std::string_view guid) {
    for (const KnownSetting& setting : kKnownSettings) {
        if (setting.guid == guid) return &setting;
    }
    return nullptr;
}

// Answers one command line against the state. The methods change the caller's JSON in place and do
// not save it; run_powercfg does that afterwards.
class Powercfg {
public:
    // Any language but "en", including a missing one, answers in German.
    explicit Powercfg(json& state) : state_(state), german_(state.value("language", "de") != "en") {}

    ToolRun run(const std::vector<std::string>& args) {
        if (args.empty()) return invalid();
        const std::string command = ascii_lower(args[0]);
        // Checked before the command is dispatched, so a forced failure changes no scheme. Keys in
        // "fail" must be lower case with the slash, such as "/setactive", and their text is
        // printed with exit code 1.
        if (const auto failing = state_.value("fail", json::object()); failing.contains(command)) {
            return {1, failing[command].get<std::string>() + "\r\n", ""};
        }
        if (command == "/getactivescheme") return scheme_line(state_.value("active", ""));
        if (command == "/list") return list();
        if (command == "/duplicatescheme" && args.size() >= 2) return duplicate(args[1]);
        if (command == "/changename" && args.size() >= 3) return change_name(args[1], args[2]);
        if (command == "/qh" && args.size() >= 3) return query(args[1], args[2]);
        // Five arguments are the command, scheme, subgroup, setting and value. Any other count
        // falls through to the invalid-parameters answer at the end.
        if ((command == "/setacvalueindex" || command == "/setdcvalueindex") && args.size() == 5) {
            return set_value(command == "/setacvalueindex" ? "ac" : "dc", args);
        }
        if (command == "/setactive" && args.size() == 2) return set_active(args[1]);
        if (command == "/getactiveoverlayscheme") return overlay();
        if (command == "/overlaysetactive" && args.size() == 2) return set_overlay(args[1]);
        return invalid();
    }

private:
    ToolRun invalid() const {
        return {1,
                german_ ? "Ungültige Parameter – \"/?\" zeigt die Hilfe an.\r\n"
                        : "Invalid Parameters -- try \"/?\" for help\r\n",
                ""};
    }

    // The pointer leads into the state's array, so changes through it are kept, but it is valid
    // only until a scheme is added. Null means no scheme has this GUID; letter case does not
    // matter.
    json* scheme(std::string_view guid) {
        for (json& entry : state_["schemes"]) {
            if (equals_ignoring_ascii_case(entry.value("guid", ""), guid)) return &entry;
        }
        return nullptr;
    }

    std::string scheme_text(const json& entry) const {
        return std::string(german_ ? "Energieschema-GUID: " : "Power Scheme GUID: ") + entry.value("guid", "") + "  (" +
               entry.value("name", "") + ")";
    }

    // Also used for the active scheme: an active GUID that names no listed scheme gives the
    // invalid-parameters answer.
    ToolRun scheme_line(std::string_view guid) {
        const json* entry = scheme(guid);
        if (entry == nullptr) return invalid();
        return {0, scheme_text(*entry) + "\r\n", ""};
    }

    ToolRun list() {
        std::string out =
            german_ ? "\r\nVorhandene Energieschemas (* Aktiv)\r\n" : "\r\nExisting Power Schemes (* Active)\r\n";
        out += "-----------------------------------\r\n";
        for (const json& entry : state_["schemes"]) {
            const bool active = equals_ignoring_ascii_case(entry.value("guid", ""), state_.value("active", ""));
            out += scheme_text(entry) + (active ? " *" : "") + "\r\n";
        }
        return {0, out, ""};
    }

    ToolRun duplicate(const std::string& guid) {
        const json* source = scheme(guid);
        if (source == nullptr) return invalid();
        // The counter lives in the state file, so copies made by separate runs of the tool still
        // get different GUIDs.
        const int number = state_.value("next_copy", 1);
        state_["next_copy"] = number + 1;
        char copy_guid[40];
        // Twelve zero-padded digits fill the last GUID group: number 1 ends in 000000000001. The
        // 36 characters and the terminator fit the 40 bytes.
        std::snprintf(copy_guid, sizeof copy_guid, "c0b1e5a0-0000-4000-8000-%012d", number);
        // Copied by value before the append, since growing the array can move the entries and
        // leave source dangling. The copy keeps the name and the setting values until they are
        // changed, and does not become active.
        json copy = *source;
        copy["guid"] = copy_guid;
        state_["schemes"].push_back(copy);
        return {0, scheme_text(copy) + "\r\n", ""};
    }

    ToolRun change_name(const std::string& guid, const std::string& name) {
        json* entry = scheme(guid);
        if (entry == nullptr) return invalid();
        (*entry)["name"] = name;
        return {0, "", ""};
    }

    // One setting as the query prints it, with both indexes in hex. The range 0 to 0x64 and the
    // unit are the same for each setting, whatever it is.
    std::string setting_block(const std::string& guid, const json& values) const {
        const KnownSetting* known = known_setting(guid);
        const std::string name(known ? (german_ ? known->name_de : known->name_en) : "");
        std::string out = std::string(german_ ? "    Energieeinstellungs-GUID: " : "    Power Setting GUID: ") + guid +
                          "  (" + name + ")\r\n";
        if (known)
            out +=
                std::string(german_ ? "      GUID-Alias: " : "      GUID Alias: ") + std::string(known->alias) + "\r\n";
        out += german_ ? "      Minimaler m\x94glicher Wert: 0x00000000\r\n      Maximaler "
                         "m\x94glicher Wert: 0x00000064\r\n"
                         "      Einheiten m\x94glicher Einstellungen: %\r\n"
                       : "      Minimum Possible Setting: 0x00000000\r\n      Maximum Possible "
                         "Setting: 0x00000064\r\n"
                         "      Possible Settings increment: 0x00000001\r\n      Possible Settings "
                         "units: %\r\n";
        char line[96];
        // The 0u default makes value() yield the unsigned type that %08x expects. A stored 100
        // prints as 0x00000064, and a missing index prints as zero.
        std::snprintf(line, sizeof line,
                      german_ ? "    Aktueller Wechselstromeinstellungsindex: 0x%08x\r\n"
                              : "    Current AC Power Setting Index: 0x%08x\r\n",
                      values.value("ac", 0u));
        out += line;
        std::snprintf(line, sizeof line,
                      german_ ? "    Aktueller Gleichstromeinstellungsindex: 0x%08x\r\n"
                              : "    Current DC Power Setting Index: 0x%08x\r\n",
                      values.value("dc", 0u));
        return out + line;
    }

    ToolRun query(const std::string& guid, const std::string& subgroup) {
        const json* entry = scheme(guid);
        // The processor subgroup is the only one simulated; asking for another is answered like an
        // unknown scheme.
        if (entry == nullptr || !equals_ignoring_ascii_case(subgroup, kProcessorSubgroup)) return invalid();
        std::string out = scheme_text(*entry) + "\r\n";
        out += german_ ? "  Untergruppen-GUID: " : "  Subgroup GUID: ";
        out += std::string(kProcessorSubgroup) +
               (german_ ? "  (Prozessorenergieverwaltung)\r\n    GUID-Alias: SUB_PROCESSOR\r\n"
                        : "  (Processor power management)\r\n    GUID Alias: SUB_PROCESSOR\r\n");
        // Needs a name of its own: items() only refers to the JSON, so a temporary inside the loop
        // header could be gone before the first pass. A scheme without values gives just the two
        // headings.
        const json values_of_scheme = entry->value("values", json::object());
        // Only settings stored in the scheme are listed, in the sorted key order of the JSON
        // object rather than the order they were set.
        for (const auto& [setting, values] : values_of_scheme.items()) {
            out += setting_block(setting, values);
        }
        return {0, out, ""};
    }

    // Stores one index, creating the setting's entry if needed; "ac" and "dc" are kept side by
    // side, so setting one leaves the other. The setting GUID is lower-cased as key, so different
    // spellings share one entry.
    ToolRun set_value(const char* kind, const std::vector<std::string>& args) {
        json* entry = scheme(args[1]);
        unsigned value = 0;
        const std::string& text = args[4];
        // Reads decimal only. "100" is consumed whole, while "0x64" stops after the 0 and fails
        // the end check below; a minus sign or an overflow gives an error.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Everything is checked before the write, so a refused call leaves the scheme unchanged.
        if (entry == nullptr || !equals_ignoring_ascii_case(args[2], kProcessorSubgroup) || error != std::errc() ||
            end != text.data() + text.size()) {
            return invalid();
        }
        (*entry)["values"][ascii_lower(args[3])][kind] = value;
        return {0, "", ""};
    }

    ToolRun set_active(const std::string& guid) {
        const json* entry = scheme(guid);
        if (entry == nullptr) return invalid();
        // Takes the GUID as the scheme list spells it, not as the caller typed it.
        state_["active"] = (*entry)["guid"];
        return {0, "", ""};
    }

    ToolRun overlay() {
        // Without an "overlay" entry the command answers as if unknown; setting an overlay creates
        // the entry.
        if (!state_.contains("overlay")) return invalid();
        // The German literal is split after \x9a because a hex escape takes in each hex digit that
        // follows, and the "b" would become part of it.
        return {0,
                std::string(german_ ? "Aktives \x9a"
                                      "berlagerungsschema: "
                                    : "Active overlay scheme: ") +
                    state_["overlay"].get<std::string>() + "\r\n",
                ""};
    }

    // The GUID is not looked up among the schemes, so any text is accepted.
    ToolRun set_overlay(const std::string& guid) {
        state_["overlay"] = ascii_lower(guid);
        return {0, "", ""};
    }

    // Refers to the caller's state, which must outlive this object.
    json& state_;
    bool german_;
};

}  // namespace

ToolRun run_powercfg(const std::string& state_file, const std::vector<std::string>& args) {
    auto state = read_state(state_file);
    if (!state) return {1, "", "powercfg-Attrappe: " + state.error() + "\r\n"};
    (*state)["calls"].push_back(args);
    // The call is already in the log here, so refused and forced failures are recorded too. The
    // run changes the state in place, and the save below must come after it to keep both.
    const ToolRun result = Powercfg(*state).run(args);
    // A change that could not be saved must not look successful, so the tool's answer is replaced
    // by an error.
    if (auto saved = write_state(state_file, *state); !saved) {
        return {1, "", "powercfg-Attrappe: " + saved.error() + "\r\n"};
    }
    return result;
}

}  // namespace tw::werkzeug_sim
