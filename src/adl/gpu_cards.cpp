/*
 * Finds the AMD cards through ADL, merges the adapter records that belong to one card, and reads
 * sensors and labels for them. list_cards is the centre: it filters the driver's records, derives
 * the slot from the PNP string, groups by bus and slot, then adds the link width from read_sensors
 * and sorts. open_and_list_cards wraps this in a retry loop for a driver that is not ready yet.
 */
#include "adl/gpu_cards.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/text.h"

namespace tw {
namespace {

// Sensor numbers of the driver's PMLog readout.
enum PmLogSensor : int {
    // These numbers index the driver's sensor array directly in read_sensors, so they must not be
    // renumbered.
    kGfxClock = 1,
    kMemClock = 2,
    kTempEdge = 8,
    kFanRpm = 14,
    kFanPercent = 15,
    kGfxActivity = 19,
    kGfxVoltage = 21,
    kAsicPower = 23,
    kTempHotspot = 27,
    kBusSpeed = 40,
    kBusLanes = 41,
    kBoardPower = 73,
};

// The driver's fixed-size text fields need not be terminated.
std::string field_text(const char (&field)[adl::kMaxPath]) {
    // Stops at the array size when there is no NUL, so the read stays inside the field.
    const std::size_t length = strnlen(field, adl::kMaxPath);
    return to_valid_utf8(std::string_view(field, length));
}

bool is_amd_vendor(std::int32_t vendor_id) {
    // 4098 is 0x1002, AMD's PCI vendor id; 1002 is the same digits taken as decimal.
    return vendor_id == 1002 || vendor_id == 4098;
}

// The text after "{prefix}" in the first "&"/"\"-separated part starting with it.
std::string pnp_part(const std::string& pnp, std::string_view prefix) {
    std::size_t start = 0;
    while (start <= pnp.size()) {
        // With no separator left, `end` is the text size and the next start lies one past it,
        // which ends the loop. In "PCI\VEN_1002&DEV_744C" the prefix "DEV_" gives "744C".
        const std::size_t end = std::min(pnp.find_first_of("&\\", start), pnp.size());
        const std::string_view part(pnp.data() + start, end - start);
        if (part.starts_with(prefix)) return std::string(part.substr(prefix.size()));
        start = end + 1;
    }
    return {};
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // At the last part `end` is npos; the huge count is cut by substr to the rest of the text.
        // Empty parts are kept, so positions stay meaningful to pci_slot.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

std::optional<std::string> display_resolution(const std::vector<DesktopDisplay>& displays,
                                              const std::string& device_name) {
    for (const DesktopDisplay& display : displays) {
        if (equals_ignoring_ascii_case(display.device_name, device_name)) return display.resolution;
    }
    return std::nullopt;
}

std::int32_t overdrive_version(const AdlLibrary& adl, std::int32_t adapter_index) {
    int supported = 0;
    int enabled = 0;
    int version = 0;
    // The zeros set above stand if the call writes nothing, so a failed query reads as no
    // Overdrive.
    adl.overdrive_caps(adl.context, adapter_index, &supported, &enabled, &version);
    return supported != 0 ? version : 0;
}

// Fills what one adapter record can tell; displays and link width are added by list_cards.
GpuCard new_card(const AdlLibrary& adl, const adl::AdapterInfo& info, const std::string& pnp, std::string slot) {
    GpuCard card;
    card.name = field_text(info.strAdapterName);
    card.subsys = pnp_part(pnp, "SUBSYS_");
    card.dev = pnp_part(pnp, "DEV_");
    card.rev = pnp_part(pnp, "REV_");
    card.slot = std::move(slot);
    card.adapter_index = info.iAdapterIndex;
    card.bus = info.iBusNumber;
    card.od_version = overdrive_version(adl, info.iAdapterIndex);
    return card;
}

void sort_cards(std::vector<GpuCard>& cards) {
    // An unknown width compares unequal to 16 and ranks with the narrower links. Buses 3 (x16), 9
    // (x4) and 11 (x16) come out as 11, 3, 9.
    const auto rank = [](const GpuCard& card) { return card.link_width == 16u ? 0 : 1; };
    std::stable_sort(cards.begin(), cards.end(), [&](const GpuCard& a, const GpuCard& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.bus > b.bus;
    });
}

}  // namespace

std::string normalize_pnp(const std::string& pnp) {
    const std::size_t last = pnp.rfind('&');
    // Only a tail of exactly two characters after the last "&" is dropped, and only with at least
    // seven "&" in all: "A&B&C&D\4&1a&0&0019&00" loses "&00", and the shortened text, with six,
    // would pass unchanged.
    if (last == std::string::npos || pnp.size() - last - 1 != 2) return pnp;
    if (std::count(pnp.begin(), pnp.end(), '&') <= 6) return pnp;
    return pnp.substr(0, last);
}

std::string pci_slot(const std::string& normalized_pnp) {
    const std::vector<std::string> parts = split(normalized_pnp, '\\');
    return parts.size() > 2 ? parts[2] : std::string();
}

GpuSensors read_sensors(const AdlLibrary& adl, std::int32_t adapter_index) {
    GpuSensors sensors;
    // The readout is optional in the driver library; without it, or when it fails, all the sensors
    // are absent.
    if (adl.pmlog_data_get == nullptr) return sensors;
    auto data = std::make_unique<adl::PmLogDataOutput>();
    data->size = sizeof(adl::PmLogDataOutput);
    if (adl.pmlog_data_get(adl.context, adapter_index, data.get()) != adl::kAdlOk) return sensors;
    const auto sensor = [&](int index) -> std::optional<std::int32_t> {
        const adl::SingleSensorData& entry = data->sensors[index];
        if (entry.supported == 0) return std::nullopt;
        return entry.value;
    };
    sensors.gfx_clock = sensor(kGfxClock);
    sensors.mem_clock = sensor(kMemClock);
    sensors.gfx_voltage = sensor(kGfxVoltage);
    // Board power is preferred; ASIC power stands in only where the board sensor is not supported.
    sensors.power = sensor(kBoardPower) ? sensor(kBoardPower) : sensor(kAsicPower);
    sensors.fan_percent = sensor(kFanPercent);
    sensors.fan_rpm = sensor(kFanRpm);
    sensors.temp_edge = sensor(kTempEdge);
    sensors.temp_hotspot = sensor(kTempHotspot);
    sensors.bus_lanes = sensor(kBusLanes);
    sensors.bus_speed = sensor(kBusSpeed);
    sensors.gfx_activity = sensor(kGfxActivity);
    return sensors;
}

Result<std::vector<GpuCard>> list_cards(const AdlLibrary& adl, const std::vector<DesktopDisplay>& displays) {
    std::vector<GpuCard> cards;
    int count = 0;
    // A failed count gives an empty list, not an error; open_and_list_cards retries in either
    // case.
    if (adl.number_of_adapters_get(adl.context, &count) != adl::kAdlOk || count <= 0) return cards;

    std::vector<adl::AdapterInfo> infos(static_cast<std::size_t>(std::min(count, kMaxAdapterRecords)));
    std::memset(infos.data(), 0, infos.size() * sizeof(adl::AdapterInfo));
    // Set after the clearing, which would wipe it.
    for (adl::AdapterInfo& info : infos) info.iSize = sizeof(adl::AdapterInfo);
    const int code =
        adl.adapter_info_get(adl.context, infos.data(), static_cast<int>(infos.size() * sizeof(adl::AdapterInfo)));
    if (code != adl::kAdlOk) return fail("Karten-Liste nicht lesbar (Fehler " + std::to_string(code) + ")");

    for (const adl::AdapterInfo& info : infos) {
        if (!is_amd_vendor(info.iVendorID)) continue;
        const std::string pnp = field_text(info.strPNPString);
        std::string slot = pci_slot(normalize_pnp(pnp));
        const auto display = display_resolution(displays, field_text(info.strDisplayName));
        // One card can appear in several adapter records. Later ones only contribute their
        // display, and the first one supplies the adapter index used for the sensors.
        const auto same_card = std::find_if(cards.begin(), cards.end(), [&](const GpuCard& card) {
            return card.bus == info.iBusNumber && card.slot == slot;
        });
        if (same_card != cards.end()) {
            if (display) same_card->displays.push_back(*display);
            continue;
        }
        GpuCard card = new_card(adl, info, pnp, std::move(slot));
        if (display) card.displays.push_back(*display);
        cards.push_back(std::move(card));
    }
    for (GpuCard& card : cards) {
        const auto lanes = read_sensors(adl, card.adapter_index).bus_lanes;
        // Zero or negative lanes leave the width absent, so the label shows "PCIe ?".
        if (lanes && *lanes > 0) card.link_width = static_cast<std::uint32_t>(*lanes);
    }
    sort_cards(cards);
    return cards;
}

std::string card_label(const GpuCard& card, int number) {
    return card_label(card, number, card.link_width ? "PCIe x" + std::to_string(*card.link_width) : "PCIe ?");
}

std::string card_label(const GpuCard& card, int number, const std::string& link) {
    return "GPU " + std::to_string(number) + " · Bus " + std::to_string(card.bus) + " · " + link;
}

std::string link_text(const GpuSensors& sensors) {
    if (!sensors.bus_lanes || *sensors.bus_lanes <= 0) return "PCIe ?";
    std::string text = "PCIe x" + std::to_string(*sensors.bus_lanes);
    // Outside 1 to 9 the generation is left off: 16 lanes give "PCIe x16 Gen 4" at speed 4 but
    // "PCIe x16" at speed 0.
    if (sensors.bus_speed && *sensors.bus_speed >= 1 && *sensors.bus_speed <= 9) {
        text += " Gen " + std::to_string(*sensors.bus_speed);
    }
    return text;
}

Result<std::pair<AdlLibrary, std::vector<GpuCard>>> open_and_list_cards(int wait_seconds, const DriverWaiting& driver) {
    // One attempt at once, plus one for each full pause that fits: with a pause of 5, a wait of 12
    // gives three attempts.
    const int attempts = wait_seconds > 0 ? wait_seconds / kDriverRetryPauseSeconds + 1 : 1;
    std::string error;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (attempt > 1) driver.pause(kDriverRetryPauseSeconds);
        auto adl = driver.open();
        if (!adl) {
            // Each failed attempt overwrites the error, so the caller gets the last one.
            error = adl.error();
            continue;
        }
        auto cards = list_cards(*adl, driver.displays());
        if (!cards) {
            error = cards.error();
        } else if (cards->empty()) {
            error = "Keine AMD-Grafikkarte gefunden";
        } else {
            return std::pair{*adl, std::move(*cards)};
        }
    }
    return fail(error);
}

}  // namespace tw
