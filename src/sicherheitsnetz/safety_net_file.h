#pragma once
// "sicherheitsnetz.json" in the data folder, shared by the tray, the window
// and the console: every change is a read-change-write under one lock, the
// file written whole through ".neu" and a move.
#include <functional>
#include <string>

#include "adl/gpu_cards.h"
#include "base/result.h"
#include "base/settings_store.h"
#include "profil/compare_apply.h"
#include "sicherheitsnetz/safety_net.h"

namespace tw {

inline constexpr int kDefaultProbationMinutes = 10;

// "SICHERHEITSNETZ_MINUTEN", 1–120.
int probation_minutes(const SettingsStore& settings);

NetTime net_time_now();

// A missing or damaged file is an empty record.
SafetyNet load_safety_net();
// Writes the file again only when `change` says it changed something.
Status update_safety_net(const std::function<bool(SafetyNet&)>& change);

// The lock that holds back the profile file's present content on this card.
const ContentRecord* held_back(const SafetyNet& net, const GpuCard& card, const std::string& profile_file);
// After a write that took; `checked` is the card compared with the profile
// (for the values that make it suspect). A file whose bytes cannot be read
// now gets no probation, since its content is unknown.
bool open_probation(SafetyNet& net, const GpuCard& card, const std::string& profile_file,
                    const Result<ProfileComparison>& checked, const NetTime& now);

// A user's own write (console, window): opens its probation and gives the
// note that the content stays held back for automatic loading, if it does.
std::optional<std::string> note_user_write(const GpuCard& card, const std::string& profile_file,
                                           const Result<ProfileComparison>& checked);

}  // namespace tw
