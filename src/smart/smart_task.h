#pragma once
// The elevated task "Taktwerk SMART" that runs a protected copy of the
// program with "--smart-schreiben" every 15 minutes, and its set-up, check
// and removal.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/system_tools.h"

namespace tw {

inline constexpr std::string_view kSmartTaskName = "Taktwerk SMART";

// The copy lives where only administrators can change it.
struct SmartCopyPaths {
    std::string folder;    // {ProgramFiles}\Taktwerk SMART
    std::string program;   // folder\Taktwerk-SMART.exe
    std::string task_xml;  // folder\smart-aufgabe.xml
};
SmartCopyPaths smart_copy_paths_for(const std::optional<std::string>& program_files);
SmartCopyPaths smart_copy_paths();

// UTF-8 text, lines ended by "\n"; the file is written as UTF-16 with BOM.
std::string smart_task_xml(std::string_view user, std::string_view program);

bool smart_task_exists(const SystemTools& tools);
// The protected copy differs from the running program (after an update).
bool smart_copy_outdated(const SystemTools& tools);

// The window's action: copies the program and creates the task through one
// elevation prompt.
Result<std::string> enable_smart_task(const SystemTools& tools);

// "--smart-aufgabe-anlegen {result_file}", run elevated as the protected
// copy; every outcome goes into `result_file`. Returns the exit code.
int create_smart_task_elevated(const SystemTools& tools, const std::string& result_file);

// For uninstall: removes task and copy through one elevation prompt.
std::string remove_smart_task(const SystemTools& tools);

}  // namespace tw
