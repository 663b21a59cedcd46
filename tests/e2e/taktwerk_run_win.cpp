/*
 * Runs programs against a sandbox folder and gives the tests their results. Both ways of running
 * build the child's environment from the test's own, with the sandbox root and the caller's
 * changes put in. run() waits for the end and then collects exit code, output and every regular
 * file below the root, whereas start() returns at once with an object that owns the process. Tests
 * follow such a process with wait_until, which polls a condition, and with RunningProgram::wait.
 */
#include "e2e/taktwerk_run_win.h"

#include <windows.h>

#include <filesystem>

#include "base/command_line.h"
#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "base/wide_win.h"

namespace tw::testing {
namespace {

std::map<std::string, std::string, std::less<>> current_environment() {
    std::map<std::string, std::string, std::less<>> variables;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a row of zero-terminated strings closed by an empty one; the + 1 steps over
    // each terminator.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::string text = to_utf8(entry);
        // Searching from index 1 splits such an entry into the name "=C:" and its path instead of
        // giving it an empty name.
        const std::size_t equals = text.find('=', 1);  // "=C:=C:\..." entries start with "="
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(block);
    return variables;
}

// Keys are relative to the root with forward slashes, such as "AppData/Taktwerk/log.txt". Folders
// do not appear, and a file that cannot be read is listed with empty content.
std::map<std::string, std::string> files_below(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        files[relative] = read_file(entry.path().string()).value_or("");
    }
    return files;
}

}  // namespace

// Built beside the test program.
std::string taktwerk_exe() {
    return join_path(parent_path(own_program_path().value_or("")), "Taktwerk.exe");
}

// Only forms the path. A test that places files before the first start has to create the folder
// itself.
std::string TaktwerkSandbox::data_folder() const {
    return join_path(join_path(root(), "AppData"), "Taktwerk");
}

std::string TaktwerkSandbox::data_file(const std::string& name) const {
    return join_path(data_folder(), name);
}

std::vector<std::string> TaktwerkSandbox::environment(const EnvironmentChanges& changes) const {
    auto variables = current_environment();
    variables["TAKTWERK_INSTALL_WURZEL"] = root();
    // Applied after the root is set, so a caller can replace or remove that variable too. A change
    // without a value erases the name.
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    return environment;
}

TaktwerkRun TaktwerkSandbox::run(const std::vector<std::string>& args, const EnvironmentChanges& changes) const {
    return run_program(taktwerk_exe(), args, changes);
}

TaktwerkRun TaktwerkSandbox::run_program(const std::string& program, const std::vector<std::string>& args,
                                         const EnvironmentChanges& changes) const {
    const auto result = run_process(program, args, {.environment = environment(changes)});
    TaktwerkRun run;
    if (!result) {
        // A value that matches neither of the exit codes 0 and 1 the tests expect, so a failed
        // start cannot pass for a refusal.
        run.exit_code = ~0ul;
        run.output = "Start fehlgeschlagen: " + result.error();
        return run;
    }
    run.exit_code = result->exit_code;
    run.output = result->output;
    run.files = files_below(root());
    return run;
}

std::unique_ptr<RunningProgram> TaktwerkSandbox::start(const std::vector<std::string>& args,
                                                       const EnvironmentChanges& changes) const {
    return start_program(taktwerk_exe(), args, changes);
}

std::unique_ptr<RunningProgram> TaktwerkSandbox::start_program(const std::string& program,
                                                               const std::vector<std::string>& args,
                                                               const EnvironmentChanges& changes) const {
    std::wstring block;
    for (const std::string& entry : environment(changes)) {
        block += to_wide(entry);
        block += L'\0';
    }
    // The second zero in a row ends the block: "A=1", zero, "B=2", zero, zero.
    block += L'\0';
    const std::wstring exe = to_wide(program);
    // CreateProcessW may write into the command line, so it needs a modifiable buffer of its own.
    std::wstring command_line = to_wide(build_command_line(program, args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The flag is required because the block holds wide characters. No handles are inherited or
    // redirected, so output is not captured on this path.
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), nullptr, &startup, &started)) {
        return nullptr;
    }
    CloseHandle(started.hThread);
    return std::make_unique<RunningProgram>(started.hProcess);
}

RunningProgram::~RunningProgram() {
    // Ends a program that is still running, so that a test leaving early on a failed ASSERT does
    // not leave a tray behind for the next one.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    CloseHandle(process_);
}

std::optional<unsigned long> RunningProgram::wait(unsigned long timeout_ms) {
    // Running out of time leaves the process untouched, and the handle stays open, so waiting
    // again is possible.
    if (WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD exit_code = 0;
    GetExitCodeProcess(process_, &exit_code);
    return exit_code;
}

bool wait_until(const std::function<bool()>& predicate, unsigned long timeout_ms) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    // The condition is tested at least once, even with a timeout of 0. The total can exceed the
    // timeout by one pause and the time the condition itself takes.
    while (!predicate()) {
        if (GetTickCount64() >= end) return false;
        Sleep(100);
    }
    return true;
}

}  // namespace tw::testing
