#pragma once
// Simulated Windows tools for tests: powercfg with power plans, and schtasks
// with a task list. Each keeps its state in a JSON file (format in README.md)
// and records every call there. Native tests run them in-process; the
// stand-ins powercfg.exe and schtasks.exe in System32 of the Wine prefix run
// the same code on the files in the folder named by TAKTWERK_WERKZEUGE.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/system_tools.h"

namespace tw::werkzeug_sim {

// Read only by the stand-ins: the Windows path of the folder with
// "powercfg.json", "schtasks.json" and "powershell.json".
inline constexpr const char* kFolderVariable = "TAKTWERK_WERKZEUGE";
inline constexpr const char* kPowercfgFile = "powercfg.json";
inline constexpr const char* kSchtasksFile = "schtasks.json";
inline constexpr const char* kPowershellFile = "powershell.json";
inline constexpr const char* kCurlFile = "curl.json";

[[nodiscard]] Result<nlohmann::json> read_state(const std::string& path);
[[nodiscard]] Status write_state(const std::string& path, const nlohmann::json& state);

// One powercfg call on the state file: output, standard error and exit code
// as the real tool gives them (lines ended by "\r\n").
ToolRun run_powercfg(const std::string& state_file, const std::vector<std::string>& args);

// One schtasks call. `via_cmd`: started by cmd.exe, which is how the program
// runs it elevated; with "needs_admin" only such calls may change tasks.
// A created task's XML bytes are kept in "task-{name}.xml" beside the state.
ToolRun run_schtasks(const std::string& state_file, const std::vector<std::string>& args, bool via_cmd);

// One PowerShell call: prints "output" and exits with "exit_code" from the
// state file, whatever the command; every call's arguments are recorded.
ToolRun run_powershell(const std::string& state_file, const std::vector<std::string>& args);

// One curl call: the address (last argument) maps to a file, a text or a
// scripted failure; "-o" writes the body to a file, "--max-filesize" limits it.
ToolRun run_curl(const std::string& state_file, const std::vector<std::string>& args);

std::string task_xml_copy(const std::string& state_file, const std::string& task_name);

}  // namespace tw::werkzeug_sim
