// The GUID finder and the active-scheme reader over arbitrary bytes: what
// they find is a lower-case GUID that stands in the text, and a text that
// is one GUID is found whole.
#include "base/text.h"
#include "energie/power_plan.h"
#include "fuzz_support.h"

namespace {

void check_found(const std::optional<std::string>& guid, const std::string& lower_text) {
    if (!guid) return;
    FUZZ_CHECK(tw::is_guid(*guid));
    FUZZ_CHECK(*guid == tw::ascii_lower(*guid));
    FUZZ_CHECK(lower_text.find(*guid) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const std::string_view text = fuzz::bytes_of(data, size);
    const std::string lower = ascii_lower(text);
    const auto found = find_guid(text);
    check_found(found, lower);
    if (is_guid(text)) FUZZ_CHECK(found == lower);
    check_found(parse_active_scheme(text), lower);
    return 0;
}
