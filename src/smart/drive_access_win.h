#pragma once
// The physical drives through CreateFileW and DeviceIoControl.
#include "smart/drive_reader.h"

namespace tw {

DriveAccess& windows_drives();

}  // namespace tw
