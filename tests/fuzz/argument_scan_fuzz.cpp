// The argument scan over arbitrary argument lists (one argument per line of
// the input). What the scan reports must come from the arguments as the
// rules consume them: the mode is an option that was given and is no flag,
// "--log", "--pos" and "--zuordnen" take their values from right behind an
// occurrence, and the card numbers are exactly the numeric arguments.
#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz_support.h"
#include "programm/launch_options.h"

namespace tw {
namespace {

using Args = std::vector<std::string>;

void check_scan(const Args& args) {
    std::vector<std::string> logs;
    const LaunchOptions options = scan_arguments(args, [&](const std::string& path) { logs.push_back(path); });
    FUZZ_CHECK(options.args == args);

    if (!options.mode.empty()) {
        FUZZ_CHECK(options.mode.starts_with("--"));
        FUZZ_CHECK(std::find(args.begin(), args.end(), options.mode) != args.end());
        for (const char* flag : {"--still", "--einst", "--spiele", "--spiele-leer", "--attrappe", "--alle-details",
                                 "--nach-update", "--dpi", "--groesse"}) {
            FUZZ_CHECK(options.mode != flag);
        }
    }
    if (options.still) FUZZ_CHECK(std::find(args.begin(), args.end(), "--still") != args.end());

    // The paths arrive in argument order, each right behind a "--log".
    std::size_t next = 0;
    for (const std::string& path : logs) {
        while (next + 1 < args.size() && !(args[next] == "--log" && args[next + 1] == path)) ++next;
        FUZZ_CHECK(next + 1 < args.size());
        next += 2;
    }
    if (options.window_pos) {
        const auto counted = [](const std::string& text) { return parse_int32(text).value_or(0); };
        bool found = false;
        for (std::size_t i = 0; i + 2 < args.size() && !found; ++i) {
            found = args[i] == "--pos" && counted(args[i + 1]) == options.window_pos->x &&
                    counted(args[i + 2]) == options.window_pos->y;
        }
        FUZZ_CHECK(found);
    }
    if (options.assign) {
        bool found = false;
        for (std::size_t i = 0; i + 2 < args.size() && !found; ++i) {
            found =
                args[i] == "--zuordnen" && args[i + 1] == options.assign->subsys && args[i + 2] == options.assign->file;
        }
        FUZZ_CHECK(found);
    }
    (void)attaches_console(options);
}

// Every argument of digits (one "+" allowed in front) that fits 32 bits is a
// card number, in order; nothing else is.
void check_card_numbers(const Args& args) {
    std::vector<int> expected;
    for (std::string_view arg : args) {
        if (arg.starts_with('+')) arg.remove_prefix(1);
        const bool digits =
            !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) continue;
        if (const auto n = fuzz::number(arg)) expected.push_back(*n);
    }
    FUZZ_CHECK(card_numbers(args) == expected);
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    std::vector<std::string> args;
    if (size > 0) {
        for (std::string_view arg : fuzz::split_at(fuzz::bytes_of(data, size), '\n')) args.emplace_back(arg);
    }
    check_scan(args);
    check_card_numbers(args);
    return 0;
}
