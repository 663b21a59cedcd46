/*
 * Carries edited tuning values to the card and then into the profile file, keeping a backup of the
 * file. EditorValues is one flat array: five leading values, then a temperature and a speed for
 * each fan point. editable_value, flatten_werte, werte_with and read_or all rely on that layout
 * and have to change together. write_profile_edit runs the steps in order: read the profile, back
 * it up, write the card, read it back, save what the card kept. If the card write fails,
 * after_failed_write tries to restore the earlier values and the profile stays untouched.
 */
#include "profil/profile_edit.h"

#include <algorithm>
#include <vector>

#include "adl/adlx_tuning.h"
#include "adl/tuning.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "profil/adlx_apply.h"
#include "profil/adrenalin_profile.h"
#include "profil/profile_write_back.h"

namespace tw {
namespace {

// Only a complete read tells what the card holds.
std::optional<EditorValues> card_holds(EditorCard& card) {
    const auto read = card.read();
    if (!read) return std::nullopt;
    // A curve with another number of fan points gives nothing, so it counts as unknown just like a
    // failed read.
    return flatten_werte(*read);
}

std::string unit_suffix(std::string_view unit) {
    return unit == "%" ? "%" : " " + std::string(unit);
}

void delete_backup(const std::string& path) {
    (void)remove_file(path);
}

// The last argument is filled only when the card is known to hold something other than the values
// before the edit.
ProfileEditResult failed(std::string text, std::optional<EditorValues> holds = std::nullopt) {
    return {false, std::move(text), holds};
}

// The write stopped part-way: put the card back where it was when possible,
// and say what it holds.
ProfileEditResult after_failed_write(EditorCard& card, const Werte& base, const EditorValues& before,
                                     const std::string& backup, const std::string& error) {
    // An unknown state never equals the earlier values, so it goes on to the restore attempt
    // below.
    std::optional<EditorValues> holds = card_holds(card);
    if (holds == before) {
        // The profile file has not been written at this stage, so the backup is merely a second
        // copy of it.
        delete_backup(backup);
        return failed(error + " (Karte unverändert)");
    }
    // Even a refused restore may have put part of it back: read again.
    (void)card.write(werte_with(base, before));
    holds = card_holds(card);
    if (holds == before) {
        delete_backup(backup);
        return failed(error + " – vorherige Werte wiederhergestellt");
    }
    // From here on the card is not confirmed to be back at its earlier values, so the backup is
    // kept and named in the message.
    const std::string kept = " (Sicherung " + file_name(backup) + " bleibt)";
    if (!holds) return failed(error + " – Werte der Karte unbekannt" + kept);
    std::vector<std::string> differing;
    for (std::size_t i = 0; i < kEditableValues; ++i) {
        if ((*holds)[i] == before[i]) continue;
        const EditableValue value = editable_value(i);
        differing.push_back(value.label + " " + std::to_string((*holds)[i]) + unit_suffix(value.unit));
    }
    return failed(error + " – Karte hält jetzt: " + join(differing, ", ") + kept, holds);
}

// A free name: a second edit in the same second must not overwrite the
// first backup.
Result<std::string> free_backup_path(const std::string& folder, std::string_view file, const LocalTime& now) {
    const std::string name = backup_name(file, now);
    std::string path = join_path(folder, name);
    // Each round tests the path made by the previous one: first the plain name, then "-2" up to
    // "-99". Only when all of these exist does it give up.
    for (int n = 2; file_exists(path); ++n) {
        if (n > 99) return fail("Sicherung " + name + " gibt es schon");
        // Cutting four characters relies on backup_name ending every name in ".xml".
        path = join_path(folder, name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".xml");
    }
    return path;
}

}  // namespace

EditableValue editable_value(std::size_t index) {
    constexpr int kFirstFanIndex = 19;  // OD8 index of fan point 1's temperature
    constexpr int kLeadingValues[kFirstFanValue] = {od8::kGpuClockMin, od8::kGpuClockMax, od8::kVramClockMax,
                                                    od8::kVoltageMax, od8::kPowerLimit};
    constexpr std::string_view kLeadingLabels[kFirstFanValue] = {"GPU-Takt min", "GPU-Takt max", "VRAM-Takt max",
                                                                 "Spannung max", "Leistungsgrenze"};
    // Negative for the leading values and used only from the first fan value on. Index 8 gives 3,
    // so OD8 index 22, labelled "Lüfter P2 Drehzahl".
    const int fan = static_cast<int>(index) - static_cast<int>(kFirstFanValue);  // 2k temperature, 2k + 1 speed
    const int od8_index = index < kFirstFanValue ? kLeadingValues[index] : kFirstFanIndex + fan;
    // The result is dereferenced directly, so every index used here needs an entry in the tuning
    // table, and the argument has to stay below kEditableValues.
    const TuningSetting& setting = *find_tuning_setting(od8_index);
    // The wide range of 0 to 100000 stays for clocks and voltage; the branches below narrow it for
    // the power limit and the fan points.
    EditableValue value{std::string(), setting.unit, setting.feature_id, setting.state_id, od8_index, 0, 100000, false};
    if (index < kFirstFanValue) {
        value.label = std::string(kLeadingLabels[index]);
    } else {
        value.label = "Lüfter P" + std::to_string(fan / 2 + 1) + (fan % 2 == 0 ? " Temperatur" : " Drehzahl");
    }
    if (od8_index == od8::kPowerLimit) {
        value.min = -100;
        value.max = 100;
        value.small_steps = true;
    } else if (index >= kFirstFanValue) {
        value.max = fan % 2 == 1 ? 100 : 120;
        value.small_steps = true;
    }
    return value;
}

std::optional<EditorValues> flatten_werte(const Werte& werte) {
    // A shorter curve would be read past its end below, and a longer one would silently lose
    // points.
    if (werte.luefter.size() != kEditableFanPoints) return std::nullopt;
    EditorValues values{werte.takt_min, werte.takt_max, werte.vram_max, werte.spannung, werte.leistung};
    for (std::size_t k = 0; k < kEditableFanPoints; ++k) {
        values[kFirstFanValue + 2 * k] = werte.luefter[k].temperature_c;
        values[kFirstFanValue + 2 * k + 1] = werte.luefter[k].speed_percent;
    }
    return values;
}

// The base comes by value, so whatever the editor does not cover is carried over unchanged. The
// order mirrors flatten_werte.
Werte werte_with(Werte base, const EditorValues& values) {
    base.takt_min = values[0];
    base.takt_max = values[1];
    base.vram_max = values[2];
    base.spannung = values[3];
    base.leistung = values[4];
    base.luefter.resize(kEditableFanPoints);
    for (std::size_t k = 0; k < kEditableFanPoints; ++k) {
        base.luefter[k] = {values[kFirstFanValue + 2 * k], values[kFirstFanValue + 2 * k + 1]};
    }
    return base;
}

EditorValues read_or(const Werte& read, const EditorValues& fallback) {
    EditorValues values = fallback;
    // A 0 in a clock or the voltage counts as not reported and leaves the fallback in place: with
    // 2500 requested and 0 read, 2500 stays.
    const std::int32_t scalars[] = {read.takt_min, read.takt_max, read.vram_max, read.spannung};
    for (std::size_t i = 0; i < std::size(scalars); ++i) {
        if (scalars[i] != 0) values[i] = scalars[i];
    }
    // Taken even when 0, since 0 lies inside the range of -100 to 100 and is an ordinary setting.
    values[4] = read.leistung;
    // The fan curve is taken over whole or not at all, so points from the card and from the
    // fallback never mix.
    if (const auto full = flatten_werte(read)) {
        std::copy(full->begin() + kFirstFanValue, full->end(), values.begin() + kFirstFanValue);
    }
    return values;
}

Status AdlxEditorCard::write(const Werte& werte) {
    return write_werte(*adlx_, gpu_, werte);
}

Result<Werte> AdlxEditorCard::read() {
    return read_werte(*adlx_, gpu_);
}

Result<AdlxEditorCard> find_editor_card(const GpuCard& card) {
    std::shared_ptr<const AdlxLibrary> adlx = cached_adlx();
    if (!adlx) return fail("ADLX (AMD-Tuning-Schnittstelle) nicht verfügbar");
    const AdlxGpu* gpu = find_adlx_gpu(*adlx, card);
    if (gpu == nullptr) return fail("Karte in ADLX nicht gefunden");
    // The library pointer moves into the card object, whose read and write both need it.
    return AdlxEditorCard(std::move(adlx), *gpu);
}

std::string backup_name(std::string_view file, const LocalTime& now) {
    std::string stem(file);
    // Compared in lower case, so "Leise.XML" also loses its ending and does not become
    // "Leise.XML.vor-…".
    if (ascii_lower(stem).ends_with(".xml")) stem.resize(stem.size() - 4);
    std::string stamp;
    for (char c : format_time_stamp(now)) {
        // A stamp like "2024-05-01 12:30:45" becomes "20240501-123045"; a colon is not allowed in
        // Windows file names.
        if (c == ' ') {
            stamp += '-';
        } else if (c != '-' && c != ':') {
            stamp += c;
        }
    }
    return stem + ".vor-" + stamp + ".xml";
}

ProfileEditResult write_profile_edit(const std::string& profile_path, const EditorValues& before,
                                     const EditorValues& requested, Result<EditorCard*> card, const LocalTime& now) {
    const std::string file = file_name(profile_path);
    // Everything that can fail without changing anything comes first: profile, card lookup, then
    // backup. An error up to there leaves card and file as they were.
    const auto profile = read_profile(profile_path);
    if (!profile) return failed("Profil „" + file + "“ lässt sich nicht lesen: " + profile.error());
    const auto base = werte_from_profile(*profile);
    if (!base) return failed("Profil „" + file + "“ lässt sich nicht lesen: " + base.error());
    if (!card) return failed(card.error());

    const auto backup = free_backup_path(parent_path(profile_path), file, now);
    if (!backup) return failed("Sicherung fehlgeschlagen, nichts geändert: " + backup.error());
    if (const Status copied = copy_file(profile_path, *backup); !copied) {
        return failed("Sicherung fehlgeschlagen, nichts geändert: " + copied.error());
    }

    // The profile supplies the fields that are not edited. The card is written before the file, so
    // that values the driver refuses do not get into the profile.
    if (const Status written = (*card)->write(werte_with(*base, requested)); !written) {
        return after_failed_write(**card, *base, before, *backup, written.error());
    }
    const auto read_back = (*card)->read();
    // The driver may round, so the file gets what the card reports. Without a successful read the
    // requested values are used, and the note about rounding below does not appear.
    const EditorValues kept = read_back ? read_or(*read_back, requested) : requested;

    std::vector<ProfileValueUpdate> updates;
    for (std::size_t i = 0; i < kEditableValues; ++i) {
        const EditableValue value = editable_value(i);
        updates.push_back({value.feature_id, value.state_id, kept[i]});
    }
    if (const Status saved = write_profile_values(profile_path, updates); !saved) return failed(saved.error());
    return {true,
            file + " gespeichert" + (kept != requested ? " (Treiber hat gerundet)" : "") + ", Sicherung " +
                file_name(*backup),
            kept};
}

}  // namespace tw
