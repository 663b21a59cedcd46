/*
 * Builds the byte buffers that the tests hand to the decoders in place of real drive answers. put
 * and put_text write at an offset and grow the buffer when needed, and the other builders lay out
 * whole structures on top of them. The data from HealthLog::bytes or identify_block is normally
 * wrapped by protocol_answer before a decoder sees it. Numbers land in host byte order, which is
 * little-endian on Windows.
 */
#pragma once
// Byte fixtures for the drive answers, written field by field.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "smart/smart_decode.h"

namespace tw::testing {

// The type of T sets how many bytes are written, so callers name it where a literal would deduce
// int. memcpy allows unaligned offsets such as the health log's temperature at byte 1.
template <class T>
void put(Bytes& bytes, std::size_t offset, T value) {
    if (bytes.size() < offset + sizeof value) bytes.resize(offset + sizeof value);
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Adds no terminator; a caller that needs one appends it.
inline void put_text(Bytes& bytes, std::size_t offset, const std::string& text) {
    if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size());
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// A 512-byte NVMe health log.
struct HealthLog {
    std::uint8_t critical_warning = 0;
    std::uint16_t temperature_k = 0;
    std::uint8_t spare = 100;
    std::uint8_t percent_used = 0;
    std::uint64_t units_read_low = 0, units_read_high = 0;
    std::uint64_t units_written_low = 0, units_written_high = 0;
    std::uint64_t power_cycles = 0, power_on_hours = 0, unsafe_shutdowns = 0, media_errors = 0;

    Bytes bytes() const {
        Bytes log(512, 0);
        log[0] = critical_warning;
        put(log, 1, temperature_k);
        log[3] = spare;
        log[5] = percent_used;
        put(log, 32, units_read_low);
        put(log, 40, units_read_high);
        put(log, 48, units_written_low);
        put(log, 56, units_written_high);
        // These counters lie 16 bytes apart, but only the low eight bytes are set. The upper half
        // stays zero.
        put(log, 112, power_cycles);
        put(log, 128, power_on_hours);
        put(log, 144, unsafe_shutdowns);
        put(log, 160, media_errors);
        return log;
    }
};

// STORAGE_PROTOCOL_DATA_DESCRIPTOR followed by the data, as the property
// query answers: the data offset counts from byte 8.
inline Bytes protocol_answer(const Bytes& data, std::uint32_t data_length, std::uint32_t data_offset = 40) {
    Bytes answer(48, 0);
    put<std::uint32_t>(answer, 8 + 16, data_offset);
    // Written as given and not compared with data.size(), so a test can announce 511 bytes and
    // still attach 512.
    put<std::uint32_t>(answer, 8 + 20, data_length);
    // With the default 40 this is 8 + 40 = 48, the header size, so the data follows at once. A
    // larger offset leaves a gap of zeros.
    answer.resize(8 + data_offset, 0);
    answer.insert(answer.end(), data.begin(), data.end());
    return answer;
}

// A 4096-byte identify controller block with WCTEMP and CCTEMP.
inline Bytes identify_block(std::uint16_t warning_k, std::uint16_t critical_k) {
    Bytes data(4096, 0);
    put(data, 266, warning_k);
    put(data, 268, critical_k);
    return data;
}

// ATA SMART data: 512 bytes, attribute entries of 12 bytes from byte 2.
struct Attribute {
    std::uint8_t id;
    std::uint64_t raw;  // 48 bits used
};
inline Bytes smart_data(std::initializer_list<Attribute> attributes) {
    Bytes data(512, 0);
    // There is no bounds check: 42 entries fit, the last one starting at byte 494.
    std::size_t entry = 2;
    for (const Attribute& a : attributes) {
        data[entry] = a.id;
        data[entry + 3] = 100;  // current
        data[entry + 4] = 100;  // worst
        // Lowest byte first: 0x123456789A is stored as 9A 78 56 34 12 00.
        for (std::size_t b = 0; b < 6; ++b) data[entry + 5 + b] = static_cast<std::uint8_t>(a.raw >> (8 * b));
        entry += 12;
    }
    return data;
}

// STORAGE_DEVICE_DESCRIPTOR with strings placed after the 40-byte header.
inline Bytes descriptor(std::uint32_t bus, const std::string& vendor, const std::string& product,
                        const std::string& serial) {
    Bytes bytes(40, 0);
    put<std::uint32_t>(bytes, 0, 1);
    put<std::uint32_t>(bytes, 28, bus);
    const auto place = [&](std::size_t offset_field, const std::string& text) {
        // Leaves the offset field at 0, which stands for "no string".
        if (text.empty()) return;
        // The offset has to be taken before put_text grows the buffer.
        put<std::uint32_t>(bytes, offset_field, static_cast<std::uint32_t>(bytes.size()));
        put_text(bytes, bytes.size(), text);
        bytes.push_back(0);
    };
    place(12, vendor);
    place(16, product);
    place(24, serial);
    // The total size is known only after the last string has been placed.
    put<std::uint32_t>(bytes, 4, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

}  // namespace tw::testing
