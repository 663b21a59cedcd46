// Steam's vdf lines over arbitrary bytes: every pair lies within one line, the
// pairs written back with their escapes read back as the same pairs, and a
// manifest that gives a game names a folder below the library.
#include <string>

#include "base/text.h"
#include "fuzz_support.h"
#include "spiele/store_suggestions.h"

namespace {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const std::string_view text = fuzz::bytes_of(data, size);

    const auto pairs = read_vdf_pairs(text);
    FUZZ_CHECK(pairs.size() <= split_lines(text).size());
    std::string written;
    for (const VdfPair& pair : pairs) {
        FUZZ_CHECK(pair.key.find('\n') == std::string::npos);
        FUZZ_CHECK(pair.value.find('\n') == std::string::npos);
        written += "\t" + quoted(pair.key) + "\t\t" + quoted(pair.value) + "\r\n";
    }
    FUZZ_CHECK(read_vdf_pairs(written) == pairs);

    constexpr std::string_view kLibrary = "D:\\Bibliothek";
    if (const auto game = read_steam_manifest(text, kLibrary)) {
        FUZZ_CHECK(!trim(game->name).empty());
        FUZZ_CHECK(game->folder.starts_with("D:\\Bibliothek\\steamapps\\common\\"));
        FUZZ_CHECK(!game->exe.has_value() && game->source == kSteam);
    }
    return 0;
}
