// The schtasks argument splitter over arbitrary text: the pieces are the
// text's characters in order without quotes and without the blanks outside
// quotes, none is empty, and each piece survives being quoted and split again.
#include "fuzz_support.h"
#include "update/scheduled_tasks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    const std::string_view text = fuzz::bytes_of(data, size);
    const std::vector<std::string> pieces = split_task_arguments(text);

    std::string kept;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c != ' ' || quoted) {
            kept += c;
        }
    }
    std::string joined;
    std::string requoted;
    for (const std::string& piece : pieces) {
        FUZZ_CHECK(!piece.empty());
        FUZZ_CHECK(piece.find('"') == std::string::npos);
        joined += piece;
        requoted += " \"" + piece + "\"";
    }
    FUZZ_CHECK(joined == kept);
    FUZZ_CHECK(split_task_arguments(requoted) == pieces);
    return 0;
}
