/*
 * Splits and joins paths purely as text, without touching the disk. One backward search for the
 * last separator serves both splitting functions.
 */
#include "base/paths.h"

namespace tw {
namespace {

bool is_separator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

std::size_t last_separator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (is_separator(path[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // An empty folder gives the bare name, and a folder already ending in a separator gets no
    // second one.
    if (!joined.empty() && !is_separator(joined.back())) joined += kPathSeparator;
    joined += name;
    return joined;
}

std::string parent_path(std::string_view path) {
    const std::size_t pos = last_separator(path);
    // The separator itself is dropped: "a/b" gives "a", but "/a" gives an empty text.
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

std::string file_name(std::string_view path) {
    const std::size_t pos = last_separator(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace tw
