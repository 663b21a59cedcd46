/*
 * Shows the Windows open and save dialogs and turns their result into a UTF-8 path. Both public
 * functions go through one routine, whose save flag picks the dialog, its flags and the default
 * extension.
 */
#include "gui/file_dialog_win.h"

#include <commdlg.h>

#include "base/wide_win.h"

namespace tw {
namespace {

// Pairs of NUL-terminated texts, ended by an empty one.
std::wstring filter_text(const std::vector<FileFilter>& filters) {
    std::wstring filter;
    for (const FileFilter& f : filters) {
        filter += to_wide(f.name);
        filter.push_back(L'\0');
        filter += to_wide(f.pattern);
        filter.push_back(L'\0');
    }
    // One filter gives name, NUL, pattern, NUL and this last NUL. Without it the dialog would read
    // on past the end of the list.
    filter.push_back(L'\0');
    return filter;
}

// One of the two common dialogs; the current directory stays as it was.
std::optional<std::string> run_file_dialog(HWND owner, const std::string& title, const std::vector<FileFilter>& filters,
                                           const std::string& start_folder, const std::string& file_name, bool save) {
    // The dialog structure keeps bare pointers into these strings, so they must be named locals
    // that outlive the call.
    const std::wstring filter = filter_text(filters);
    const std::wstring wide_title = to_wide(title);
    const std::wstring folder = to_wide(start_folder);
    std::wstring file = to_wide(file_name);
    // The same buffer carries the suggested name in and the chosen path out. The NUL padding ends
    // the suggestion, and an empty name suggests nothing.
    file.resize(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = wide_title.c_str();
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    ofn.lpstrDefExt = save ? L"csv" : nullptr;
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return std::nullopt;
    // Cuts the buffer at the first NUL; otherwise the padding would become part of the returned
    // path.
    file.resize(wcslen(file.c_str()));
    return to_utf8(file);
}

}  // namespace

std::optional<std::string> choose_existing_file(HWND owner, const std::string& title,
                                                const std::vector<FileFilter>& filters,
                                                const std::string& start_folder) {
    return run_file_dialog(owner, title, filters, start_folder, {}, false);
}

std::optional<std::string> choose_new_file(HWND owner, const std::string& title, const std::vector<FileFilter>& filters,
                                           const std::string& start_folder, const std::string& file_name) {
    return run_file_dialog(owner, title, filters, start_folder, file_name, true);
}

}  // namespace tw
