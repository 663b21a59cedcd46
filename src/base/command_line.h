#pragma once
// Windows command lines: one text that the child splits again by the rules of
// CommandLineToArgvW, so every argument must be quoted to survive unchanged.
#include <string>
#include <string_view>
#include <vector>

namespace tw {

std::string quote_argument(std::string_view arg);
// Program first, then every argument, each quoted where needed.
std::string build_command_line(const std::string& program, const std::vector<std::string>& args);

}  // namespace tw
