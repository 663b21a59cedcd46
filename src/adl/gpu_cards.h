#pragma once
// The AMD cards as the driver lists them, in the fixed order that gives each
// card its number, and their live sensor readout.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adl/adl_library.h"

namespace tw {

struct GpuCard {
    std::string name;
    std::string subsys;
    std::string dev;
    std::string rev;
    std::string slot;
    std::vector<std::string> displays;  // "{width}×{height}" or "?"
    std::optional<std::uint32_t> link_width;
    std::int32_t adapter_index = 0;
    std::int32_t bus = 0;
    std::int32_t od_version = 0;
};

// Every field is absent when the driver does not report it.
struct GpuSensors {
    std::optional<std::int32_t> gfx_clock;     // MHz
    std::optional<std::int32_t> mem_clock;     // MHz
    std::optional<std::int32_t> gfx_voltage;   // mV
    std::optional<std::int32_t> power;         // W, board power preferred
    std::optional<std::int32_t> fan_percent;   // %
    std::optional<std::int32_t> fan_rpm;       // 1/min
    std::optional<std::int32_t> temp_edge;     // °C
    std::optional<std::int32_t> temp_hotspot;  // °C
    std::optional<std::int32_t> bus_lanes;
    std::optional<std::int32_t> bus_speed;     // PCIe generation
    std::optional<std::int32_t> gfx_activity;  // %
};

// A display attached to the desktop: its device name ("\\.\DISPLAY1") and
// its resolution text.
struct DesktopDisplay {
    std::string device_name;
    std::string resolution;
};

// Drops the per-output suffix the driver appends to an output's PNP string.
std::string normalize_pnp(const std::string& pnp);
// The PCI slot identity: part 2 of the normalised PNP string split at "\".
std::string pci_slot(const std::string& normalized_pnp);

GpuSensors read_sensors(const AdlLibrary& adl, std::int32_t adapter_index);

// Adapter records read at most. A PC has a few per card (one per output);
// a driver reporting millions must not make the listing allocate gigabytes.
inline constexpr int kMaxAdapterRecords = 1024;

// The cards in their fixed order; an empty list is not an error here.
Result<std::vector<GpuCard>> list_cards(const AdlLibrary& adl, const std::vector<DesktopDisplay>& displays);

// "GPU {n} · Bus {bus} · {link}", by default with the link width known at
// listing time.
std::string card_label(const GpuCard& card, int number);
std::string card_label(const GpuCard& card, int number, const std::string& link);
// "PCIe x16 Gen 4" from a live readout, "PCIe ?" without lanes.
std::string link_text(const GpuSensors& sensors);

struct DriverWaiting {
    std::function<Result<AdlLibrary>()> open;
    std::function<std::vector<DesktopDisplay>()> displays;
    std::function<void(int seconds)> pause;
};

inline constexpr int kDriverRetryPauseSeconds = 5;

// Opens the driver and lists the cards, retrying for up to `wait_seconds`
// (at most wait/5 + 1 attempts, 5 s apart); an empty list counts as failure.
Result<std::pair<AdlLibrary, std::vector<GpuCard>>> open_and_list_cards(int wait_seconds, const DriverWaiting& driver);

}  // namespace tw
