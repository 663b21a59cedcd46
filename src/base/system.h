#pragma once
// The few operating-system services the core needs: files, environment, clock.
// Implemented once for Windows (system_win.cpp) and once for the native test
// build (system_posix.cpp). Errors are the system's own message text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/time_stamp.h"

namespace tw {

// Nothing when the variable is not set.
std::optional<std::string> environment_variable(const char* name);

LocalTime local_now();
// The local wall-clock time of a moment in seconds since 1970 (UTC), with the
// daylight-saving rule of that date.
LocalTime local_time_at(std::int64_t unix_s);
// Seconds since 1970 (UTC): what files keep, unlike local time, across
// daylight-saving changes and boots.
std::int64_t unix_time_now();
// Seconds since the computer started, sleep included.
double seconds_since_system_start();

// Held by one process at a time (of this user's session on Windows), for a
// read-change-write of a file that several processes update. Waits at most
// `wait_ms`; without the lock the caller goes on unguarded rather than hang.
class ProcessLock {
public:
    ProcessLock(const char* name, unsigned wait_ms);
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
    ~ProcessLock();
    bool held() const { return held_; }

private:
    std::intptr_t handle_ = -1;
    bool held_ = false;
};

Result<std::string> read_file(const std::string& path);
bool file_exists(const std::string& path);
// The last write time in the system's own units; nothing when unreadable.
std::optional<std::int64_t> file_modified_time(const std::string& path);
std::optional<std::uint64_t> file_size(const std::string& path);
bool folder_exists(const std::string& path);
Status create_folders(const std::string& path);

// Writes "{path}.neu" completely and moves it over `path`, so a crash leaves
// either the old or the new content, never a mixture.
Status write_file_atomic(const std::string& path, std::string_view content);
// The two steps, for callers that report which one failed.
inline std::string temporary_path(const std::string& path) {
    return path + ".neu";
}
// Creates or replaces `path` and flushes it to the disk.
Status write_file_flushed(const std::string& path, std::string_view content);
// Why a replacing move failed when another program holds the target open.
inline constexpr std::string_view kFileInUseText =
    "Die Datei ist in einem anderen Programm geöffnet – dort schließen und noch einmal versuchen";
// Replaces `to` by `from`; on failure `from` is deleted.
Status move_file_over(const std::string& from, const std::string& to);
// Renames `from` to `to`, replacing it; on failure both stay as they were.
Status rename_file_over(const std::string& from, const std::string& to);
// The same without waiting out a busy file, for callers that try again on
// their next call anyway.
Status rename_file_over_once(const std::string& from, const std::string& to);

// Appends with one write to a file opened for shared read, write and delete.
bool append_to_file_shared(const std::string& path, std::string_view content);

// A whole copy or none: a replaced file is never left half-written.
Status copy_file(const std::string& from, const std::string& to);
Status remove_file(const std::string& path);

// Names of the plain files in a folder; empty when it cannot be read.
std::vector<std::string> files_in_folder(const std::string& folder);

}  // namespace tw
