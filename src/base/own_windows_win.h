#pragma once
// Reaching Taktwerk's own windows from any of its processes.
#include <cstddef>
#include <cstdint>

namespace tw {

// Restores the open main window and brings it to the front; false when no
// main window is open.
bool raise_main_window();

// The cards the running tray leaves alone (bit n-1 for GPU n); 0 without a tray.
std::uint32_t tray_cards_left_alone();
// Asks the running tray to load GPU `number`'s profile again; false
// without a tray.
bool take_card_back_in_tray(std::size_t number);

}  // namespace tw
