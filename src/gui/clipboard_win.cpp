/*
 * Copies the text into global memory before opening the clipboard, so a failed allocation leaves
 * the old contents alone.
 */
#include "gui/clipboard_win.h"

#include <cstring>
#include <string>

#include "base/handle_win.h"
#include "base/wide_win.h"

namespace tw {

bool copy_to_clipboard(HWND owner, std::string_view text) {
    const std::wstring wide = to_wide(text);
    // One more for the terminating NUL that CF_UNICODETEXT requires: "ab" takes 6 bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory) return false;
    void* target = GlobalLock(memory.get());
    if (target == nullptr) return false;
    std::memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory.get());
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    // The clipboard owns the memory once it took it.
    const bool taken = SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr;
    // Without the release, the destructor would free memory that now belongs to the system.
    if (taken) (void)memory.release();
    CloseClipboard();
    return taken;
}

}  // namespace tw
