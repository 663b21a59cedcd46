#pragma once
// Where the program is installed per user. With "TAKTWERK_INSTALL_WURZEL" set
// (and not empty) every location lies below that test root.
#include <optional>
#include <string>

namespace tw::install_paths {

struct Locations {
    std::string install_folder;     // ...\Programs\Taktwerk
    std::string installed_program;  // install folder\Taktwerk.exe
    std::string roaming_folder;     // APPDATA
    std::string older_program;      // roaming folder\Taktwerk\Taktwerk.exe (older versions)
};

// The rule itself, for given "TAKTWERK_INSTALL_WURZEL", "LOCALAPPDATA" and "APPDATA".
Locations locations_for(const std::optional<std::string>& install_root, const std::optional<std::string>& local_appdata,
                        const std::optional<std::string>& appdata);
Locations locations();

}  // namespace tw::install_paths
