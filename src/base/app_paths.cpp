/*
 * Builds the data folder's path from two environment variables and hangs each file name below it,
 * so a change to data_folder_for moves them all together.
 */
#include "base/app_paths.h"

#include "base/paths.h"
#include "base/system.h"

namespace tw::app_paths {

std::string data_folder_for(const std::optional<std::string>& install_root, const std::optional<std::string>& appdata) {
    // An empty variable counts as unset. A root of "D:\T" gives "D:\T\AppData\Taktwerk"; with
    // neither variable set, the folder is relative to the current directory.
    if (install_root && !install_root->empty()) {
        return join_path(join_path(*install_root, "AppData"), "Taktwerk");
    }
    if (appdata) return join_path(*appdata, "Taktwerk");
    return join_path(".", "Taktwerk");
}

std::string data_folder() {
    return data_folder_for(environment_variable("TAKTWERK_INSTALL_WURZEL"), environment_variable("APPDATA"));
}

std::string data_file(const std::string& name) {
    return join_path(data_folder(), name);
}
std::string settings_file() {
    return data_file("zuordnung.ini");
}
std::string window_state_file() {
    return data_file("oberflaeche.txt");
}
std::string default_log_file() {
    return data_file("log.txt");
}
std::string profile_folder() {
    return data_file("Profile");
}

}  // namespace tw::app_paths
