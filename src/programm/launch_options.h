#pragma once
// The command line: which run mode, which flags, and the help text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct WindowPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const WindowPosition&) const = default;
};

struct Assignment {
    std::string subsys;
    std::string file;
    bool operator==(const Assignment&) const = default;
};

struct LaunchOptions {
    std::string mode;  // empty: no mode, the window
    bool still = false;
    bool json = false;  // "--json": one JSON document instead of the text report
    std::optional<WindowPosition> window_pos;
    std::optional<Assignment> assign;
    std::vector<std::string> args;  // unchanged, for modes that read further arguments
};

// "--log <pfad>" is not kept: it is handed to store_log_path during the scan.
LaunchOptions scan_arguments(const std::vector<std::string>& args,
                             const std::function<void(const std::string&)>& store_log_path);

// The modes that print their report as JSON with "--json". With any other
// mode, without one, or with "--zuordnen" (whose line would precede the
// document), the scan makes "--json" the mode, so the help text is printed
// as for any unknown option.
bool supports_json(std::string_view mode);

// Console modes print to the parent's console; the window, the background
// process, the silent start-up load and the task set-up do not.
bool attaches_console(const LaunchOptions& options);

// Card numbers for "--anwenden-gpu": every argument of decimal digits, with
// an optional leading "+".
std::vector<int> card_numbers(const std::vector<std::string>& args);
// The argument after the first occurrence of `option`; empty when missing.
std::string argument_after(const std::vector<std::string>& args, std::string_view option);

// A copy of the program named like "...Setup..." installs itself when run
// without arguments.
bool is_setup_file_name(const std::string& file_name);

// The help text as printed, including the extra line feed at the end.
std::string help_text();

}  // namespace tw
