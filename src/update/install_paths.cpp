/*
 * Derives the install, roaming and older program paths from three environment variables. The rule
 * is kept apart from reading the environment, so it can be run with given values.
 */
#include "update/install_paths.h"

#include "base/paths.h"
#include "base/system.h"

namespace tw::install_paths {
namespace {

constexpr const char* kProgramFile = "Taktwerk.exe";

Locations below(const std::string& local_folder, const std::string& roaming_folder) {
    Locations paths;
    paths.install_folder = join_path(join_path(local_folder, "Programs"), "Taktwerk");
    paths.installed_program = join_path(paths.install_folder, kProgramFile);
    paths.roaming_folder = roaming_folder;
    paths.older_program = join_path(join_path(roaming_folder, "Taktwerk"), kProgramFile);
    return paths;
}

}  // namespace

// An empty root counts as unset. With the root T:\probe the program lies at
// T:\probe\LocalAppData\Programs\Taktwerk\Taktwerk.exe. Without a root, a missing variable becomes
// ".", which makes the paths relative to the current folder.
Locations locations_for(const std::optional<std::string>& install_root, const std::optional<std::string>& local_appdata,
                        const std::optional<std::string>& appdata) {
    if (install_root && !install_root->empty()) {
        return below(join_path(*install_root, "LocalAppData"), join_path(*install_root, "AppData"));
    }
    return below(local_appdata.value_or("."), appdata.value_or("."));
}

Locations locations() {
    return locations_for(environment_variable("TAKTWERK_INSTALL_WURZEL"), environment_variable("LOCALAPPDATA"),
                         environment_variable("APPDATA"));
}

}  // namespace tw::install_paths
