// powercfg "/qh" output over arbitrary bytes: every value read belongs to a
// setting GUID that stands in the output.
#include "base/text.h"
#include "energie/power_plan.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const std::string_view output = fuzz::bytes_of(data, size);
    const std::string lower = ascii_lower(output);
    for (const auto& [setting, value] : parse_processor_values(output)) {
        FUZZ_CHECK(is_guid(setting));
        FUZZ_CHECK(setting == ascii_lower(setting));
        FUZZ_CHECK(lower.find(setting) != std::string::npos);
    }
    return 0;
}
