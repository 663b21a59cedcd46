// "spiele.json" over arbitrary bytes: whatever reads is written back as
// valid JSON that reads as the same list, and writing is stable.
#include "fuzz_support.h"
#include "spiele/games_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const auto games = parse_games(fuzz::bytes_of(data, size));
    if (!games) {
        FUZZ_CHECK(!games.error().empty());
        return 0;
    }
    for (const GameEntry& entry : games->entries) FUZZ_CHECK(!entry.path.empty());
    const std::string written = serialize_games(*games);
    const auto again = parse_games(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *games);
    FUZZ_CHECK(serialize_games(*again) == written);
    return 0;
}
