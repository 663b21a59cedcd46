// Epic manifests over arbitrary bytes: a game read from one has trimmed,
// non-empty texts and a program path with "\" only, which joined again with
// its own folder stays the same when it is absolute.
#include "base/text.h"
#include "fuzz_support.h"
#include "spiele/store_suggestions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const auto game = read_epic_manifest(fuzz::bytes_of(data, size));
    if (!game) return 0;
    FUZZ_CHECK(game->source == kEpic);
    FUZZ_CHECK(!game->name.empty() && trim(game->name) == game->name);
    FUZZ_CHECK(!game->folder.empty() && trim(game->folder) == game->folder);
    FUZZ_CHECK(is_valid_utf8(game->name) && is_valid_utf8(game->folder));
    FUZZ_CHECK(game->exe.has_value() && !game->exe->empty());
    FUZZ_CHECK(game->exe->find('/') == std::string::npos);
    FUZZ_CHECK(is_valid_utf8(*game->exe));
    const std::string& exe = *game->exe;
    if ((exe.size() >= 2 && exe[1] == ':') || exe.starts_with("\\\\")) {
        FUZZ_CHECK(epic_program_path(game->folder, exe) == exe);
    }
    return 0;
}
