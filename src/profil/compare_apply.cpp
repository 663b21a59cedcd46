/*
 * Compares an export with a card's present values and driver limits, then loads it if nothing
 * speaks against it. compare_profile does the judging without touching the driver, and both the
 * printed report and apply work from its rows and errors. A single error blocks the whole card, so
 * an export is not loaded in part on purpose. apply tries ADLX first and falls back to ADL with a
 * fresh comparison; apply_all runs it card by card, asks the guard beforehand and collects log
 * lines, text and entries.
 */
#include "profil/compare_apply.h"

#include <cstdlib>

#include "adl/adlx_library.h"
#include "base/log.h"
#include "base/settings_store.h"
#include "base/text.h"
#include "profil/adlx_apply.h"
#include "profil/assignment.h"
#include "profil/profile_guard.h"

namespace tw {
namespace {

// STATE ids of the lower and upper GPU clock within the kGpuClock feature, read for the check in
// compare_profile that the two do not cross.
constexpr int kGpuClockMinState = 3;
constexpr int kGpuClockMaxState = 4;

std::string value_with_unit(std::string_view label, std::int32_t value, std::string_view unit) {
    return std::string(label) + " = " + std::to_string(value) + " " + std::string(unit);
}

// With 2400 MHz wanted, 2399 and 2401 count as equal and 2398 does not; other units must match
// exactly. The difference is taken in 64 bits because two 32-bit values can lie further apart than
// 32 bits hold.
bool counts_as_equal(const TuningSetting& setting, std::int32_t current, std::int32_t wanted) {
    // The driver keeps clocks on its own grid; one MHz off is the same clock.
    const std::int64_t difference = std::int64_t{current} - wanted;
    return setting.unit == "MHz" ? std::llabs(difference) <= 1 : difference == 0;
}

// Judges one value. Problems that must stop the load go into the shared `errors`, the rest shows
// in the row's status alone. `settable` is set in the last branch, so a settable row has known
// limits and lies within them.
ComparisonRow compare_row(const TuningSetting& setting, const ProfileValue& wanted, const CardTuning& tuning,
                          std::vector<std::string>& errors) {
    ComparisonRow row;
    row.label = std::string(setting.long_label);
    row.unit = std::string(setting.unit);
    row.od8_index = static_cast<unsigned>(setting.od8_index);
    row.profile_value = wanted.value;
    if (tuning.limits.supported(setting.od8_index)) {
        const TuningLimit& limit = *tuning.limits.at(setting.od8_index);
        row.limits_known = true;
        row.feature = limit.feature;
        row.min = limit.min;
        row.max = limit.max;
        row.default_value = limit.default_value;
    }
    // The current value is looked up apart from the limits, so a row can show one without the
    // other.
    if (const auto current = tuning.values.at(setting.od8_index)) {
        row.current_known = true;
        row.current = *current;
    }
    // Tested first on purpose of order: a value whose feature is switched off in the file is
    // neither written nor reported, even if it is unsupported or out of range.
    if (setting.obeys_enabled && !wanted.feature_enabled) {
        row.status = RowStatus::Disabled;
    } else if (!row.limits_known) {
        row.status = RowStatus::Unsupported;
        // 0 and -1 mean "off" or "unset" in exports; asking for nothing is fine.
        if (wanted.value != 0 && wanted.value != -1) {
            errors.push_back(value_with_unit(row.label, wanted.value, row.unit) +
                             ": diese Karte/dieser Treiber unterstützt den Wert nicht");
        }
    } else if (wanted.value < row.min || wanted.value > row.max) {
        row.status = RowStatus::OutOfRange;
        // Both limits are themselves allowed: with 0–15, 15 passes and 16 lands here.
        errors.push_back(value_with_unit(row.label, wanted.value, row.unit) + " liegt außerhalb der Treiber-Grenze " +
                         std::to_string(row.min) + "–" + std::to_string(row.max));
    } else {
        row.settable = true;
        // An unknown current value counts as different, since equality cannot be shown; the row
        // stays settable.
        row.status = row.current_known && counts_as_equal(setting, row.current, wanted.value) ? RowStatus::Equal
                                                                                              : RowStatus::Different;
    }
    return row;
}

std::string nicht_gesetzt(const ProfileComparison& comparison) {
    return "nicht gesetzt – " + join(comparison.errors, "; ");
}

// Takes settable rows that already match as well, so the whole profile is written and not just the
// differences.
std::vector<Od8Write> settable_writes(const ProfileComparison& comparison) {
    std::vector<Od8Write> writes;
    for (const ComparisonRow& row : comparison.rows) {
        if (row.settable) writes.emplace_back(static_cast<int>(row.od8_index), row.profile_value);
    }
    return writes;
}

ApplyReport failed(std::string text) {
    return {false, std::move(text)};
}

}  // namespace

std::string_view status_text(RowStatus status) {
    switch (status) {
        case RowStatus::Equal: return "gleich";
        case RowStatus::Different: return "ANDERS";
        case RowStatus::OutOfRange: return "AUSSERHALB – wird nicht gesetzt";
        case RowStatus::Unsupported: return "nicht unterstützt";
        case RowStatus::Disabled: return "aus (in Datei nicht aktiv)";
    }
    // Reached when the value is none of the enumerators. The switch has no default, which lets
    // compilers warn when a new status is not handled.
    return "?";
}

// Gathers all findings instead of stopping at the first: even with a wrong device id the rows are
// still filled, so the report can show the full table. Callers must check `errors` before writing.
ProfileComparison compare_profile(const AdrenalinProfile& profile, const CardTuning& tuning, const GpuCard& card,
                                  const std::string& profile_file) {
    ProfileComparison comparison;
    comparison.profile_file = profile_file;
    if (!equals_ignoring_ascii_case(profile.dev_id, card.dev)) {
        comparison.errors.push_back("Profil ist für eine andere Karte (Datei DevID " + profile.dev_id + ", Karte " +
                                    card.dev + ")");
    } else if (!profile.rev_id.empty() && !equals_ignoring_ascii_case(profile.rev_id, card.rev)) {
        // A differing revision is a hint and does not block loading. An export without a revision
        // gives no hint.
        comparison.hints.push_back("RevID weicht ab (Datei " + profile.rev_id + ", Karte " + card.rev + ")");
    }
    for (const TuningSetting& setting : profile_settings()) {
        const auto wanted = find_value(profile, setting.feature_id, setting.state_id);
        // A value the export does not contain gets no row, and so is left as it is on the card.
        if (!wanted) continue;
        comparison.rows.push_back(compare_row(setting, *wanted, tuning, comparison.errors));
    }
    const auto clock_min = find_value(profile, profile_feature::kGpuClock, kGpuClockMinState);
    const auto clock_max = find_value(profile, profile_feature::kGpuClock, kGpuClockMaxState);
    // Each clock may lie within its own limits and the pair still be impossible, such as min 2500
    // with max 2400; the row checks cannot see that.
    if (clock_min && clock_max && clock_min->value > clock_max->value) {
        comparison.errors.push_back("GPU-Takt min " + std::to_string(clock_min->value) + " liegt über max " +
                                    std::to_string(clock_max->value));
    }
    const bool any_settable = std::any_of(comparison.rows.begin(), comparison.rows.end(),
                                          [](const ComparisonRow& row) { return row.settable; });
    // Makes an export with nothing to write an error, unless other errors already explain it.
    // Without errors there is therefore at least one settable row, which apply relies on.
    if (!any_settable && comparison.errors.empty()) {
        comparison.errors.push_back("Im Profil steht kein setzbarer Wert");
    }
    return comparison;
}

namespace {

// Against the card's values as they are now.
Result<ProfileComparison> compare_now(const AdlLibrary& adl, const GpuCard& card, const AdrenalinProfile& profile,
                                      const std::string& profile_file) {
    // Read anew on each call, because apply compares a second time after a failed ADLX attempt.
    auto tuning = read_tuning(adl, card);
    if (!tuning) return fail(tuning.error());
    return compare_profile(profile, *tuning, card, profile_file);
}

}  // namespace

Result<ProfileComparison> compare(const AdlLibrary& adl, const GpuCard& card, const std::string& profile_file) {
    auto profile = read_profile(profile_path(profile_file));
    if (!profile) return fail(profile.error());
    return compare_now(adl, card, *profile, profile_file);
}

Result<ProfileComparison> compare_card(const AdlLibrary& adl, const GpuCard& card,
                                       const std::vector<GpuCard>& all_cards) {
    const auto file = profile_of_card(card, all_cards, load_settings());
    if (!file) return fail("Kein Profil zugeordnet");
    return compare(adl, card, *file);
}

// Stops before any write if the file, the card's values or the comparison fail. After that a
// failure no longer means the card is unchanged: values may have been written before the step that
// failed.
ApplyReport apply(const AdlLibrary& adl, const GpuCard& card, const std::string& profile_file) {
    const auto profile = read_profile(profile_path(profile_file));
    if (!profile) return failed(profile.error());
    auto comparison = compare_now(adl, card, *profile, profile_file);
    if (!comparison) return failed(comparison.error());
    if (!comparison->errors.empty()) return failed(nicht_gesetzt(*comparison));

    // The newer interface is what Adrenalin itself uses; the classic one is
    // the fallback.
    if (const std::shared_ptr<const AdlxLibrary> adlx = cached_adlx()) {
        // `adlx` shares ownership of the library, so it stays loaded during the call. Without one,
        // the block is skipped and ADL does the work.
        const Result<std::string> loaded = apply_through_adlx(*adlx, card, *profile, profile_file);
        if (loaded) return {true, *loaded};
        // The reason goes to the log because the final report speaks of the ADL attempt alone.
        append_to_log("ADLX-Laden fehlgeschlagen (" + loaded.error() + "), Rückfall ADL");
        comparison = compare_now(adl, card, *profile, profile_file);  // the attempt may have changed values
        if (!comparison) return failed(comparison.error());
        if (!comparison->errors.empty()) return failed(profile_file + ": " + nicht_gesetzt(*comparison));
    }

    const std::vector<Od8Write> writes = settable_writes(*comparison);
    if (auto written = write_tuning(adl, card, writes); !written) return failed(written.error());

    // A successful write does not prove which values the driver kept, so they are read again. If
    // that fails, the load is reported as failed although the write went through.
    const auto read_back = read_tuning(adl, card);
    if (!read_back) return failed(read_back.error());
    std::vector<std::string> notes;
    for (const ComparisonRow& row : comparison->rows) {
        if (!row.settable) continue;
        const auto now = read_back->values.at(static_cast<int>(row.od8_index));
        // Compared exactly, without the 1 MHz tolerance: 2401 written and 2400 read gives the note
        // "2401→2400". A value that cannot be read gives no note.
        if (now && *now != row.profile_value) {
            notes.push_back(row.label + " " + std::to_string(row.profile_value) + "→" + std::to_string(*now));
        }
    }
    // Rounding by the driver still counts as success; the notes take the place of the number of
    // values.
    if (!notes.empty()) return {true, profile_file + " geladen, Treiber rundet: " + join(notes, ", ")};
    return {true, profile_file + " geladen (" + std::to_string(writes.size()) + " Werte)"};
}

ApplyReport apply_card(const AdlLibrary& adl, const GpuCard& card, const std::vector<GpuCard>& all_cards) {
    const auto file = profile_of_card(card, all_cards, load_settings());
    if (!file) return failed("Kein Profil zugeordnet");
    return apply(adl, card, *file);
}

std::string outcome_text(const ApplyReport& report) {
    return (report.ok ? "OK – " : "FEHLER – ") + report.text;
}

// Cards are handled one after another, and a failure on one does not keep the next from being
// loaded. Each card adds exactly one entry, so entries[i] belongs to cards[i].
ApplyAllResult apply_all(int wait_seconds, const DriverWaiting& driver, ProfileGuard& guard, Loading loading) {
    ApplyAllResult result;
    auto opened = open_and_list_cards(wait_seconds, driver);
    if (!opened) {
        append_to_log("FEHLER: " + opened.error());
        result.text = "FEHLER: " + opened.error();
        return result;
    }
    const auto& [adl, cards] = *opened;
    // Holds until a card fails or is held back. A card without a profile does not change it, so a
    // run that finds nothing to load also ends with true.
    result.all_ok = true;
    bool any_profile = false;
    const SettingsStore store = load_settings();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const GpuCard& card = cards[i];
        const auto file = profile_of_card(card, cards, store);
        if (!file) {
            result.entries.push_back({ApplyEntryKind::NoProfile, "Kein Profil zugeordnet"});
            continue;
        }
        any_profile = true;
        const std::string head = card_label(card, static_cast<int>(i + 1)) + " (SUBSYS " + card.subsys + "): ";
        // The guard can hold back automatic loading; any other kind of loading skips the question
        // and goes ahead.
        const auto held = loading == Loading::Automatic ? guard.held_back(card, *file) : std::nullopt;
        // A held card is given a failed report without calling apply, so nothing is written to it,
        // yet it clears all_ok like a real failure.
        const ApplyReport report = held ? failed(*held) : apply(adl, card, *file);
        const std::string line = head + (held ? "nicht geladen – " + *held : outcome_text(report));
        append_to_log(line);
        result.text += line + "\r\n";
        result.entries.push_back({report.ok ? ApplyEntryKind::Loaded : ApplyEntryKind::Failed, line});
        if (!report.ok) result.all_ok = false;
        // The comparison is made after loading, so the guard receives the card's values as they
        // are now and not those from before.
        if (report.ok) {
            // The note is the user's to read, not the log's.
            if (const auto note = guard.loaded(card, *file, compare(adl, card, *file))) {
                result.text += "    " + *note + "\r\n";
            }
        }
    }
    // The text is still empty here, since each card with a profile would have added a line.
    if (!any_profile) {
        result.text = "Keiner Karte ist ein Profil zugeordnet – nichts geladen.";
        append_to_log(result.text);
    }
    return result;
}

std::string comparison_report(const ProfileComparison& comparison) {
    // Fixed column widths keep the heading and the rows aligned; the result comes last and is not
    // padded.
    const auto line = [](std::string_view label, std::string_view profile, std::string_view current,
                         std::string_view limits, std::string_view result) {
        return "    " + pad_right(label, 22) + " " + pad_left(profile, 7) + " " + pad_left(current, 7) + "  " +
               pad_right(limits, 13) + " " + std::string(result) + "\r\n";
    };
    std::string report = line("Wert", "Profil", "jetzt", "Grenze", "Ergebnis");
    std::size_t different = 0;
    for (const ComparisonRow& row : comparison.rows) {
        const std::string current = row.current_known ? std::to_string(row.current) : "?";
        const std::string limits = row.limits_known ? std::to_string(row.min) + "–" + std::to_string(row.max) : "–";
        // The unit follows the status for differing rows alone, giving "ANDERS MHz" but plain
        // "gleich".
        const std::string unit = row.status == RowStatus::Different ? row.unit : "";
        report += line(row.label, std::to_string(row.profile_value), current, limits,
                       std::string(status_text(row.status)) + " " + unit);
        if (row.settable && row.status == RowStatus::Different) ++different;
    }
    for (const std::string& hint : comparison.hints) report += "    Hinweis: " + hint + "\r\n";
    for (const std::string& error : comparison.errors) report += "    FEHLER: " + error + "\r\n";
    // Matches apply, which refuses the card as soon as there is one error, however many rows could
    // be set.
    if (!comparison.errors.empty()) {
        report += "    → Diese Karte würde NICHT gesetzt (siehe Fehler).\r\n";
    } else {
        report += "    → " + std::to_string(different) + " Wert(e) anders, alle innerhalb der Treiber-Grenzen.\r\n";
    }
    return report;
}

}  // namespace tw
