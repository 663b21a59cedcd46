#pragma once
// The one-hour history block shared between the tray (writer) and the window
// (reader): its layout, the one table of series, the slot writer and the
// reader's copy. The block is plain memory here; mapping it is the adapter's
// job (history_block_win.h).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::uint32_t kHistoryMagic = 0x54575632;  // "TWV2"
inline constexpr std::uint32_t kHistorySlots = 3600;
inline constexpr std::size_t kHistoryCards = 3;
inline constexpr std::size_t kHistoryDrives = 8;
inline constexpr std::size_t kHistorySeries = kHistoryCards * 6 + 3 + kHistoryDrives;  // 29
inline constexpr std::size_t kHistoryHeaderBytes = 64;
inline constexpr std::size_t kHistoryBlockBytes = kHistoryHeaderBytes + kHistorySeries * kHistorySlots * 4;
inline constexpr std::size_t kHistoryBlockWords = kHistoryBlockBytes / 4;

// Per card, in this order.
enum class GpuMetric : std::size_t { hotspot, temp, clock, vram, power, load };
inline constexpr std::size_t kGpuMetrics = 6;
inline constexpr std::size_t kCpuLoadSeries = kHistoryCards * kGpuMetrics;  // 18
inline constexpr std::size_t kCpuClockSeries = kCpuLoadSeries + 1;
inline constexpr std::size_t kSsdWriteSeries = kCpuLoadSeries + 2;
inline constexpr std::size_t kFirstDriveSeries = kCpuLoadSeries + 3;  // 21

// Card 1..3; a card beyond the third has no series.
std::optional<std::size_t> gpu_series(std::size_t card_number, GpuMetric metric);
// Drive 1..8; beyond the eighth, no series.
std::optional<std::size_t> drive_series(std::size_t drive_number);

// The one table of series names for writer, reader and window: "GPU1 Hotspot"
// … "GPU3 Last", "CPU Last", "CPU Takt", "SSD Schreiben", "Platte1 Schreiben"
// … "Platte8 Schreiben".
const std::array<std::string, kHistorySeries>& history_series_names();
std::optional<std::size_t> history_series_index(std::string_view name);

// One second of all series; NaN means no value in that second.
using HistoryValues = std::array<float, kHistorySeries>;
inline constexpr std::uint32_t kQuietNanBits = 0x7FC00000;
HistoryValues empty_history_values();
// Stores a finite value; anything else stays NaN.
void set_history_value(HistoryValues& values, std::optional<std::size_t> series, std::optional<double> value);

// The writer's side. `block` points at kHistoryBlockWords words, 4-aligned.
std::uint32_t history_writer_id(std::uint64_t unix_ms, std::uint32_t process_id, std::uint32_t blocks_before);
void init_history_header(std::uint32_t* block, std::uint32_t writer_id);
// Letters outside A–Z and a–z, and positions without a drive, are written as 0.
void write_history_drives(std::uint32_t* block, std::string_view letters);
// The slot first, then next_slot, filled and written (released last).
void write_history_slot(std::uint32_t* block, const HistoryValues& values);

struct HistoryHeader {
    std::uint32_t magic = 0;
    std::uint32_t series_count = 0;
    std::uint32_t slots = 0;
    std::uint32_t next_slot = 0;
    std::uint32_t filled = 0;
    std::uint32_t written = 0;
    std::string drives;  // up to the first 0 byte, at most 8
    std::uint32_t writer_id = 0;
};
HistoryHeader read_history_header(const std::uint32_t* block);
bool history_block_accepted(const std::uint32_t* block);

// The window's copy: the samples oldest first, at most one hour of them.
class HistorySamples {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const HistoryValues& operator[](std::size_t index) const { return ring_[(start_ + index) % kHistorySlots]; }
    void clear() { start_ = size_ = 0; }
    HistoryValues& append();  // drops the oldest once an hour is held
    void drop_front(std::size_t count);

private:
    std::vector<HistoryValues> ring_;
    std::size_t start_ = 0;
    std::size_t size_ = 0;
};

struct HistoryCopy {
    HistorySamples samples;
    std::uint32_t writer_id = 0;
    std::uint32_t written = 0;
    bool has_data = false;
    bool unavailable = false;
    std::string drives;  // letters for the "Platte" labels
};

// What the window and an export say when there is no copy to show.
inline constexpr std::string_view kNoHistoryText =
    "Kein Verlauf: Der Tray läuft nicht (oder hat noch keinen Punkt geschrieben).";

// `block` is null when the block could not be opened, mapped or accepted.
// True when the window must repaint.
bool copy_new_history(const std::uint32_t* block, HistoryCopy& copy);

}  // namespace tw
