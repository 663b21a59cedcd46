/*
 * Finds the window by its class name alone and restores it first only if it is minimised.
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

}  // namespace tw
