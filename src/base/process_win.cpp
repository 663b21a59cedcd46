/*
 * Runs other programs hidden, either captured to their end or left running on their own. A
 * captured run hands the child the write ends of one or two pipes, closes its own copies, then
 * alternates between emptying the pipes and a short wait on the process until it ends or the
 * deadline passes. The detached start inherits no handles and gives the process handle to the
 * caller. Failures of the Windows calls that start a program come back as the system's message
 * text, while a timeout is a flag in an otherwise normal result.
 */
#include "base/process_win.h"

#include <windows.h>

#include "base/command_line.h"
#include "base/handle_win.h"
#include "base/wide_win.h"

namespace tw {
namespace {

constexpr DWORD kPollMs = 5;

// Windows expects the entries back to back, each ended by a NUL, with one more NUL closing the
// block: "A=1" and "B=2" become A=1, NUL, B=2, NUL, NUL.
std::wstring environment_block(const std::vector<std::string>& entries) {
    std::wstring block;
    for (const std::string& entry : entries) {
        block += to_wide(entry);
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// Takes what is in the pipe now without blocking. Reading until the pipe
// closes is not enough: a program the child starts in turn (Wine's desktop
// process, a helper a tool leaves running) can inherit the write end and
// keep it open long after the child ended.
void take_available(HANDLE pipe, std::string& into) {
    DWORD available = 0;
    // The peek also fails once the pipe is empty and its last write end is closed, so a finished
    // child ends this loop as well.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[4096];
        DWORD got = 0;
        // Asking for no more than the peek reported is what keeps ReadFile from waiting for
        // further data.
        const DWORD wanted = available < sizeof buffer ? available : sizeof buffer;
        if (!ReadFile(pipe, buffer, wanted, &got, nullptr) || got == 0) return;
        into.append(buffer, got);
    }
}

}  // namespace

std::string system_folder() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    // A length of MAX_PATH or more is the size that would have been needed, not text in the
    // buffer, so it gives an empty result.
    return to_utf8(std::wstring_view(path, length < MAX_PATH ? length : 0));
}

Result<std::string> own_program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return fail(windows_error_text(GetLastError()));
        // A cut-off path fills the whole buffer and returns its size, so only a smaller length
        // proves the path complete. The buffer doubles from 260 up to 33280 characters, where the
        // next cut-off is reported as an error.
        if (length < path.size()) return to_utf8(std::wstring_view(path.data(), length));
        if (path.size() >= 32'768) return fail(windows_error_text(ERROR_INSUFFICIENT_BUFFER));
        path.resize(path.size() * 2);  // cut off: try a larger buffer
    }
}

Result<UniqueHandle> start_detached_process(const std::string& program, const std::string& command_line,
                                            const std::string& folder) {
    // CreateProcessW may write into the command line, so it needs a modifiable copy of its own.
    std::wstring line = to_wide(command_line);
    const std::wstring working_folder = to_wide(folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(to_wide(program).c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr,
                        folder.empty() ? nullptr : working_folder.c_str(), &startup, &started)) {
        return fail(windows_error_text(GetLastError()));
    }
    const UniqueHandle thread(started.hThread);  // not needed: closed at once
    return UniqueHandle(started.hProcess);
}

Result<ProcessResult> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const ProcessOptions& options) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle read_end;
    UniqueHandle write_end;
    if (!CreatePipe(read_end.put(), write_end.put(), &inheritable, 0)) {
        return fail(windows_error_text(GetLastError()));
    }
    // Both ends were created inheritable, but only the write end is meant for the child. The read
    // end stays private to this process.
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    UniqueHandle error_read_end;
    UniqueHandle error_write_end;
    if (options.separate_error_output) {
        if (!CreatePipe(error_read_end.put(), error_write_end.put(), &inheritable, 0)) {
            return fail(windows_error_text(GetLastError()));
        }
        SetHandleInformation(error_read_end.get(), HANDLE_FLAG_INHERIT, 0);
    }
    // With the null device as input, a child that reads standard input sees its end at once
    // instead of waiting for a user who has no window to type in.
    UniqueFileHandle no_input(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = no_input.get();
    startup.hStdOutput = write_end.get();
    startup.hStdError = options.separate_error_output ? error_write_end.get() : write_end.get();

    std::wstring command_line = to_wide(build_command_line(program, args));
    std::wstring environment;
    DWORD flags = CREATE_NO_WINDOW;
    if (options.environment) {
        environment = environment_block(*options.environment);
        // The block holds UTF-16 text. Without this flag Windows would read it as ANSI.
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    PROCESS_INFORMATION started{};
    // Inheritance has to be on here, or the standard handles set in the startup data would mean
    // nothing in the child.
    if (!CreateProcessW(to_wide(program).c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        options.environment ? environment.data() : nullptr, nullptr, &startup, &started)) {
        return fail(windows_error_text(GetLastError()));
    }
    UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);  // not needed: closed at once
    write_end.reset();                           // the child holds the only write ends now
    error_write_end.reset();

    ProcessResult result;
    const auto take_output = [&] {
        take_available(read_end.get(), result.output);
        if (options.separate_error_output) take_available(error_read_end.get(), result.error_output);
    };
    // The deadline is tested only after a wait, so even a timeout of 0 gives the child one poll of
    // 5 ms.
    const ULONGLONG deadline = GetTickCount64() + options.timeout_ms;
    // Polls so that a full pipe never blocks the child and its end is seen at once.
    while (true) {
        take_output();
        if (WaitForSingleObject(process.get(), kPollMs) == WAIT_OBJECT_0) break;
        if (GetTickCount64() >= deadline) {
            TerminateProcess(process.get(), 1);
            // Termination only begins with the call above. Waiting for it makes the exit code read
            // below final, which is 1 when the termination took effect.
            WaitForSingleObject(process.get(), INFINITE);
            result.timed_out = true;
            break;
        }
    }
    take_output();  // what it wrote just before it ended
    DWORD exit_code = 0;
    GetExitCodeProcess(process.get(), &exit_code);
    result.exit_code = exit_code;
    return result;
}

}  // namespace tw
