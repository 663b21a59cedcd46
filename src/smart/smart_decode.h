#pragma once
// The drive queries as byte buffers: the requests the reader sends and the
// decoding of what a drive answers. Answers are the bytes the call returned;
// nothing outside them is ever read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "smart/smart_info.h"

namespace tw {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kHealthLogSize = 512;
inline constexpr std::size_t kIdentifySize = 4096;
inline constexpr std::size_t kSmartDataSize = 512;
inline constexpr std::size_t kDeviceDescriptorBufferSize = 1024;

// Model, serial and bus type from the device descriptor.
struct DriveIdentity {
    std::string model;
    std::string serial;
    std::uint32_t bus_type = 0;

    bool operator==(const DriveIdentity&) const = default;
};

Bytes device_descriptor_query();
// A short or failed answer (nothing) gives "Platte {n}", no serial, bus type 0.
DriveIdentity parse_device_descriptor(std::optional<ByteView> answer, std::uint32_t drive_number);

// NVMe health log and identify data through the storage property query,
// which Windows answers without administrator rights. The request is also the
// output buffer, so its size is the size to hand in for the answer.
Bytes nvme_health_log_query();
Bytes nvme_identify_query();

// The values of a health log answer; nothing when it is too short.
std::optional<SmartInfo> health_from_query_answer(ByteView answer);

struct TemperatureLimits {
    double warning_c = 0;
    double critical_c = 0;
};
// WCTEMP and CCTEMP; nothing unless both are at least 274 K.
std::optional<TemperatureLimits> limits_from_identify_answer(ByteView answer);

// The elevated ways: NVMe Get Log Page through IOCTL_STORAGE_PROTOCOL_COMMAND,
// and SMART READ DATA through ATA pass-through (SAT).
Bytes nvme_pass_through_request();
std::optional<SmartInfo> health_from_pass_through_answer(ByteView answer);
Bytes ata_smart_read_request();
std::optional<SmartInfo> values_from_ata_answer(ByteView answer);

// The 512-byte NVMe SMART / health information log page.
SmartInfo decode_health_log(ByteView log);
// The 512-byte ATA SMART data with its attribute table.
SmartInfo decode_smart_attributes(ByteView data);

// Data units of 512000 bytes in TB, from both halves of the 128-bit counter.
double data_units_to_tb(std::uint64_t low, std::uint64_t high);

}  // namespace tw
