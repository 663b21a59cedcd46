#pragma once
// What the crash test's writer writes, generation after generation: a large
// settings file and a large UTF-16 export. Every part of a generation's text
// depends on its number, so a mixture of two generations matches neither.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profil/profile_write_back.h"
#include "sicherheitsnetz/safety_net.h"

namespace tw::crash {

std::string settings_text(int generation);
std::optional<int> settings_generation(std::string_view file_bytes);

std::string profile_start();  // generation 0
std::vector<ProfileValueUpdate> profile_updates(int generation);
std::string profile_text(int generation);
std::optional<int> profile_generation(std::string_view file_bytes);

// A full safety net record: a lock, a probation and the most restarts kept.
SafetyNet safety_net(int generation);
std::string safety_net_text(int generation);
std::optional<int> safety_net_generation(std::string_view file_bytes);

}  // namespace tw::crash
