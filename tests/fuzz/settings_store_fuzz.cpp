// The settings store and the window state over arbitrary file bytes: what
// was read, written and read again is the same map, the written text is
// stable, and the reading rules of single keys stay inside their ranges.
#include <cmath>

#include "base/settings_store.h"
#include "base/text.h"
#include "fuzz_support.h"

namespace tw {
namespace {

void check_round_trip(const SettingsStore::Map& values) {
    for (const auto& [key, value] : values) {
        FUZZ_CHECK(!key.empty());
        FUZZ_CHECK(key.find('=') == std::string::npos && key.find('\n') == std::string::npos);
        FUZZ_CHECK(value.find('\n') == std::string::npos);
    }
    const std::string written = serialize_settings(SettingsStore(values));
    FUZZ_CHECK(written.starts_with(kSettingsHeader));
    const SettingsStore again = parse_settings(written);
    FUZZ_CHECK(again.values() == values);
    FUZZ_CHECK(serialize_settings(again) == written);
}

void check_window_state(std::string_view bytes) {
    const SettingsStore::Map state = parse_key_value_lines(bytes, CommentRule::None);
    const std::string written = serialize_window_state(state);
    FUZZ_CHECK(parse_key_value_lines(written, CommentRule::None) == state);
}

void check_key_rules(const SettingsStore& store) {
    for (const auto& entry : store.values()) {
        if (const auto temperature = temperature_setting(store, entry.first)) {
            FUZZ_CHECK(std::isfinite(*temperature) && *temperature > -50 && *temperature < 150);
        }
    }
    (void)monitoring_enabled(store);
    (void)cpu_autostart_enabled(store);
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const std::string_view bytes = fuzz::bytes_of(data, size);
    const SettingsStore store = parse_settings(bytes);
    if (!is_valid_utf8(bytes)) FUZZ_CHECK(store.values().empty());
    check_round_trip(store.values());
    check_window_state(bytes);
    check_key_rules(store);
    return 0;
}
