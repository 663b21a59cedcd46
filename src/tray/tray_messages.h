#pragma once
// The messages other processes post to the tray window "TaktwerkTray".
namespace tw::tray_message {

inline constexpr unsigned kApp = 0x8000;  // WM_APP
inline constexpr unsigned kSymbol = kApp + 1;         // WM_SYMBOL: the notification icon
inline constexpr unsigned kDriverEvent = kApp + 2;    // WM_TREIBER_EREIGNIS: a second "--tray"
inline constexpr unsigned kOpen = kApp + 3;           // WM_OEFFNEN
inline constexpr unsigned kQuit = kApp + 4;           // WM_BEENDEN: install and uninstall
inline constexpr unsigned kUpdateResult = kApp + 5;   // WM_UPDATE_ERGEBNIS

inline constexpr const wchar_t* kWindowClass = L"TaktwerkTray";

}  // namespace tw::tray_message
