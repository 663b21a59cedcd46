#include "energie/cpu_plan.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/settings_store.h"
#include "base/text.h"
#include "energie/power_plan.h"

namespace tw {
namespace {

// Keys in the settings store. They outlive the process, so renaming one loses track of an existing
// copy or of the plan to return to.
constexpr std::string_view kCopyKey = "CPU_KOPIE";
constexpr std::string_view kPreviousKey = "CPU_VORHER";
constexpr std::string_view kPreviousOverlayKey = "CPU_OVERLAY_VORHER";
constexpr std::string_view kAutostartKey = "CPU_AUTOSTART";

const std::string kCopyName(kCopyPlanName);

// A remembered plan is only used when it still has the shape of a GUID: an
// edited or emptied key must not send arbitrary text to powercfg.
std::optional<std::string> remembered_guid(const SettingsStore& store, std::string_view key) {
    auto value = store.get(key);
    if (!value || !is_guid(*value)) return std::nullopt;
    return value;
}

// The copy to write into: the remembered one while it exists, else a new
// duplicate of the active plan, named and remembered.
Result<std::string> copy_plan(const SystemTools& tools, SettingsStore& store, const std::string& active) {
    // A copy deleted in the meantime fails the existence check, and a new duplicate takes over its
    // key.
    if (auto copy = remembered_guid(store, kCopyKey); copy && scheme_exists(tools, *copy)) return *copy;
    const auto duplicated = run_powercfg(tools, {"/duplicatescheme", active});
    if (!duplicated) return fail(duplicated.error());
    const auto copy = find_guid(*duplicated);
    if (!copy) return fail("Kopie des Energieplans nicht lesbar");
    // Saved before the renaming, so that a failed rename does not leave an unremembered copy
    // behind and cause another duplicate on the next attempt.
    store.set(kCopyKey, *copy);
    if (auto saved = save_settings(store); !saved) return fail(saved.error());
    if (auto renamed = run_powercfg(tools, {"/changename", *copy, kCopyName, ""}); !renamed) {
        return fail(renamed.error());
    }
    return *copy;
}

// Writes the value for mains and for battery operation alike. The first failure ends it, so the
// mains value may already be changed when the battery value fails.
Status write_setting(const SystemTools& tools, const std::string& copy, const CpuSettingDef& def, std::uint32_t value) {
    for (const char* command : {"/setacvalueindex", "/setdcvalueindex"}) {
        const auto written = run_powercfg(
            tools, {command, copy, std::string(kProcessorSubgroup), std::string(def.guid), std::to_string(value)});
        if (!written) return fail(written.error());
    }
    return {};
}

// The overlay part of an apply; the returned text is the result's suffix.
Result<std::string> set_performance_mode(const SystemTools& tools, SettingsStore& store, std::uint32_t value) {
    if (value > kPerformanceModeMax) return fail("Leistungsmodus unbekannt");
    // Only the first mode change stores the overlay. On a later one the active overlay may already
    // be one set here, and storing it would lose the user's original.
    if (!store.get(kPreviousOverlayKey)) {
        if (const auto overlay = active_overlay(tools)) {
            store.set(kPreviousOverlayKey, *overlay);
            if (auto saved = save_settings(store); !saved) return fail(saved.error());
        }
    }
    const PerformanceMode& mode = kPerformanceModes[value];
    const auto set = run_powercfg(tools, {"/overlaysetactive", std::string(mode.overlay_guid)});
    // A refused overlay becomes part of the success text rather than an error, because the plan
    // itself is already active by now.
    if (!set) return " · Leistungsmodus " + std::string(mode.name) + " NICHT gesetzt: " + set.error();
    return " · Leistungsmodus " + std::string(mode.name);
}

// The index into kPerformanceModes is the profile's value for the mode, so the order of that table
// is part of the file format. An overlay outside the table yields nothing and is later shown as
// unreadable.
std::optional<std::uint32_t> performance_mode_of(std::string_view overlay) {
    for (std::size_t i = 0; i < kPerformanceModes.size(); ++i) {
        if (equals_ignoring_ascii_case(overlay, kPerformanceModes[i].overlay_guid)) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return std::nullopt;
}

// Restoring the overlay of before the first mode change; the suffix of the result.
Result<std::string> restore_overlay(const SystemTools& tools, SettingsStore& store) {
    const auto overlay = store.get(kPreviousOverlayKey);
    // Without a remembered overlay the mode was left alone, and the empty suffix adds nothing to
    // the result.
    if (!overlay) return std::string();
    const auto set = run_powercfg(tools, {"/overlaysetactive", *overlay});
    const std::string suffix =
        set ? " · Leistungsmodus zurückgesetzt" : " · Leistungsmodus nicht zurückgesetzt: " + set.error();
    store.remove(kPreviousOverlayKey);
    if (auto saved = save_settings(store); !saved) return fail(saved.error());
    return suffix;
}

}  // namespace

// Goes through the profile, not through the plan, so settings that the profile does not mention
// are not reported. Needs a readable profile and plan; an unreadable overlay only leaves the
// performance mode without a current value.
Result<std::vector<CpuSettingCheck>> compare_cpu_profile(const SystemTools& tools, bool hybrid) {
    const auto profile = read_cpu_profile();
    if (!profile) return fail(profile.error());
    const auto active = active_scheme(tools);
    if (!active) return fail(active.error());
    const auto values = read_processor_values(tools, *active);
    if (!values) return fail(values.error());
    std::optional<std::uint32_t> mode;
    if (const auto overlay = active_overlay(tools)) mode = performance_mode_of(*overlay);

    std::vector<CpuSettingCheck> checks;
    for (const auto& [alias, desired] : *profile) {
        if (!cpu_setting_visible(alias, hybrid)) continue;
        std::optional<std::uint32_t> current;
        if (alias == kPerformanceModeAlias) {
            current = mode;
        } else if (const CpuSettingDef* def = find_cpu_setting(alias)) {
            if (const auto found = values->find(std::string(def->guid)); found != values->end()) {
                current = found->second;
            }
        } else {
            // An alias that is neither the performance mode nor a known setting has nothing to be
            // compared with and is left out.
            continue;
        }
        // A missing value is passed on as 0 with found = false; check found before using current,
        // since 0 can also be a real value.
        checks.push_back(
            {current.has_value(), current.value_or(0), alias, std::string(cpu_setting_label(alias, hybrid)), desired});
    }
    return checks;
}

// Sorts the checks into equal, different and unreadable. With two equal settings and a third at 5
// where 10 is desired, the text starts with "1 Einstellung(en) anders:" and shows "5 → 10" after
// the alias; the equal ones are counted only when nothing differs.
std::string format_comparison(const std::vector<CpuSettingCheck>& checks) {
    std::vector<std::string> different;
    std::vector<std::string> unreadable;
    std::size_t equal = 0;
    for (const CpuSettingCheck& check : checks) {
        if (!check.found) {
            unreadable.push_back(check.alias);
        } else if (check.current != check.desired) {
            different.push_back(check.alias + " " + std::to_string(check.current) + " → " +
                                std::to_string(check.desired));
        } else {
            ++equal;
        }
    }
    std::string text = different.empty()
                           ? "CPU-Profil passt: " + std::to_string(equal) + " Einstellung(en) gleich"
                           : std::to_string(different.size()) + " Einstellung(en) anders: " + join(different, " · ");
    if (!unreadable.empty()) text += " · nicht lesbar: " + join(unreadable, ", ");
    return text;
}

// Settings the plan does not report are skipped, and only a result without a single setting is an
// error.
Result<CpuProfile> capture_active_plan(const SystemTools& tools) {
    const auto active = active_scheme(tools);
    if (!active) return fail(active.error());
    const auto values = read_processor_values(tools, *active);
    if (!values) return fail(values.error());
    CpuProfile profile;
    for (const CpuSettingDef& def : kCpuSettings) {
        const auto found = values->find(std::string(def.guid));
        if (found == values->end()) continue;
        // parse_cpu_profile rejects a file with a value above the maximum, so such a value is
        // refused here before it can be stored.
        if (found->second > def.max) {
            return fail(std::string(def.alias) + ": Windows meldet " + std::to_string(found->second) +
                        ", über dem Höchstwert " + std::to_string(def.max) + " – nicht gemerkt");
        }
        profile[std::string(def.alias)] = found->second;
    }
    if (profile.empty()) return fail("Keine Prozessor-Einstellungen im aktiven Plan lesbar");
    return profile;
}

Result<std::string> apply_cpu_profile(const SystemTools& tools, const CpuProfile& profile) {
    SettingsStore store = load_settings();
    const auto active = active_scheme(tools);
    if (!active) return fail(active.error());
    const auto copy = copy_plan(tools, store, *active);
    if (!copy) return fail(copy.error());
    // When the copy is already active, as on a second apply, the remembered plan must stay;
    // otherwise restoring would lead back to the copy instead of the user's plan.
    if (!equals_ignoring_ascii_case(*active, *copy)) {
        store.set(kPreviousKey, *active);
        if (auto saved = save_settings(store); !saved) return fail(saved.error());
    }

    std::optional<std::uint32_t> mode;
    std::size_t written = 0;
    for (const auto& [alias, value] : profile) {
        if (alias == kPerformanceModeAlias) {
            // The mode belongs to the overlay, not to the plan, so it is set aside until the copy
            // is active and is not included in the written count.
            mode = value;
            continue;
        }
        const CpuSettingDef* def = find_cpu_setting(alias);
        if (def == nullptr) return fail("Unbekannte Einstellung " + alias);
        if (auto set = write_setting(tools, *copy, *def, value); !set) return fail(set.error());
        ++written;
    }
    // Needed even when the copy is already the active plan, because Windows takes over changed
    // values only when the plan is activated again.
    if (auto activated = run_powercfg(tools, {"/setactive", *copy}); !activated) return fail(activated.error());

    std::string suffix;
    if (mode) {
        const auto mode_suffix = set_performance_mode(tools, store, *mode);
        if (!mode_suffix) return fail(mode_suffix.error());
        suffix = *mode_suffix;
    }
    return "Kopie „" + kCopyName + "“ (" + *copy + ") ist aktiv · " + std::to_string(written) +
           " Einstellung(en) gesetzt" + suffix;
}

// The plan comes first and the overlay second; if the plan cannot be activated, the remembered
// overlay stays stored for another attempt. The remembered plan is kept after a success as well,
// so restoring can be repeated.
std::string restore_previous_plan(const SystemTools& tools) {
    SettingsStore store = load_settings();
    const auto stored = store.get(kPreviousKey);
    if (!stored || stored->empty()) return "Nichts gemerkt – der Plan wurde noch nie gewechselt";
    const std::string& previous = *stored;
    if (!is_guid(previous) || !scheme_exists(tools, previous)) {
        return "Der gemerkte Plan " + previous + " existiert nicht mehr";
    }
    if (auto activated = run_powercfg(tools, {"/setactive", previous}); !activated) return activated.error();
    const auto suffix = restore_overlay(tools, store);
    if (!suffix) return suffix.error();
    return "Plan " + previous + " ist wieder aktiv (Kopie „" + kCopyName + "“ bleibt erhalten)" + *suffix;
}

Status set_cpu_autostart(bool on) {
    SettingsStore store = load_settings();
    if (on) {
        store.set(kAutostartKey, "1");
    } else {
        // Off means that the key is absent, not that it holds "0".
        store.remove(kAutostartKey);
    }
    return save_settings(store);
}

bool cpu_autostart() {
    return cpu_autostart_enabled(load_settings());
}

// A failing part puts its error text in its own line, so the remaining lines still appear.
std::string cpu_plan_status_text(const SystemTools& tools, bool hybrid) {
    const auto active = active_scheme(tools);
    std::string text = active ? "Energieplan aktiv: " + *active + " (wird nicht verändert)\n"
                              : "Energieplan: " + active.error() + "\n";
    const auto checks = compare_cpu_profile(tools, hybrid);
    text += "CPU-Profil (CPU.xml): " + (checks ? format_comparison(*checks) : checks.error()) + "\n";
    text += std::string("Beim Start automatisch laden: ") + (cpu_autostart() ? "an" : "aus") + "\n";
    return text + "Spannung/Leistungsgrenzen: braucht Treiber, nicht enthalten\n";
}

nlohmann::ordered_json cpu_plan_status_json(const SystemTools& tools, bool hybrid) {
    using nlohmann::ordered_json;
    const auto active = active_scheme(tools);
    const auto checks = compare_cpu_profile(tools, hybrid);
    const std::vector<CpuSettingCheck> none;
    ordered_json settings = ordered_json::array();
    bool any_different = false;
    for (const CpuSettingCheck& check : checks ? *checks : none) {
        const bool different = check.found && check.current != check.desired;
        any_different = any_different || different;
        settings.push_back({{"alias", check.alias},
                            {"label", check.label},
                            {"current", check.found ? ordered_json(check.current) : ordered_json(nullptr)},
                            {"desired", check.desired},
                            {"status", !check.found ? "unreadable"
                                       : different  ? "different"
                                                    : "equal"}});
    }
    return {{"power_plan",
             {{"active_guid", active ? ordered_json(*active) : ordered_json(nullptr)},
              {"error", active ? ordered_json(nullptr) : ordered_json(active.error())}}},
            {"cpu_profile",
             {{"error", checks ? ordered_json(nullptr) : ordered_json(checks.error())},
              {"matches", checks ? ordered_json(!any_different) : ordered_json(nullptr)},
              {"settings", std::move(settings)}}},
            {"cpu_profile_autostart", cpu_autostart()}};
}

std::optional<std::string> apply_cpu_profile_at_start(const SystemTools& tools) {
    if (!cpu_autostart()) return std::nullopt;
    const auto profile = read_cpu_profile();
    // A profile that cannot be read is turned into the same Result type, so both failures share
    // one log line.
    const auto applied = profile ? apply_cpu_profile(tools, *profile) : Result<std::string>(fail(profile.error()));
    const std::string line =
        applied ? "CPU-Profil beim Start: " + *applied : "CPU-Profil beim Start: FEHLER " + applied.error();
    append_to_log(line);
    return line;
}

}  // namespace tw
