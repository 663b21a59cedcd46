#include "programm/console_win.h"

#include <windows.h>

#include "base/wide_win.h"

namespace tw::console {
namespace {

HANDLE g_output = nullptr;  // the one place output goes; set once at start

bool is_usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void attach_to_parent() {
    // Redirected output (a pipe or file) is inherited as a valid handle even by
    // a GUI program; only without one do we look for the parent's console.
    g_output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (is_usable(g_output)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    g_output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
}

void print(std::string_view utf8) {
    if (!is_usable(g_output) || utf8.empty()) return;
    DWORD mode = 0;
    if (GetConsoleMode(g_output, &mode)) {
        const std::wstring wide = to_wide(utf8);
        DWORD written = 0;
        WriteConsoleW(g_output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // A pipe may take a long report in parts; the bytes go out unchanged.
    while (!utf8.empty()) {
        DWORD written = 0;
        if (!WriteFile(g_output, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) || written == 0)
            return;
        utf8.remove_prefix(written);
    }
}

}  // namespace tw::console
