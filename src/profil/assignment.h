#pragma once
// Which Adrenalin export belongs to which card: "SUBSYS_{subsys}|{slot}"
// keys in the settings store, the files themselves in the profile folder.
#include <optional>
#include <string>
#include <vector>

#include "adl/gpu_cards.h"
#include "base/lifetime.h"
#include "base/settings_store.h"

namespace tw {

std::string card_key(const GpuCard& card);

// The card's own key; a card alone with its SUBSYS also keeps a profile
// stored under another slot (it moved, or the driver renamed the slot).
std::optional<std::string> profile_of_card(const GpuCard& card, const std::vector<GpuCard>& all_cards,
                                           const SettingsStore& store);

// Removes the card's entry and stores `file_name` when given.
Status set_assignment(const GpuCard& card, const std::optional<std::string>& file_name);

struct AssignedFile {
    std::string file_name;
    std::vector<std::string> hints;
};

// Checks the export against the card, copies it into the profile folder and
// assigns it. Nothing is assigned unless the copy succeeded.
Result<AssignedFile> assign_file(const GpuCard& card, const std::string& source_path);

// The one card with that SUBSYS ("SUBSYS_" prefix optional, hex digits in any
// case); several send the user to the window to `window_action` it there.
Result<const GpuCard*> card_with_subsys(const std::vector<GpuCard>& cards TW_LIFETIMEBOUND, const std::string& subsys,
                                        std::string_view window_action);

// "--zuordnen <SUBSYS> <datei.xml>": picks the one card with that SUBSYS
// ("SUBSYS_" prefix optional, hex digits in any case) and assigns the file.
// Returns the printed line and whether it succeeded.
struct CommandLineAssignment {
    bool ok = false;
    std::string text;  // ends with "\n"
};
CommandLineAssignment assign_from_command_line(const Result<std::vector<GpuCard>>& cards, const std::string& subsys,
                                               const std::string& file);

// Exports offered for choosing: "*.xml" in any case, without backups.
std::vector<std::string> list_profile_folder();

// Path of a stored profile file.
std::string profile_path(const std::string& file_name);

}  // namespace tw
