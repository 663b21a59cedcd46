#pragma once
// The value set written to and read from a card through ADLX.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct FanPoint {
    std::int32_t temperature_c = 0;
    std::int32_t speed_percent = 0;

    bool operator==(const FanPoint&) const = default;
};

inline constexpr int kFanCurvePoints = 5;

struct Werte {
    std::int32_t takt_min = 0;        // MHz
    std::int32_t takt_max = 0;        // MHz
    std::int32_t spannung = 0;        // mV
    std::int32_t vram_max = 0;        // MHz
    std::int32_t leistung = 0;        // %
    std::optional<std::int32_t> tdc;  // %
    std::vector<FanPoint> luefter;
    std::optional<bool> zero_rpm;  // absent: leave unchanged
};

// Whether `read_back` carries what `written` asked for: a TDC or Zero-RPM
// left out of `written` is not compared.
bool werte_match(const Werte& written, const Werte& read_back);

// Debugging notation naming all eight fields.
std::string werte_text(const Werte& werte);

}  // namespace tw
