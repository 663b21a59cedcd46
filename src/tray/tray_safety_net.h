#pragma once
// The safety net as the tray keeps it: driver events and its own start and
// end count against profiles on probation, and locks are said once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sicherheitsnetz/safety_net.h"
#include "tray/tray_state.h"

namespace tw {

// "GPU {n}: Profil gesperrt nach Absturz", the tooltip's warning.
std::string lock_warning(std::size_t number);

// One log line with the lock's word, a red balloon, the tooltip's warning.
void announce_locks(TrayState& state, TrayShell& shell, const std::vector<NewLock>& locks);

// The listed game whose window is in front, for a restart's record.
std::optional<std::string> foreground_game(const TrayState& state, TrayShell& shell);

// The second "--tray" start that a display-driver restart makes.
void note_tray_driver_event(TrayState& state, TrayShell& shell);
// Once the tray holds its single-instance lock.
void start_safety_net(TrayState& state, TrayShell& shell, std::int64_t system_start_unix_s);
// A clean end: quit, log-off, update.
void end_safety_net();

}  // namespace tw
