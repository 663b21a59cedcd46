#pragma once
// Finding Taktwerk's own main window from any of its processes.
namespace tw {

// Restores the open main window and brings it to the front; false when no
// main window is open.
bool raise_main_window();

}  // namespace tw
