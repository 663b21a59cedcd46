#pragma once
// The Windows tools (powercfg, schtasks, reg, ...) and the elevation prompt as
// the core sees them. Core code decides from their answers; the Windows
// adapter (system_tools_win.h) only starts them, and tests hand in their own.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tw {

struct ToolRun {
    unsigned long exit_code = 0;
    std::string output;        // standard output, raw bytes
    std::string error_output;  // standard error, raw bytes
};

struct ElevatedRun {
    bool launched = false;  // false: prompt refused or cmd.exe not startable
    unsigned long exit_code = 1;
};

class SystemTools {
public:
    virtual ~SystemTools() = default;
    // Starts "{system folder}\{tool}.exe" without a window and waits for it;
    // the error is the system's text for a start failure.
    virtual Result<ToolRun> run(std::string_view tool, const std::vector<std::string>& args) const = 0;
    // "{system folder}\cmd.exe" with `cmd_arguments` and the verb "runas",
    // waited for at most 60 s (a process still running reports its exit code
    // as "still active").
    virtual ElevatedRun run_elevated_cmd(const std::string& cmd_arguments) const = 0;
    // The Windows system folder, for commands that name a tool inside cmd.exe.
    virtual std::string system_folder() const = 0;
    // Full path of the running program.
    virtual Result<std::string> running_program() const = 0;
};

}  // namespace tw
