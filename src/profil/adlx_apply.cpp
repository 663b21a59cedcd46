/*
 * Loads an Adrenalin export onto a card in one pass: check the card identity, find the ADLX
 * device, build the full value set, write it, read it back and compare. The value set is complete
 * before the first write, so an export with a missing value changes nothing on the card. The
 * report function runs this for the cards that have a profile and turns failures into text lines.
 */
#include "profil/adlx_apply.h"

#include <utility>

#include "adl/adlx_tuning.h"
#include "adl/tuning.h"
#include "base/text.h"
#include "profil/assignment.h"

namespace tw {
namespace {

struct ProfileKey {
    int feature;
    int state;
};

// Looks at the value alone and ignores whether its FEATURE is enabled; the error names the missing
// pair as feature/state.
Result<std::int32_t> required(const AdrenalinProfile& profile, ProfileKey key) {
    if (const auto found = find_value(profile, key.feature, key.state)) return found->value;
    return fail("Profil: Wert " + std::to_string(key.feature) + "/" + std::to_string(key.state) + " fehlt");
}

// Three outcomes: no value when the state is absent or its FEATURE is not enabled, otherwise false
// for 0 and true for other numbers. That keeps "not stated" apart from "off".
std::optional<bool> zero_rpm_from(const AdrenalinProfile& profile) {
    const auto found = find_value(profile, profile_feature::kZeroRpm, 0);
    if (!found || !found->feature_enabled) return std::nullopt;
    return found->value != 0;
}

Result<std::string> apply_file_through_adlx(const AdlxLibrary& adlx, const GpuCard& card,
                                            const std::string& profile_file) {
    const Result<AdrenalinProfile> profile = read_profile(profile_path(profile_file));
    if (!profile) return fail(profile.error());
    return apply_through_adlx(adlx, card, *profile, profile_file);
}

}  // namespace

Result<Werte> werte_from_profile(const AdrenalinProfile& profile) {
    // The table below holds pointers into this local object, so the loop fills it in place.
    Werte werte;
    // The order decides which missing value is reported.
    const std::pair<ProfileKey, std::int32_t*> fields[] = {
        {{profile_feature::kGpuClock, 4}, &werte.takt_max},   {{profile_feature::kGpuClock, 3}, &werte.takt_min},
        {{profile_feature::kVramClock, 0}, &werte.vram_max},  {{profile_feature::kVoltage, 0}, &werte.spannung},
        {{profile_feature::kPowerLimit, 0}, &werte.leistung},
    };
    for (const auto& [key, field] : fields) {
        const auto value = required(profile, key);
        if (!value) return fail(value.error());
        *field = *value;
    }
    // Optional, unlike the fields above: an export without this state still converts.
    if (const auto tdc = find_value(profile, 3, 1)) werte.tdc = tdc->value;
    // The curve is stored as alternating states, temperature on even ids and speed on odd ones:
    // point 2 reads states 4 and 5. One missing half fails the whole conversion.
    for (int point = 0; point < kFanCurvePoints; ++point) {
        const auto temperature = required(profile, {profile_feature::kFanCurve, 2 * point});
        if (!temperature) return fail(temperature.error());
        const auto speed = required(profile, {profile_feature::kFanCurve, 2 * point + 1});
        if (!speed) return fail(speed.error());
        werte.luefter.push_back({*temperature, *speed});
    }
    werte.zero_rpm = zero_rpm_from(profile);
    return werte;
}

Result<std::string> apply_through_adlx(const AdlxLibrary& adlx, const GpuCard& card, const AdrenalinProfile& profile,
                                       const std::string& profile_file) {
    if (!equals_ignoring_ascii_case(profile.dev_id, card.dev)) {
        return fail(profile_file + ": Profil gehört zu einer anderen Karte");
    }
    const AdlxGpu* gpu = find_adlx_gpu(adlx, card);
    if (gpu == nullptr) return fail("Karte in ADLX nicht gefunden.");
    const Result<Werte> werte = werte_from_profile(profile);
    if (!werte) return fail(werte.error());
    if (Status written = write_werte(adlx, *gpu, *werte); !written) return fail(written.error());
    // A successful write is not taken as proof; the values the card now reports decide. On a
    // mismatch the call fails, but what was written stays on the card.
    const Result<Werte> read_back = read_werte(adlx, *gpu);
    if (!read_back) return fail(read_back.error());
    if (!werte_match(*werte, *read_back)) {
        return fail(profile_file + ": nach dem Setzen weichen Werte ab (soll " + werte_text(*werte) + ", ist " +
                    werte_text(*read_back) + ")");
    }
    // Asked after the write, so it describes the state this load left behind.
    const bool custom = factory_state(adlx, *gpu) == FactoryState::Changed;
    return profile_file + " geladen über ADLX (Benutzerdefiniert: " + (custom ? "ja" : "nein") + ")";
}

std::string adlx_apply_report(const AdlxLibrary& adlx, const std::vector<GpuCard>& cards, const SettingsStore& store) {
    std::string report;
    // A failing card adds its error line and the loop goes on. Skipped cards still count towards
    // the number, so a label keeps the card's position in the list.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto profile_file = profile_of_card(cards[i], cards, store);
        if (!profile_file) continue;
        const Result<std::string> applied = apply_file_through_adlx(adlx, cards[i], *profile_file);
        report += card_label(cards[i], static_cast<int>(i + 1)) + ": " +
                  (applied ? *applied : "FEHLER " + applied.error()) + "\n";
    }
    return report;
}

}  // namespace tw
