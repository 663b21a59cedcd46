#pragma once
// schtasks, with one repeat through the elevation prompt when it refuses
// without rights, and the elevated cmd.exe runner the SMART task uses too.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/system_tools.h"

namespace tw {

// Split at blanks outside double quotes; a quote toggles quoting and is
// dropped, empty pieces are dropped.
std::vector<std::string> split_task_arguments(std::string_view argument_text);

// Non-elevated; the error is the trimmed standard error followed directly by
// the trimmed standard output.
Status run_schtasks(const SystemTools& tools, std::string_view argument_text);

struct ElevatedCmdResult {
    bool launched = false;
    unsigned long exit_code = 1;
    std::string text;  // the result file, trimmed (empty when missing)
};

// The arguments for cmd.exe that run `command` as one command line; "/S"
// makes cmd drop exactly the outer quotes, whatever the command quotes itself.
std::string cmd_arguments_for(std::string_view command);

// Elevated cmd.exe; reads and deletes `result_file` afterwards.
ElevatedCmdResult run_elevated_cmd(const SystemTools& tools, const std::string& cmd_arguments,
                                   const std::string& result_file);
Result<std::string> run_elevated_cmd_for_text(const SystemTools& tools, const std::string& cmd_arguments,
                                              const std::string& result_file);

inline constexpr std::string_view kElevationRefused =
    "Admin-Abfrage abgelehnt oder nicht startbar – Aufgabe nicht geändert";

// run_schtasks, and when that fails the same command once more through the
// elevation prompt, its output caught in "schtasks-admin.txt".
Status run_schtasks_maybe_elevated(const SystemTools& tools, std::string_view argument_text);

// schtasks' "task not found", German or English.
bool is_not_found_error(std::string_view error);

}  // namespace tw
