#pragma once
// "sicherheitsnetz.json" in the data folder, shared by the tray, the window
// and the console: every change is a read-change-write under one lock, the
// file written whole through ".neu" and a move.
#include <functional>
#include <string>
#include <vector>

#include "adl/gpu_cards.h"
#include "base/result.h"
#include "base/settings_store.h"
#include "profil/compare_apply.h"
#include "profil/profile_guard.h"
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

// Releases the card and logs "Freigegeben: SUBSYS … – {files} wird wieder
// automatisch geladen"; nothing when no profile was locked.
std::optional<std::string> release_and_log(const GpuCard& card);

// "--freigeben <SUBSYS>", the card chosen as "--zuordnen" chooses it; the
// printed text ends with "\n".
struct CommandLineRelease {
    bool ok = false;
    std::string text;
};
CommandLineRelease release_from_command_line(const Result<std::vector<GpuCard>>& cards, const std::string& subsys);

// The guard over the file, for the tray, the window and the console; `clock`
// gives the time a probation starts.
class SafetyNetGuard final : public ProfileGuard {
public:
    explicit SafetyNetGuard(std::function<NetTime()> clock = net_time_now) : clock_(std::move(clock)) {}
    std::optional<std::string> held_back(const GpuCard& card, const std::string& profile_file) override;
    // Opens the probation; the note says when the content stays held back
    // for automatic loading (a user's own load of it).
    std::optional<std::string> loaded(const GpuCard& card, const std::string& profile_file,
                                      const Result<ProfileComparison>& read_back) override;

private:
    std::function<NetTime()> clock_;
};

}  // namespace tw
