#pragma once
// Text onto the clipboard, for the window's Ctrl+C.
#include <windows.h>

#include <string_view>

namespace tw {

// The UTF-8 text as Unicode text; false when the clipboard could not be had
// (another program holds it open).
bool copy_to_clipboard(HWND owner, std::string_view text);

}  // namespace tw
