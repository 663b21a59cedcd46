// PowerShell's reliability-counter JSON over arbitrary bytes: every record
// has a wear of at most 100 and a finite temperature, and merging it into a
// drive without values gives values exactly when the record has a wear.
#include <cmath>

#include "fuzz_support.h"
#include "smart/reliability.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const auto records = parse_reliability_output(fuzz::bytes_of(data, size));
    for (const ReliabilityRecord& record : records) {
        FUZZ_CHECK(!record.wear || *record.wear <= 100);
        FUZZ_CHECK(!record.temperature_c || std::isfinite(*record.temperature_c));

        SmartInfo info;
        info.drive_number = static_cast<std::uint32_t>(record.device_id);
        info.model = "Platte";
        if (info.drive_number != record.device_id) continue;
        merge_reliability(info, {record});
        FUZZ_CHECK((info.kind != SmartKind::NoValues) == record.wear.has_value());
        FUZZ_CHECK(info.percent_used <= 100);
        FUZZ_CHECK(info.model == "Platte");
    }
    return 0;
}
