#pragma once
// The Windows side of the self-update: curl from the system folder, the held
// download, the swap with its rollback.
#include <string>

#include "base/result.h"
#include "update/update_check.h"

namespace tw::update {

// `exe`: the program to replace; empty means the running one.
std::unique_ptr<UpdateSystem> windows_update_system(std::string exe = {});

// The tray worker's whole job.
Result<std::string> check_and_update_now();

}  // namespace tw::update
