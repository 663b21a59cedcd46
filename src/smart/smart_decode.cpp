/*
 * Builds the request buffers for the storage queries and pass-through commands, and decodes the
 * answers into drive identity, temperature limits and health values. Nothing here calls a device:
 * the caller sends a request and gives the answer to the matching function. Both NVMe routes end
 * in decode_health_log, the ATA route in decode_smart_attributes. Each request shares its offsets
 * with its decoder, so the two must change together. Answer lengths are checked before fields are
 * read, because the read helper has no bounds check.
 */
#include "smart/smart_decode.h"

#include <cstring>
#include <string_view>

#include "base/text.h"
#include "smart/storage_layout.h"

namespace tw {
namespace {

using namespace storage;

// Taken with offsetof, not sizeof, because the protocol data begins in place of the struct's last
// member and would otherwise land behind any padding.
constexpr std::size_t kProtocolDataStart = offsetof(PropertyQuery, additional_parameters);
constexpr std::size_t kPassThroughCommandOffset = offsetof(ProtocolCommand, command);
// The layout is header, then NVMe command, then data; request and answer both rely on it.
constexpr std::size_t kPassThroughDataOffset = kPassThroughCommandOffset + kNvmeCommandLength;
constexpr std::size_t kAtaDataOffset = sizeof(AtaPassThroughEx);

// WCTEMP and CCTEMP in the identify controller data, kelvin.
constexpr std::size_t kWarningTempOffset = 266;
constexpr std::size_t kCriticalTempOffset = 268;
// Limits under 274 K, about 0.85 °C, count as not given; a field of 0 falls under this as well.
constexpr std::uint32_t kLowestUsableLimitK = 274;
constexpr double kZeroCelsiusK = 273.15;

// NVMe Get Log Page for the SMART / health information log (02h), 128 dwords.
constexpr std::uint8_t kGetLogPage = 0x02;
constexpr std::uint32_t kAllNamespaces = 0xFFFFFFFF;
// The low byte 02 is the log page. The upper half, 0x007F, is the dword count less one: 127 + 1 =
// 128 dwords, or 512 bytes.
constexpr std::uint32_t kHealthLogCdw10 = 0x007F0002;
constexpr std::size_t kCommandNsidOffset = 4;
constexpr std::size_t kCommandCdw10Offset = 40;
constexpr std::uint32_t kTimeoutS = 10;

// memcpy permits unaligned offsets, such as the temperature at byte 1 of the health log. The bytes
// are taken in host order, so this holds on little-endian machines only. The caller must have
// checked that the value fits.
template <class T>
T read_le(ByteView bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <class T>
void write_le(Bytes& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The caller must choose total so that offset plus the header fits; the rest of the buffer stays
// zero.
template <class Header>
Bytes buffer_with(const Header& header, std::size_t offset, std::size_t total) {
    Bytes bytes(total, 0);
    std::memcpy(bytes.data() + offset, &header, sizeof header);
    return bytes;
}

// A descriptor string: nothing for offset 0 or an offset outside the answer,
// ended by the first NUL or the end of the answer.
std::string descriptor_string(ByteView answer, std::uint32_t offset) {
    if (offset == 0 || offset >= answer.size()) return {};
    const auto begin = answer.begin() + offset;
    auto end = begin;
    while (end != answer.end() && *end != 0) ++end;
    const std::string raw(begin, end);
    return std::string(trim(to_valid_utf8(raw)));
}

Bytes protocol_query(std::uint32_t data_type, std::uint32_t request_value, std::size_t data_length) {
    PropertyQuery query{};
    query.property_id = kStorageDeviceProtocolSpecificProperty;
    query.query_type = kPropertyStandardQuery;
    ProtocolSpecificData data{};
    data.protocol_type = kProtocolTypeNvme;
    data.data_type = data_type;
    data.protocol_data_request_value = request_value;
    // Counted from the start of ProtocolSpecificData, not of the buffer, so its own size places
    // the data right behind it.
    data.protocol_data_offset = sizeof(ProtocolSpecificData);
    data.protocol_data_length = static_cast<std::uint32_t>(data_length);
    Bytes bytes = buffer_with(query, 0, kProtocolDataStart + sizeof(ProtocolSpecificData) + data_length);
    // Copied after the query header because it overwrites that header's tail from
    // additional_parameters on.
    std::memcpy(bytes.data() + kProtocolDataStart, &data, sizeof data);
    return bytes;
}

// The protocol data inside a query answer, when it holds at least `length` bytes.
std::optional<ByteView> protocol_data(ByteView answer, std::size_t length) {
    if (answer.size() < sizeof(ProtocolDataDescriptor)) return std::nullopt;
    constexpr std::size_t specific = offsetof(ProtocolDataDescriptor, protocol_specific_data);
    const auto offset = read_le<std::uint32_t>(answer, specific + offsetof(ProtocolSpecificData, protocol_data_offset));
    const auto returned_length =
        read_le<std::uint32_t>(answer, specific + offsetof(ProtocolSpecificData, protocol_data_length));
    // Added in 64 bits, so a huge offset in the answer stays huge and fails the check below
    // instead of wrapping round to a small start.
    const std::uint64_t start = std::uint64_t{specific} + offset;
    // Both must hold: the length the answer claims and the bytes that are really there.
    if (returned_length < length || start + length > answer.size()) return std::nullopt;
    return answer.subspan(static_cast<std::size_t>(start), length);
}

}  // namespace

double data_units_to_tb(std::uint64_t low, std::uint64_t high) {
    constexpr double kTwoTo64 = 18446744073709551616.0;
    const double units = static_cast<double>(high) * kTwoTo64 + static_cast<double>(low);
    // One data unit is 1000 blocks of 512 bytes, and a TB is 10^12 bytes: 2,000,000 units give
    // 1.024 TB.
    return units * 512000.0 / 1e12;
}

Bytes device_descriptor_query() {
    PropertyQuery query{};
    query.property_id = kStorageDeviceProperty;
    query.query_type = kPropertyStandardQuery;
    return buffer_with(query, 0, sizeof query);
}

DriveIdentity parse_device_descriptor(std::optional<ByteView> answer, std::uint32_t drive_number) {
    DriveIdentity identity;
    // The fields read here lie before raw_properties_length, so an answer ending there is enough.
    // A shorter or missing one keeps the default bus type and gets the fallback name.
    if (answer && answer->size() >= offsetof(DeviceDescriptor, raw_properties_length)) {
        const ByteView bytes = *answer;
        const std::string vendor =
            descriptor_string(bytes, read_le<std::uint32_t>(bytes, offsetof(DeviceDescriptor, vendor_id_offset)));
        const std::string product =
            descriptor_string(bytes, read_le<std::uint32_t>(bytes, offsetof(DeviceDescriptor, product_id_offset)));
        // The outer trim removes the joining space when vendor or product is empty.
        identity.model = std::string(trim(vendor + " " + product));
        identity.serial =
            descriptor_string(bytes, read_le<std::uint32_t>(bytes, offsetof(DeviceDescriptor, serial_number_offset)));
        identity.bus_type = read_le<std::uint32_t>(bytes, offsetof(DeviceDescriptor, bus_type));
    }
    // A drive that names neither vendor nor product still gets a readable name.
    if (identity.model.empty()) identity.model = "Platte " + std::to_string(drive_number);
    return identity;
}

Bytes nvme_health_log_query() {
    // The request value 2 is the log page number, the same page the pass-through command asks for.
    return protocol_query(kNvmeDataTypeLogPage, 2, kHealthLogSize);
}

Bytes nvme_identify_query() {
    return protocol_query(kNvmeDataTypeIdentify, 1, kIdentifySize);
}

std::optional<SmartInfo> health_from_query_answer(ByteView answer) {
    const auto log = protocol_data(answer, kHealthLogSize);
    if (!log) return std::nullopt;
    return decode_health_log(*log);
}

std::optional<TemperatureLimits> limits_from_identify_answer(ByteView answer) {
    // Only the first 270 bytes are required, up to the end of the critical limit, although the
    // query reserves room for the full structure.
    const auto data = protocol_data(answer, kCriticalTempOffset + 2);
    if (!data) return std::nullopt;
    const std::uint16_t warning_k = read_le<std::uint16_t>(*data, kWarningTempOffset);
    const std::uint16_t critical_k = read_le<std::uint16_t>(*data, kCriticalTempOffset);
    // One unusable limit discards both, so callers get a full pair or nothing.
    if (warning_k < kLowestUsableLimitK || critical_k < kLowestUsableLimitK) return std::nullopt;
    return TemperatureLimits{warning_k - kZeroCelsiusK, critical_k - kZeroCelsiusK};
}

Bytes nvme_pass_through_request() {
    ProtocolCommand header{};
    header.version = kProtocolStructureVersion;
    header.length = sizeof(ProtocolCommand);
    header.protocol_type = kProtocolTypeNvme;
    header.command_length = kNvmeCommandLength;
    header.data_from_device_transfer_length = kHealthLogSize;
    header.time_out_value = kTimeoutS;
    // Tells the driver where to put the log; health_from_pass_through_answer reads it from the
    // same offset.
    header.data_from_device_buffer_offset = kPassThroughDataOffset;
    header.command_specific = kNvmeAdminCommand;
    Bytes bytes = buffer_with(header, 0, kPassThroughDataOffset + kHealthLogSize);
    // The header's one-byte Command array is the first byte of the command.
    bytes[kPassThroughCommandOffset] = kGetLogPage;
    write_le(bytes, kPassThroughCommandOffset + kCommandNsidOffset, kAllNamespaces);
    write_le(bytes, kPassThroughCommandOffset + kCommandCdw10Offset, kHealthLogCdw10);
    return bytes;
}

std::optional<SmartInfo> health_from_pass_through_answer(ByteView answer) {
    if (answer.size() < kPassThroughDataOffset + kHealthLogSize) return std::nullopt;
    // The control call can succeed although the command itself failed, so the status in the
    // returned header is checked too.
    if (read_le<std::uint32_t>(answer, offsetof(ProtocolCommand, return_status)) != 0) return std::nullopt;
    return decode_health_log(answer.subspan(kPassThroughDataOffset, kHealthLogSize));
}

Bytes ata_smart_read_request() {
    AtaPassThroughEx header{};
    header.length = sizeof(AtaPassThroughEx);
    header.ata_flags = kAtaFlagsDrdyRequired | kAtaFlagsDataIn;
    header.data_transfer_length = kSmartDataSize;
    header.time_out_value = kTimeoutS;
    header.data_buffer_offset = kAtaDataOffset;
    // Features SMART READ DATA, one sector, the SMART signature in the
    // cylinder registers, command SMART.
    const std::uint8_t task_file[8] = {0xD0, 1, 1, 0x4F, 0xC2, 0xA0, 0xB0, 0};
    std::memcpy(header.current_task_file, task_file, sizeof task_file);
    return buffer_with(header, 0, kAtaDataOffset + kSmartDataSize);
}

std::optional<SmartInfo> values_from_ata_answer(ByteView answer) {
    if (answer.size() < kAtaDataOffset + kSmartDataSize) return std::nullopt;
    return decode_smart_attributes(answer.subspan(kAtaDataOffset, kSmartDataSize));
}

SmartInfo decode_health_log(ByteView log) {
    SmartInfo info;
    if (log.size() < kHealthLogSize) return info;
    const std::uint16_t temperature_k = read_le<std::uint16_t>(log, 1);
    // A reading of 0 K means that no temperature was given. temperature_c then becomes -273.15, so
    // kind must be checked before it is used; 310 K gives 36.85.
    info.kind = temperature_k != 0 ? SmartKind::WithTemperature : SmartKind::NoTemperature;
    info.temperature_c = temperature_k - kZeroCelsiusK;
    info.critical_warning = log[0];
    info.available_spare = log[3];
    info.percent_used = log[5];
    // These counters are 128 bits wide, stored as a low half followed by a high half.
    info.tb_read = data_units_to_tb(read_le<std::uint64_t>(log, 32), read_le<std::uint64_t>(log, 40));
    info.tb_written = data_units_to_tb(read_le<std::uint64_t>(log, 48), read_le<std::uint64_t>(log, 56));
    // From here on only the low 64 bits of each 128-bit counter are kept.
    info.power_cycles = read_le<std::uint64_t>(log, 112);
    info.power_on_hours = read_le<std::uint64_t>(log, 128);
    info.unsafe_shutdowns = read_le<std::uint64_t>(log, 144);
    info.media_errors = read_le<std::uint64_t>(log, 160);
    // Makes read_all_drives compute the amount written today and keeps merge_reliability from
    // touching the drive.
    info.has_written_total = true;
    return info;
}

SmartInfo decode_smart_attributes(ByteView data) {
    constexpr std::size_t kTableStart = 2, kEntries = 30, kEntrySize = 12, kRawOffset = 5;
    SmartInfo info;
    if (data.size() < kSmartDataSize) return info;
    // Set before the loop, so a full-length table counts as a reading even when it holds none of
    // the known ids.
    info.kind = SmartKind::NoTemperature;
    for (std::size_t i = 0; i < kEntries; ++i) {
        // The 30 entries of 12 bytes start at byte 2 and end at byte 362.
        const ByteView entry = data.subspan(kTableStart + i * kEntrySize, kEntrySize);
        std::uint64_t raw = 0;
        // The raw value is six bytes, lowest first: 10 27 00 00 00 00 in hex gives 0x2710, or
        // 10000.
        for (std::size_t b = 0; b < 6; ++b) raw |= std::uint64_t{entry[kRawOffset + b]} << (8 * b);
        const std::uint8_t low = entry[kRawOffset];
        switch (entry[0]) {
            case 5: info.media_errors = raw; break;
            case 9: info.power_on_hours = raw; break;
            case 12: info.power_cycles = raw; break;
            case 192: info.unsafe_shutdowns = raw; break;
            case 194:
                info.kind = SmartKind::WithTemperature;
                // Only the lowest byte is used, since many drives pack further readings such as
                // minimum and maximum into the higher ones.
                info.temperature_c = low;
                break;
            // The attribute is read as life left, so 93 becomes 7 percent used. Values over 100
            // give 0, as the subtraction would otherwise wrap in the narrow type.
            case 231: info.percent_used = low <= 100 ? static_cast<std::uint8_t>(100 - low) : 0; break;
            case 241:
                // The raw value is taken as 512-byte sectors: 2,000,000,000 of them give 1.024 TB.
                // Without this entry has_written_total stays unset, and the reliability counters
                // may still fill the drive.
                info.tb_written = static_cast<double>(raw) * 512.0 / 1e12;
                info.has_written_total = true;
                break;
            case 242: info.tb_read = static_cast<double>(raw) * 512.0 / 1e12; break;
            default: break;  // id 0 marks an unused entry; other ids are not shown
        }
    }
    return info;
}

}  // namespace tw
