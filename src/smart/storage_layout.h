/*
 * Pairs each DeviceIoControl code with the structures that travel through it. A property query
 * sends PropertyQuery, whose tail is overlaid by ProtocolSpecificData for protocol data, and gets
 * back a DeviceDescriptor or a ProtocolDataDescriptor. The protocol command and the ATA
 * pass-through send a header that gives the offsets of the data in the same buffer. The
 * static_asserts pin sizes and offsets, so a changed field stops the build instead of shifting
 * bytes in a request.
 */
#pragma once
// The storage structures the drive queries exchange with Windows, declared
// with the layout of the Windows SDK (x64) so that the request buffers can be
// built and the answers read on any platform. Every length and offset the
// reader uses is derived from these declarations.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tw::storage {

// On a big-endian host the copied multi-byte fields would have their bytes in the wrong order.
static_assert(std::endian::native == std::endian::little, "the buffers are filled by copying these structures");

// DeviceIoControl codes (CTL_CODE of winioctl.h and ntddscsi.h).
inline constexpr std::uint32_t kIoctlStorageQueryProperty = 0x002D1400;
// CTL_CODE packs device type << 16, access << 14, function << 2 and method: 0x2D, 3, 0x4F0 and 0
// give 0x002DD3C0. Access 3 means the handle must be opened for reading and writing.
inline constexpr std::uint32_t kIoctlStorageProtocolCommand = 0x002DD3C0;
// Built the same way from 4, 3, 0x40B and 0, so it needs read and write access too.
inline constexpr std::uint32_t kIoctlAtaPassThrough = 0x0004D02C;

// STORAGE_PROPERTY_ID, STORAGE_QUERY_TYPE, STORAGE_PROTOCOL_TYPE and the
// NVMe data types.
inline constexpr std::uint32_t kStorageDeviceProperty = 0;
inline constexpr std::uint32_t kStorageDeviceProtocolSpecificProperty = 50;
inline constexpr std::uint32_t kPropertyStandardQuery = 0;
inline constexpr std::uint32_t kProtocolTypeNvme = 3;
inline constexpr std::uint32_t kNvmeDataTypeIdentify = 1;
inline constexpr std::uint32_t kNvmeDataTypeLogPage = 2;

// STORAGE_PROPERTY_QUERY
struct PropertyQuery {
    std::uint32_t property_id;
    std::uint32_t query_type;
    std::uint8_t additional_parameters[1];
};
// The fields end at byte 9 and alignment rounds the size up to 12, so sizeof is not where the
// parameters begin: they start at 8.
static_assert(sizeof(PropertyQuery) == 12);
static_assert(offsetof(PropertyQuery, additional_parameters) == 8);

// STORAGE_PROTOCOL_SPECIFIC_DATA
struct ProtocolSpecificData {
    std::uint32_t protocol_type;
    std::uint32_t data_type;
    // For NVMe the data type decides the meaning: the CNS value for an identify, the page id for a
    // log page.
    std::uint32_t protocol_data_request_value;
    std::uint32_t protocol_data_request_sub_value;
    // Data placed right behind this structure has offset 40, which is byte 8 + 40 = 48 of the
    // whole buffer.
    std::uint32_t protocol_data_offset;  // from the start of this structure
    std::uint32_t protocol_data_length;
    std::uint32_t fixed_protocol_return_data;
    std::uint32_t protocol_data_request_sub_value2;
    std::uint32_t protocol_data_request_sub_value3;
    std::uint32_t protocol_data_request_sub_value4;
};
static_assert(sizeof(ProtocolSpecificData) == 40);
static_assert(offsetof(ProtocolSpecificData, protocol_data_offset) == 16);
static_assert(offsetof(ProtocolSpecificData, protocol_data_length) == 20);

// STORAGE_PROTOCOL_DATA_DESCRIPTOR: what the protocol query returns.
struct ProtocolDataDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    ProtocolSpecificData protocol_specific_data;
};
static_assert(sizeof(ProtocolDataDescriptor) == 48);
// Request and answer hold the protocol data at the same byte 8, so one buffer can serve both and
// data offsets count from the same place.
static_assert(offsetof(ProtocolDataDescriptor, protocol_specific_data) ==
              offsetof(PropertyQuery, additional_parameters));

// STORAGE_DEVICE_DESCRIPTOR
struct DeviceDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    std::uint8_t device_type;
    std::uint8_t device_type_modifier;
    std::uint8_t removable_media;
    std::uint8_t command_queueing;
    // This and the next three offsets count from the start of the descriptor to a zero-terminated
    // string; 0 means the device gave none.
    std::uint32_t vendor_id_offset;
    std::uint32_t product_id_offset;
    std::uint32_t product_revision_offset;
    std::uint32_t serial_number_offset;
    std::uint32_t bus_type;
    std::uint32_t raw_properties_length;
    std::uint8_t raw_device_properties[1];
};
// raw_device_properties starts at byte 36; the last three of the 40 bytes are padding.
static_assert(sizeof(DeviceDescriptor) == 40);
static_assert(offsetof(DeviceDescriptor, vendor_id_offset) == 12);
static_assert(offsetof(DeviceDescriptor, product_id_offset) == 16);
static_assert(offsetof(DeviceDescriptor, serial_number_offset) == 24);
static_assert(offsetof(DeviceDescriptor, bus_type) == 28);

// STORAGE_PROTOCOL_COMMAND (Windows 10 SDK)
struct ProtocolCommand {
    std::uint32_t version;
    std::uint32_t length;
    std::uint32_t protocol_type;
    std::uint32_t flags;
    std::uint32_t return_status;
    std::uint32_t error_code;
    std::uint32_t command_length;
    std::uint32_t error_info_length;
    std::uint32_t data_to_device_transfer_length;
    std::uint32_t data_from_device_transfer_length;
    std::uint32_t time_out_value;
    std::uint32_t error_info_offset;
    std::uint32_t data_to_device_buffer_offset;
    std::uint32_t data_from_device_buffer_offset;
    std::uint32_t command_specific;
    std::uint32_t reserved0;
    std::uint32_t fixed_protocol_return_data;
    std::uint32_t fixed_protocol_return_data2;
    std::uint32_t reserved1[2];
    std::uint8_t command[1];
};
static_assert(sizeof(ProtocolCommand) == 84);
static_assert(offsetof(ProtocolCommand, return_status) == 16);
static_assert(offsetof(ProtocolCommand, command_length) == 24);
static_assert(offsetof(ProtocolCommand, data_from_device_transfer_length) == 36);
static_assert(offsetof(ProtocolCommand, time_out_value) == 40);
static_assert(offsetof(ProtocolCommand, data_from_device_buffer_offset) == 52);
static_assert(offsetof(ProtocolCommand, command_specific) == 56);
// A 64-byte NVMe command placed here ends at byte 144, far past sizeof (84), so buffer lengths
// must be computed from this offset and not from sizeof.
static_assert(offsetof(ProtocolCommand, command) == 80);

inline constexpr std::uint32_t kProtocolStructureVersion = 1;  // STORAGE_PROTOCOL_STRUCTURE_VERSION
inline constexpr std::uint32_t kNvmeAdminCommand = 1;          // STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND
inline constexpr std::uint32_t kNvmeCommandLength = 64;        // STORAGE_PROTOCOL_COMMAND_LENGTH_NVME

// ATA_PASS_THROUGH_EX (x64: DataBufferOffset is a ULONG_PTR)
struct AtaPassThroughEx {
    std::uint16_t length;
    std::uint16_t ata_flags;
    std::uint8_t path_id;
    std::uint8_t target_id;
    std::uint8_t lun;
    std::uint8_t reserved_as_uchar;
    std::uint32_t data_transfer_length;
    std::uint32_t time_out_value;
    std::uint32_t reserved_as_ulong;
    // Its 8-byte alignment leaves four hidden bytes after reserved_as_ulong, moving it from 20 to
    // 24. With a 4-byte ULONG_PTR it would sit at 20 and the layout would no longer match.
    std::uint64_t data_buffer_offset;
    std::uint8_t previous_task_file[8];
    // Carries the ATA registers both ways: the command goes in here, and the drive's status and
    // error registers come back in the same bytes.
    std::uint8_t current_task_file[8];
};
static_assert(sizeof(AtaPassThroughEx) == 48);
static_assert(offsetof(AtaPassThroughEx, data_transfer_length) == 8);
static_assert(offsetof(AtaPassThroughEx, data_buffer_offset) == 24);
static_assert(offsetof(AtaPassThroughEx, current_task_file) == 40);

inline constexpr std::uint16_t kAtaFlagsDrdyRequired = 1;
inline constexpr std::uint16_t kAtaFlagsDataIn = 2;

}  // namespace tw::storage
