#include "adl/adlx_werte.h"

#include <string>
#include <utility>

namespace tw {
namespace {

struct ProfileKey {
    int feature;
    int state;
};

constexpr int kZeroRpmFeature = 17;
constexpr int kFanFeature = 22;

Result<std::int32_t> required(const AdrenalinProfile& profile, ProfileKey key) {
    if (const auto found = find_value(profile, key.feature, key.state))
        return found->value;
    return fail("Profil: Wert " + std::to_string(key.feature) + "/" + std::to_string(key.state) +
                " fehlt");
}

std::optional<bool> zero_rpm_from(const AdrenalinProfile& profile) {
    const auto found = find_value(profile, kZeroRpmFeature, 0);
    if (!found || !found->feature_enabled)
        return std::nullopt;
    return found->value != 0;
}

std::string optional_text(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : "-";
}

}  // namespace

Result<Werte> werte_from_profile(const AdrenalinProfile& profile) {
    Werte werte;
    // The order decides which missing value is reported.
    const std::pair<ProfileKey, std::int32_t*> fields[] = {
        {{26, 4}, &werte.takt_max}, {{26, 3}, &werte.takt_min}, {{5, 0}, &werte.vram_max},
        {{12, 0}, &werte.spannung}, {{3, 0}, &werte.leistung},
    };
    for (const auto& [key, field] : fields) {
        const auto value = required(profile, key);
        if (!value)
            return fail(value.error());
        *field = *value;
    }
    if (const auto tdc = find_value(profile, 3, 1))
        werte.tdc = tdc->value;
    for (int point = 0; point < kFanCurvePoints; ++point) {
        const auto temperature = required(profile, {kFanFeature, 2 * point});
        if (!temperature)
            return fail(temperature.error());
        const auto speed = required(profile, {kFanFeature, 2 * point + 1});
        if (!speed)
            return fail(speed.error());
        werte.luefter.push_back({*temperature, *speed});
    }
    werte.zero_rpm = zero_rpm_from(profile);
    return werte;
}

bool werte_match(const Werte& written, const Werte& read_back) {
    return written.takt_min == read_back.takt_min && written.takt_max == read_back.takt_max &&
           written.spannung == read_back.spannung && written.vram_max == read_back.vram_max &&
           written.leistung == read_back.leistung &&
           (!written.tdc || written.tdc == read_back.tdc) && written.luefter == read_back.luefter &&
           (!written.zero_rpm || written.zero_rpm == read_back.zero_rpm);
}

std::string werte_text(const Werte& werte) {
    std::string fan;
    for (const FanPoint& point : werte.luefter) {
        if (!fan.empty())
            fan += " ";
        fan +=
            std::to_string(point.temperature_c) + "°C/" + std::to_string(point.speed_percent) + "%";
    }
    const std::string zero_rpm = !werte.zero_rpm ? "-" : *werte.zero_rpm ? "an" : "aus";
    return "takt_min=" + std::to_string(werte.takt_min) +
           " takt_max=" + std::to_string(werte.takt_max) +
           " spannung=" + std::to_string(werte.spannung) +
           " vram_max=" + std::to_string(werte.vram_max) +
           " leistung=" + std::to_string(werte.leistung) + " tdc=" + optional_text(werte.tdc) +
           " luefter=[" + fan + "] zero_rpm=" + zero_rpm;
}

}  // namespace tw
