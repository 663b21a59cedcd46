/*
 * Starts tools by their full path in the system folder, either hidden with captured output or
 * elevated through the shell's prompt. The captured way delegates to the process runner; the
 * elevated way gets no output, only whether the start succeeded and an exit code.
 */
#include "base/system_tools_win.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "base/handle_win.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/wide_win.h"

namespace tw {
namespace {

constexpr DWORD kElevatedWaitMs = 60'000;

class WindowsTools final : public SystemTools {
public:
    Result<ToolRun> run(std::string_view tool, const std::vector<std::string>& args) const override {
        const std::string program = join_path(tw::system_folder(), std::string(tool) + ".exe");
        const auto result = run_process(program, args, {.separate_error_output = true});
        // Only a failed start is an error here. A tool that ran and reported failure returns
        // normally with its exit code.
        if (!result) return fail(result.error());
        return ToolRun{result->exit_code, result->output, result->error_output};
    }

    ElevatedRun run_elevated_cmd(const std::string& cmd_arguments) const override {
        // By full path: ShellExecuteExW would otherwise look in the current
        // folder first, and whatever it finds there runs elevated.
        const std::wstring cmd = to_wide(join_path(tw::system_folder(), "cmd.exe"));
        const std::wstring parameters = to_wide(cmd_arguments);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // Without this flag the shell returns no process handle, and there would be nothing to
        // wait for.
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = L"runas";
        info.lpFile = cmd.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = SW_HIDE;
        if (!ShellExecuteExW(&info) || info.hProcess == nullptr) return {false, 1};
        UniqueHandle process(info.hProcess);
        // The wait result is not needed: after the limit the process keeps running, and the exit
        // code read next is then 259, "still active".
        WaitForSingleObject(process.get(), kElevatedWaitMs);
        DWORD exit_code = 1;
        if (!GetExitCodeProcess(process.get(), &exit_code)) exit_code = 1;
        return {true, exit_code};
    }

    std::string system_folder() const override { return tw::system_folder(); }

    Result<std::string> running_program() const override { return own_program_path(); }
};

}  // namespace

const SystemTools& windows_tools() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const WindowsTools tools;
    return tools;
}

}  // namespace tw
