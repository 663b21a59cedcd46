/*
 * Keeps one ADL connection in an optional and passes the tray's calls on to the free functions of
 * the same names. reconnect has to succeed before the other calls reach the driver; until then
 * they return an error or nothing.
 */
#include "tray/adl_tray_driver.h"

#include "adl/adlx_library.h"

namespace tw {

Result<std::vector<GpuCard>> AdlTrayDriver::reconnect() {
    (void)cached_adlx(true);  // its failure only leaves the factory state unknown
    auto adl = hooks_.open_adl();
    if (!adl) return fail(adl.error());
    auto cards = tw::list_cards(*adl, hooks_.displays());
    if (!cards) return fail(cards.error());
    if (cards->empty()) return fail("keine AMD-Karte gefunden");
    // Stored last, once cards were found, so a failed reconnect leaves the earlier connection in
    // place. disconnect is what drops it.
    adl_ = *adl;
    return cards;
}

Result<std::vector<GpuCard>> AdlTrayDriver::list_cards() {
    if (!adl_) return fail("keine AMD-Karte gefunden");
    return tw::list_cards(*adl_, hooks_.displays());
}

Result<ProfileComparison> AdlTrayDriver::compare(const GpuCard& card, const std::string& profile_file) {
    if (!adl_) return fail("Treiber nicht erreichbar");
    return tw::compare(*adl_, card, profile_file);
}

ApplyReport AdlTrayDriver::apply(const GpuCard& card, const std::string& profile_file) {
    if (!adl_) return {false, "Treiber nicht erreichbar"};
    return tw::apply(*adl_, card, profile_file);
}

std::optional<GpuSensors> AdlTrayDriver::sensors(const GpuCard& card) const {
    if (!adl_) return std::nullopt;
    return read_sensors(*adl_, card.adapter_index);
}

}  // namespace tw
