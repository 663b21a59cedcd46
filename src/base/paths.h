#pragma once
// Paths are UTF-8 text with the platform's separator; Windows also accepts "/".
#include <string>
#include <string_view>

namespace tw {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

std::string join_path(std::string_view folder, std::string_view name);
// Everything before the last separator; empty when there is none.
std::string parent_path(std::string_view path);
std::string file_name(std::string_view path);

// "{prefix}-{16 hex digits}": a name for the inter-process lock of one file,
// the same for spellings of its path that differ only in case (or, on
// Windows, in "/" for a backslash). Stable across processes and builds.
std::string file_lock_name(std::string_view prefix, std::string_view path);

}  // namespace tw
