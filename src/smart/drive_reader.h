#pragma once
// Reading every physical disk: the device descriptor, the NVMe health log
// without rights, the elevated pass-through ways and the reliability
// counters. The decisions live here; DriveAccess only opens drives and
// passes buffers to Windows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/system_tools.h"
#include "smart/smart_decode.h"
#include "smart/smart_info.h"

namespace tw {

inline constexpr std::uint32_t kDriveNumbers = 16;  // PhysicalDrive0 … 15
inline constexpr unsigned long kErrorAccessDenied = 5;

// What one DeviceIoControl call gave: the Windows error code (0 on success)
// and the bytes it returned.
struct IoAnswer {
    unsigned long error = 0;
    Bytes bytes;
};

class OpenDrive {
public:
    virtual ~OpenDrive() = default;
    // `request` goes in; at most `answer_size` bytes come back.
    virtual IoAnswer control(std::uint32_t code, const Bytes& request, std::size_t answer_size) = 0;
};

class DriveAccess {
public:
    enum class Rights { Query, ReadWrite };  // access 0, or read and write (elevated)
    virtual ~DriveAccess() = default;
    // "\\.\PhysicalDrive{n}"; the error is the Windows error code.
    virtual std::expected<std::unique_ptr<OpenDrive>, unsigned long> open(std::uint32_t number, Rights rights) = 0;
};

struct SmartSources {
    const SystemTools& tools;
    DriveAccess& drives;
};

// The drives 0–15 that can be opened, in drive-number order. Written-today
// amounts are computed against `day_state`, which is updated in memory.
std::vector<SmartInfo> read_all_drives(const SmartSources& sources, SmartDayState& day_state, const std::string& today);

inline constexpr std::string_view kSmartNeedsAdminHint =
    "SMART ohne Admin nicht lesbar – „SMART freischalten“ im Fenster richtet eine Aufgabe ein "
    "(eine UAC-Abfrage).";

}  // namespace tw
