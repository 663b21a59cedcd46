// What the tray physically needs: a plain GetMessageW loop holding the
// tray's four timers (1, 2, 30 and 30 s) with nothing behind them. Ends on
// WM_CLOSE. The baseline of scripts/bench-tray-cpu.
#include <windows.h>

namespace {

LRESULT CALLBACK idle_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER) return 0;
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = idle_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"TaktwerkLeerlauf";
    RegisterClassExW(&window_class);
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance,
                                  nullptr);
    SetTimer(window, 7, 1000, nullptr);
    SetTimer(window, 6, 2000, nullptr);
    SetTimer(window, 1, 30000, nullptr);
    SetTimer(window, 3, 30000, nullptr);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
