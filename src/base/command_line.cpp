/*
 * Joins a program and its arguments into one command line, quoting each piece on its own and
 * putting a single space between them.
 */
#include "base/command_line.h"

namespace tw {

std::string quote_argument(std::string_view arg) {
    // An empty argument needs its quotes, or it would vanish between two spaces.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(arg);
    }
    // Backslashes are literal except before a quote: double them there, and
    // before the closing quote.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // One backslash before a quote becomes three: two for the backslash itself, one to
            // escape the quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string build_command_line(const std::string& program, const std::vector<std::string>& args) {
    std::string line = quote_argument(program);
    for (const std::string& arg : args) line += " " + quote_argument(arg);
    return line;
}

}  // namespace tw
