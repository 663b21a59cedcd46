#pragma once
// What the tray's one-second tick puts into a history slot, from the plain
// readings of cards, CPU and the recorder's system sample.
#include <cstdint>
#include <optional>
#include <string>

#include "adl/gpu_cards.h"
#include "cpu/cpu_monitor.h"
#include "ueberwachung/system_sample.h"
#include "verlauf/history_ring.h"

namespace tw {

// The tray's history record.
struct HistoryRecorder {
    std::uint32_t* block = nullptr;  // the mapped block; null: no history this run
    std::string header_drives;       // the letters last put into the header
    std::optional<CpuSample> cpu_sample;
    std::optional<SystemSample> recorder_sample;
    std::optional<double> recorder_sample_at_s;  // monotonic
};

inline constexpr double kRecorderSampleIntervalS = 5.0;

// Card 1-based; hotspot, edge temperature, clock, power and load.
void add_card_values(HistoryValues& values, std::size_t card_number, const GpuSensors& sensors);
// Total load, and the mean clock in GHz over the processors whose clock is known.
void add_cpu_values(HistoryValues& values, const CpuSample& sample);
// Disk write rates and each card's dedicated GPU memory.
void add_recorder_values(HistoryValues& values, const SystemSample& sample, std::size_t card_count);
// The letters of the first eight drives.
std::string history_drive_letters(const SystemSample& sample);

}  // namespace tw
