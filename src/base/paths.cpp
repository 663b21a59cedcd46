/*
 * Splits and joins path text without touching the disk, and derives lock names from it.
 * parent_path and file_name rest on the same backward search, so they cut at the same separator.
 */
#include "base/paths.h"

#include <cstdint>
#include <cstdio>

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
    // i stays one above the index examined, so the unsigned counter can end at 0 without wrapping.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (is_separator(path[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // An empty folder gets no separator; otherwise a relative name would turn into one starting at
    // the root.
    if (!joined.empty() && !is_separator(joined.back())) joined += kPathSeparator;
    joined += name;
    return joined;
}

std::string parent_path(std::string_view path) {
    const std::size_t pos = last_separator(path);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

std::string file_name(std::string_view path) {
    const std::size_t pos = last_separator(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

namespace {

// FNV-1a 64: stable everywhere, unlike std::hash.
std::uint64_t fnv1a_64(std::string_view text) {
    std::uint64_t hash = 14'695'981'039'346'656'037u;
    for (const char c : text) {
        // Without the cast, bytes of 0x80 and above would be sign-extended where char is signed,
        // and the hash would differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1'099'511'628'211u;
    }
    return hash;
}

}  // namespace

std::string file_lock_name(std::string_view prefix, std::string_view path) {
    std::string key;
    for (const char c : path) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        // Folding comes before hashing: on Windows "C:/Log" and "c:\log" both become "c:\log".
        // Bytes outside A-Z stay as they are.
        key.push_back(kPathSeparator == '\\' && lower == '/' ? '\\' : lower);
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a_64(key)));
    return std::string(prefix) + "-" + hex;
}

}  // namespace tw
