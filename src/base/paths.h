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

}  // namespace tw
