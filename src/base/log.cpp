#include "base/log.h"

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

// A holder only checks a size, renames and writes a few lines; a process
// that hangs with the lock must not hold up everyone's logging for long.
constexpr unsigned kLockWaitMs = 2'000;

// An empty file keeps even an oversized line: moving it aside would only
// replace the older log by nothing.
bool needs_rotation(const std::string& path, std::size_t line_bytes) {
    const std::uint64_t size = file_size(path).value_or(0);
    return size > 0 && size + line_bytes > kLogLimitBytes;
}

}  // namespace

std::string log_path(const SettingsStore& store) {
    return store.get("LOG").value_or(app_paths::default_log_file());
}

std::string log_path() {
    return log_path(load_settings());
}

std::string format_log_line(const LocalTime& time, std::string_view line) {
    return format_time_stamp(time) + "  " + std::string(line) + "\n";
}

std::string rotated_log_path(std::string_view path) {
    const std::size_t name_start = path.size() - file_name(path).size();
    std::size_t dot = path.rfind('.');
    // A leading dot names the file, it does not start an extension.
    if (dot == std::string_view::npos || dot <= name_start) dot = path.size();
    return std::string(path.substr(0, dot)) + ".alt" + std::string(path.substr(dot));
}

std::string log_lock_name(std::string_view path) {
    return file_lock_name("TaktwerkLog", path);
}

void append_log_lines(const std::string& path, const std::vector<std::string>& lines) {
    (void)create_folders(parent_path(path));
    const ProcessLock lock(log_lock_name(path).c_str(), kLockWaitMs);
    for (const std::string& line : lines) {
        // Unguarded, two processes could both rotate and the second would
        // replace the first one's old log; the next guarded line rotates.
        // A failed rotation leaves the file as it is, and the line still goes in.
        if (lock.held() && needs_rotation(path, line.size())) (void)rename_file_over_once(path, rotated_log_path(path));
        (void)append_to_file_shared(path, line);
    }
}

void append_to_log(std::string_view message) {
    std::vector<std::string> lines;
    const LocalTime now = local_now();
    for (std::string_view line : split_lines(message)) lines.push_back(format_log_line(now, line));
    append_log_lines(log_path(), lines);
}

}  // namespace tw
