#pragma once
// The real Windows tools, started from the system folder by absolute path.
#include "base/system_tools.h"

namespace tw {

const SystemTools& windows_tools();

}  // namespace tw
