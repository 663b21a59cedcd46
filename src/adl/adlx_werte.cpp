/*
 * Compares two value sets and prints one, without calling ADLX. Both functions have to be extended
 * when Werte gains a field.
 */
#include "adl/adlx_werte.h"

#include <string>

namespace tw {
namespace {

std::string optional_text(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : "-";
}

}  // namespace

// An absent optional in `written` accepts whatever was read, but a present one needs an equal
// value: TDC 5 against an absent TDC is a mismatch. The curve must agree in length, order and
// values.
bool werte_match(const Werte& written, const Werte& read_back) {
    return written.takt_min == read_back.takt_min && written.takt_max == read_back.takt_max &&
           written.spannung == read_back.spannung && written.vram_max == read_back.vram_max &&
           written.leistung == read_back.leistung && (!written.tdc || written.tdc == read_back.tdc) &&
           written.luefter == read_back.luefter && (!written.zero_rpm || written.zero_rpm == read_back.zero_rpm);
}

std::string werte_text(const Werte& werte) {
    std::string fan;
    for (const FanPoint& point : werte.luefter) {
        if (!fan.empty()) fan += " ";
        fan += std::to_string(point.temperature_c) + "°C/" + std::to_string(point.speed_percent) + "%";
    }
    // Tests presence first, because "aus" is a stored false and "-" no value.
    const std::string zero_rpm = !werte.zero_rpm ? "-" : *werte.zero_rpm ? "an" : "aus";
    return "takt_min=" + std::to_string(werte.takt_min) + " takt_max=" + std::to_string(werte.takt_max) +
           " spannung=" + std::to_string(werte.spannung) + " vram_max=" + std::to_string(werte.vram_max) +
           " leistung=" + std::to_string(werte.leistung) + " tdc=" + optional_text(werte.tdc) + " luefter=[" + fan +
           "] zero_rpm=" + zero_rpm;
}

}  // namespace tw
