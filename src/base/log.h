#pragma once
// The shared log: every process appends "{stamp}  {line}\n" per message line.
// Logs that grow without bound (this one, the monitoring log) share one
// rotation: before a line would take the file past 5 MiB, the file becomes
// "{name}.alt{ext}", replacing the older one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings_store.h"
#include "base/time_stamp.h"

namespace tw {

inline constexpr std::uint64_t kLogLimitBytes = 5 * 1024 * 1024;

// The "LOG" key unchanged when present, else the default log file.
std::string log_path(const SettingsStore& store);
std::string log_path();

std::string format_log_line(const LocalTime& time, std::string_view line);

// "log.txt" -> "log.alt.txt" in the same folder; a name without an extension
// gets ".alt" appended.
std::string rotated_log_path(std::string_view path);
// The name of the inter-process lock of one log file; spellings of its path
// that differ only in case (or, on Windows, in "/" for a backslash) share it.
std::string log_lock_name(std::string_view path);

// Appends whole lines ("...\n") to a log that several processes write, each
// line with one write. A single line longer than the limit gets a file of its
// own rather than being cut or dropped. Errors are ignored: logging never
// stops the caller.
void append_log_lines(const std::string& path, const std::vector<std::string>& lines);

// Never fails visibly: a line that cannot be written is dropped.
void append_to_log(std::string_view message);

}  // namespace tw
