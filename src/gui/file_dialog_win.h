#pragma once
// The common open and save dialogs.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/window_host.h"

namespace tw {

// The chosen existing file (UTF-8 path); nothing when cancelled. The
// current directory stays as it was.
std::optional<std::string> choose_existing_file(HWND owner, const std::string& title,
                                                const std::vector<FileFilter>& filters,
                                                const std::string& start_folder);
// The file to write (UTF-8 path, ".csv" added when the user typed no
// extension), after the dialog asked before replacing one; nothing when
// cancelled.
std::optional<std::string> choose_new_file(HWND owner, const std::string& title, const std::vector<FileFilter>& filters,
                                           const std::string& start_folder, const std::string& file_name);

}  // namespace tw
