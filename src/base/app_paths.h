#pragma once
// Where the per-user data lives; resolved afresh on every call so that every
// process sees the same folder without caching.
#include <optional>
#include <string>

namespace tw::app_paths {

// The rule itself, for a given "TAKTWERK_INSTALL_WURZEL" and "APPDATA".
std::string data_folder_for(const std::optional<std::string>& install_root, const std::optional<std::string>& appdata);

std::string data_folder();
std::string settings_file();
std::string window_state_file();
std::string default_log_file();
std::string profile_folder();
// Any other file of the data folder ("spiele.json", "CPU.xml", ...).
std::string data_file(const std::string& name);

}  // namespace tw::app_paths
