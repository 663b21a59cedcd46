#pragma once
// The running processes from a Toolhelp snapshot, one process's image path,
// and the programs that have the AMD driver loaded.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spiele/game_switch.h"

namespace tw {

class WindowsProcessList : public ProcessList {
public:
    std::vector<RunningProcess> running(const std::set<std::string>& exe_names) override;
};

// QueryFullProcessImageNameW; none when the process cannot be opened
// (gone, or running with higher rights).
std::optional<std::string> process_image_path(std::uint32_t process_id);

// The file names ("Tuner.exe") of this user's running programs that have
// atiadlxx.dll or amdadlx64.dll loaded, sorted, each once; `own_process_id`
// is left out. Processes whose token or module list cannot be read (other
// users, ended meanwhile, protected) are skipped.
std::vector<std::string> programs_with_driver_libraries(std::uint32_t own_process_id);

}  // namespace tw
