/*
 * Replaces and copies whole files using the platform's own operations: content goes to a temporary
 * file first, and only a completely flushed one is moved over the target.
 */
#include "base/system.h"

namespace tw {

Status write_file_atomic(const std::string& path, std::string_view content) {
    const std::string temporary = temporary_path(path);
    if (auto written = write_file_flushed(temporary, content); !written) {
        (void)remove_file(temporary);
        return written;
    }
    return move_file_over(temporary, path);
}

Status copy_file(const std::string& from, const std::string& to) {
    auto content = read_file(from);
    if (!content) return fail(content.error());
    return write_file_atomic(to, *content);
}

}  // namespace tw
