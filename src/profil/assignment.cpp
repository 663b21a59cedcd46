/*
 * Links cards to export files through settings entries and finds the file again when a card is to
 * be loaded. An assignment runs in a fixed order: parse the export, check its device id, copy it
 * into the profile folder, then save the entry, so an early failure leaves the settings as they
 * were. The entry holds a bare file name, which profile_path turns back into a full path. The
 * command line takes the same route after picking its card by SUBSYS.
 */
#include "profil/assignment.h"

#include <algorithm>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "profil/adrenalin_profile.h"

namespace tw {
namespace {

// Splits at either separator and drops empty and "." parts, so "a//b/./c" gives a, b, c. ".." is
// kept as an ordinary part, and the disk is not consulted.
std::vector<std::string> path_components(const std::string& path) {
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (c == kPathSeparator || c == '/') {
            if (!current.empty() && current != ".") components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty() && current != ".") components.push_back(current);
    return components;
}

bool same_path(const std::string& a, const std::string& b) {
    return path_components(a) == path_components(b);
}

}  // namespace

// Both the exact lookup and the prefix search in profile_of_card depend on this form; changing it
// orphans the entries already stored.
std::string card_key(const GpuCard& card) {
    return "SUBSYS_" + card.subsys + "|" + card.slot;
}

std::optional<std::string> profile_of_card(const GpuCard& card, const std::vector<GpuCard>& all_cards,
                                           const SettingsStore& store) {
    if (auto own = store.get(card_key(card))) return own;
    // The count includes the card itself, so 1 means no twin. With two equal cards an entry under
    // another slot could belong to either, and none is returned.
    const auto same_subsys = std::count_if(all_cards.begin(), all_cards.end(),
                                           [&](const GpuCard& other) { return other.subsys == card.subsys; });
    if (same_subsys != 1) return std::nullopt;
    // The closing "|" keeps a SUBSYS from matching a longer one that merely starts the same.
    const std::string prefix = "SUBSYS_" + card.subsys + "|";
    for (const auto& [key, value] : store.values()) {
        if (key.starts_with(prefix)) return value;
    }
    return std::nullopt;
}

// Loads the settings afresh, so entries of other cards are written back with them. Without a file
// name the removal alone is saved.
Status set_assignment(const GpuCard& card, const std::optional<std::string>& file_name) {
    SettingsStore store = load_settings();
    store.remove(card_key(card));
    if (file_name) store.set(card_key(card), *file_name);
    return save_settings(store);
}

Result<AssignedFile> assign_file(const GpuCard& card, const std::string& source_path) {
    auto profile = read_profile(source_path);
    if (!profile) return fail(profile.error());
    // A different device id refuses the file outright, before anything is copied or saved; a
    // different revision below yields a hint and the assignment goes on.
    if (!equals_ignoring_ascii_case(profile->dev_id, card.dev)) {
        return fail("Diese Datei ist für eine andere Karte (Datei DevID " + profile->dev_id + ", Karte DevID " +
                    card.dev + "). Nicht übernommen.");
    }
    AssignedFile assigned;
    if (!equals_ignoring_ascii_case(profile->rev_id, card.rev)) {
        assigned.hints.push_back("RevID weicht ab (Datei " + profile->rev_id + ", Karte " + card.rev + ")");
    }
    assigned.file_name = file_name(source_path);
    if (assigned.file_name.empty()) return fail("Dateiname fehlt");
    if (auto folder = create_folders(app_paths::profile_folder()); !folder) return fail(folder.error());
    const std::string destination = profile_path(assigned.file_name);
    // An export picked from the profile folder itself is already in place, so it is not copied
    // onto itself.
    if (!same_path(source_path, destination)) {
        if (auto copied = copy_file(source_path, destination); !copied) {
            return fail("Kopieren fehlgeschlagen: " + copied.error());
        }
    }
    if (auto saved = set_assignment(card, assigned.file_name); !saved) return fail(saved.error());
    return assigned;
}

// The result points into `cards`, so that vector must outlive it and stay unchanged while it is
// used.
Result<const GpuCard*> card_with_subsys(const std::vector<GpuCard>& cards, const std::string& subsys,
                                        std::string_view window_action) {
    // The prefix is matched in upper case, and 7 is its length. The error texts below show the
    // input as typed.
    std::string_view wanted = subsys;
    while (wanted.starts_with("SUBSYS_")) wanted.remove_prefix(7);
    std::vector<const GpuCard*> matches;
    for (const GpuCard& card : cards) {
        if (equals_ignoring_ascii_case(card.subsys, wanted)) matches.push_back(&card);
    }
    if (matches.empty()) return fail("keine Karte mit SUBSYS " + subsys);
    if (matches.size() > 1) {
        return fail("mehrere Karten mit SUBSYS " + subsys + " – bitte im Fenster " + std::string(window_action));
    }
    return matches.front();
}

CommandLineAssignment assign_from_command_line(const Result<std::vector<GpuCard>>& cards, const std::string& subsys,
                                               const std::string& file) {
    if (!cards) return {false, "FEHLER: " + cards.error() + "\n"};
    const auto card = card_with_subsys(*cards, subsys, "zuordnen");
    if (!card) return {false, "FEHLER: " + card.error() + "\n"};
    const auto assigned = assign_file(**card, file);
    if (!assigned) return {false, "FEHLER: " + assigned.error() + "\n"};
    return {true, "Zugeordnet: SUBSYS " + (*card)->subsys + " → " + assigned->file_name + " " +
                      join(assigned->hints, "; ") + "\n"};
}

std::vector<std::string> list_profile_folder() {
    std::vector<std::string> names;
    for (std::string& name : files_in_folder(app_paths::profile_folder())) {
        // The ending is compared in lower case, so "A.XML" counts; ".vor-" marks a backup wherever
        // it stands in the name.
        if (ascii_lower(name).ends_with(".xml") && name.find(".vor-") == std::string::npos) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string profile_path(const std::string& file_name) {
    return join_path(app_paths::profile_folder(), file_name);
}

}  // namespace tw
