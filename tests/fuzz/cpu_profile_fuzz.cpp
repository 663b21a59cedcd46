// "CPU.xml" over arbitrary bytes: a profile that reads holds only known
// settings inside their limits, and writes back to the same profile.
#include "energie/cpu_profile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const auto profile = parse_cpu_profile(fuzz::bytes_of(data, size));
    if (!profile) {
        FUZZ_CHECK(!profile.error().empty());
        return 0;
    }
    FUZZ_CHECK(!profile->empty());
    for (const auto& [alias, value] : *profile) {
        if (alias == kPerformanceModeAlias) {
            FUZZ_CHECK(value <= kPerformanceModeMax);
        } else {
            const CpuSettingDef* setting = find_cpu_setting(alias);
            FUZZ_CHECK(setting != nullptr);
            FUZZ_CHECK(value <= setting->max);
        }
    }
    const std::string written = serialize_cpu_profile(*profile);
    const auto again = parse_cpu_profile(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *profile);
    return 0;
}
