#pragma once
// The tray's update check on its own thread: one at a time, its result handed
// back through the mailbox and a posted message.
#include <windows.h>

#include <optional>
#include <string>

#include "update/update_mailbox.h"

namespace tw::update {

// False when a check already runs.
bool start_update_check(HWND window, UINT done_message, const std::string& reason);
// For the done message: ends the running state and says what to report.
std::optional<UpdateReport> take_update_report();

}  // namespace tw::update
