/*
 * Looks up the main or tray window by class name on each call, then raises it, reads its property
 * or posts to it; no handle is kept.
 */
#include "base/own_windows_win.h"

#include <windows.h>

#include "base/own_windows.h"

namespace tw {

bool raise_main_window() {
    HWND window = FindWindowW(kMainWindowClass, nullptr);
    if (window == nullptr) return false;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return true;
}

std::uint32_t tray_cards_left_alone() {
    HWND tray = FindWindowW(tray_message::kWindowClass, nullptr);
    if (tray == nullptr) return 0;
    return static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(GetPropW(tray, tray_message::kCardsLeftAloneProperty)));
}

bool take_card_back_in_tray(std::size_t number) {
    HWND tray = FindWindowW(tray_message::kWindowClass, nullptr);
    // Posted, not sent: true means the message was queued, not that the tray has handled it.
    return tray != nullptr && PostMessageW(tray, tray_message::kTakeCardBack, number, 0) != 0;
}

}  // namespace tw
