#pragma once
// The XML that registers a scheduled task with schtasks "/XML".
#include <optional>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view kAutostartTaskName = "Taktwerk";

// "&" first, so the entities written for the other characters stay intact.
std::string xml_escape(std::string_view text);

// "{USERDOMAIN}\{USERNAME}", each part empty when unset.
std::string task_user(const std::optional<std::string>& domain, const std::optional<std::string>& name);
std::string task_user();

// The autostart task: "--tray" at logon (+30 s) and after a display-driver
// restart (+20 s), with the lowest rights. UTF-8 text, lines ended by "\n".
std::string autostart_task_xml(std::string_view user, std::string_view program);

// What Task Scheduler reads: UTF-16 LE with a byte-order mark.
std::string task_xml_file_content(std::string_view xml);

}  // namespace tw
