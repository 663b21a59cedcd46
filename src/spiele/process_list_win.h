#pragma once
// The running processes from a Toolhelp snapshot, and one process's image path.
#include <cstdint>
#include <optional>
#include <string>

#include "spiele/game_switch.h"

namespace tw {

class WindowsProcessList : public ProcessList {
public:
    std::vector<RunningProcess> running(const std::set<std::string>& exe_names) override;
};

// QueryFullProcessImageNameW; none when the process cannot be opened
// (gone, or running with higher rights).
std::optional<std::string> process_image_path(std::uint32_t process_id);

}  // namespace tw
