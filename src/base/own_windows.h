#pragma once
// Taktwerk's own top-level windows, by the class names other processes find
// them by (the tray, the installer, a second start), and the messages they
// post to the tray.
namespace tw {

inline constexpr const wchar_t* kMainWindowClass = L"TaktwerkFenster";

namespace tray_message {

inline constexpr unsigned kApp = 0x8000;             // WM_APP
inline constexpr unsigned kSymbol = kApp + 1;        // WM_SYMBOL: the notification icon
inline constexpr unsigned kDriverEvent = kApp + 2;   // WM_TREIBER_EREIGNIS: a second "--tray"
inline constexpr unsigned kOpen = kApp + 3;          // WM_OEFFNEN
inline constexpr unsigned kQuit = kApp + 4;          // WM_BEENDEN: install and uninstall
inline constexpr unsigned kUpdateResult = kApp + 5;  // WM_UPDATE_ERGEBNIS
inline constexpr unsigned kTakeCardBack = kApp + 6;  // the window's "Wieder laden": wParam GPU number

inline constexpr const wchar_t* kWindowClass = L"TaktwerkTray";
// A property of the tray's window: the cards it leaves alone, bit n-1 for
// GPU n, so the window reads them without waiting on the tray.
inline constexpr const wchar_t* kCardsLeftAloneProperty = L"TaktwerkKartenUmgestellt";

}  // namespace tray_message
}  // namespace tw
