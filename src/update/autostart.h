#pragma once
// Autostart: the scheduled task "Taktwerk" that starts "--tray" at logon and
// after a display-driver restart. "autostart.txt" remembers the last change
// for when schtasks cannot tell.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/system_tools.h"

namespace tw {

enum class AutostartState { On, Off, Unknown };

// "an" / "aus" in "autostart.txt"; nothing when missing or anything else.
std::optional<bool> remembered_autostart();

// On when schtasks, the registry or the Tasks folder knows the task;
// otherwise what "autostart.txt" says.
AutostartState autostart_state(const SystemTools& tools);

// Copies the program into the install folder first (when it runs from
// elsewhere) and points the task there; elevates when schtasks refuses.
Result<std::string> autostart_on(const SystemTools& tools);
// For the installer: the given program, never elevated.
Result<std::string> autostart_on_for_program(const SystemTools& tools, const std::string& program);
Result<std::string> autostart_off(const SystemTools& tools);

// The tray menu item and the window's switch: on or unknown switches off,
// off switches on.
std::string_view autostart_menu_text(AutostartState state);
inline bool autostart_menu_checked(AutostartState state) {
    return state == AutostartState::On;
}
Result<std::string> switch_autostart(const SystemTools& tools, AutostartState current);

}  // namespace tw
