// "smart.json" and "smart-tag.json" over arbitrary bytes: a file that reads
// as fresh holds at most 16 drives with values in their ranges, and writing
// it again reads back as the same list; the day state reads back as written.
#include <cmath>

#include "fuzz_support.h"
#include "smart/smart_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    constexpr std::int64_t kNow = 1'773'500'000;
    const std::string_view text = fuzz::bytes_of(data, size);

    if (const auto drives = parse_fresh_smart_json(text, kNow)) {
        FUZZ_CHECK(drives->size() <= kSmartJsonMaxDrives);
        for (const SmartInfo& info : *drives) {
            FUZZ_CHECK(std::isfinite(info.temperature_c));
            FUZZ_CHECK(std::isfinite(info.tb_written) && info.tb_written >= 0);
            FUZZ_CHECK(std::isfinite(info.tb_read) && info.tb_read >= 0);
            FUZZ_CHECK(!info.has_limits ||
                       (std::isfinite(info.warning_limit_c) && std::isfinite(info.critical_limit_c)));
            FUZZ_CHECK(info.kind != SmartKind::NoValues || info.percent_used == 0);
            FUZZ_CHECK(!info.has_written_today);
        }
        const auto again = parse_fresh_smart_json(smart_json_text(*drives, kNow), kNow);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *drives);
    }

    const SmartDayState state = parse_day_state(text);
    for (const auto& [key, tb] : state.start) FUZZ_CHECK(std::isfinite(tb));
    for (const auto& [key, tb] : state.last) FUZZ_CHECK(std::isfinite(tb));
    FUZZ_CHECK(parse_day_state(day_state_text(state)) == state);
    return 0;
}
