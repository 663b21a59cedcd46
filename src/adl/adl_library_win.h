#pragma once
// The real driver: atiadlxx.dll from the system folder, the desktop's
// displays, and a real pause between attempts.
#include <vector>

#include "adl/gpu_cards.h"

namespace tw {

Result<AdlLibrary> open_adl_library();
std::vector<DesktopDisplay> desktop_displays();
DriverWaiting system_driver();

}  // namespace tw
