#pragma once
// The shared log: every process appends "{stamp}  {line}\n" per message line.
#include <string>
#include <string_view>

#include "base/settings_store.h"
#include "base/time_stamp.h"

namespace tw {

// The "LOG" key unchanged when present, else the default log file.
std::string log_path(const SettingsStore& store);
std::string log_path();

std::string format_log_line(const LocalTime& time, std::string_view line);

// Never fails visibly: a line that cannot be written is dropped.
void append_to_log(std::string_view message);

}  // namespace tw
