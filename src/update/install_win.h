#pragma once
// The Windows side of install and uninstall, and the Apps & Features refresh
// after a self-update.
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/install.h"

namespace tw::install {

const InstallSystem& windows_install_system();

}  // namespace tw::install
