/*
 * Appends messages to the log file, each line with its own time stamp. The settings are loaded
 * again for every message, so a changed path takes effect with the next one.
 */
#include "base/log.h"

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"

namespace tw {

std::string log_path(const SettingsStore& store) {
    return store.get("LOG").value_or(app_paths::default_log_file());
}

std::string log_path() {
    return log_path(load_settings());
}

std::string format_log_line(const LocalTime& time, std::string_view line) {
    return format_time_stamp(time) + "  " + std::string(line) + "\n";
}

void append_to_log(std::string_view message) {
    const std::string path = log_path();
    (void)create_folders(parent_path(path));
    // Each line is a separate append, and a failed one is ignored so that logging cannot stop the
    // caller.
    for (std::string_view line : split_lines(message)) {
        (void)append_to_file_shared(path, format_log_line(local_now(), line));
    }
}

}  // namespace tw
