/*
 * Starts a program with its standard output tied to a pipe, then lets the caller wait for a byte,
 * kill the child and learn how it ended. The usual order is start(), read_byte(), kill() if
 * wanted, then wait(), which collects the child and sets ended_ so that the destructor leaves it
 * alone. The parent gives up its own write end once the child is started; otherwise read_byte()
 * would block for good after a silent exit. Both platform halves keep to this same contract.
 */
#pragma once
// A child program the test can kill without warning: SIGKILL natively,
// TerminateProcess in the Windows build. The child's standard output is a
// pipe, so the test can wait for the child's first sign of life.
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

#ifdef _WIN32
#include <windows.h>

#include "base/command_line.h"
#include "base/handle_win.h"
#include "base/wide_win.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; start() hands it on so the child gets the test's
// environment.
extern char** environ;
#endif

namespace tw::testing {

class ChildProcess {
public:
    // How the child ended: killed by us, or on its own with an exit code.
    struct Ending {
        bool killed = false;
        // After a kill this is -9 natively and 0xDEAD (57005) on Windows, so killed should be
        // checked first.
        int exit_code = 0;
    };

    static Result<ChildProcess> start(const std::string& program, const std::vector<std::string>& args);

    // The source is marked as ended so its destructor does nothing. Natively that is vital: its
    // pid_ becomes -1, and kill(-1, SIGKILL) would hit every process the user may signal.
    ChildProcess(ChildProcess&& other) noexcept
        : ended_(std::exchange(other.ended_, true)),
#ifdef _WIN32
          process_(std::move(other.process_)),
          output_(std::move(other.output_)) {
    }
#else
          pid_(std::exchange(other.pid_, -1)),
          output_(std::exchange(other.output_, -1)) {
    }
#endif
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running when the test gives up is not left behind.
    ~ChildProcess() {
        if (!ended_) {
            // The wait must follow the kill, or a zombie process would remain natively.
            kill();
            (void)wait();
        }
    }

    // One byte of the child's output; false when it ended without writing.
    bool read_byte();
    void kill();
    Ending wait();

private:
    // ended_ starts as false, so start() builds the object only once a child really exists; an
    // earlier one would make the destructor kill nothing.
    ChildProcess() = default;
    bool ended_ = false;
#ifdef _WIN32
    // wait() recognises a kill by this code alone, so the child must not exit with it by itself.
    static constexpr DWORD kKilledCode = 0xDEAD;
    UniqueHandle process_;
    UniqueHandle output_;
#else
    pid_t pid_ = -1;
    int output_ = -1;
#endif
};

#ifdef _WIN32

inline Result<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
    // TRUE makes both pipe ends inheritable, which the child needs for the write end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle read_end;
    UniqueHandle write_end;
    if (!CreatePipe(read_end.put(), write_end.put(), &inherit, 0)) return fail(windows_error_text(GetLastError()));
    // The read end stays with the parent; the child must not inherit it.
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag all three standard handles come from startup; the input stays null, so the
    // child has none.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // CreateProcessW may write into the command line, so it needs a buffer of its own.
    std::wstring command_line = to_wide(build_command_line(program, args));
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        return fail(windows_error_text(GetLastError()));
    }
    // Only the process handle is kept; the thread handle would otherwise leak.
    CloseHandle(info.hThread);
    ChildProcess child;
    child.process_.reset(info.hProcess);
    child.output_ = std::move(read_end);
    return child;
}

inline bool ChildProcess::read_byte() {
    char byte = 0;
    DWORD got = 0;
    // Once the child is gone and the pipe is empty, ReadFile fails, which gives false.
    return ReadFile(output_.get(), &byte, 1, &got, nullptr) && got == 1;
}

inline void ChildProcess::kill() {
    // Only requests the end: the process may still be running until wait() returns.
    TerminateProcess(process_.get(), kKilledCode);
}

inline ChildProcess::Ending ChildProcess::wait() {
    WaitForSingleObject(process_.get(), INFINITE);
    ended_ = true;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return {code == kKilledCode, static_cast<int>(code)};
}

#else

inline Result<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
    int pipe_ends[2];
    // O_CLOEXEC closes both original ends in the child; the copy made by dup2 lacks the flag and
    // survives as standard output.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return fail(std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    // The casts only suit the signature of posix_spawn. The pointers stay valid because program
    // and args outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Returns the error number itself, so errno is not used below. The program is not searched for
    // in PATH.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        return fail(std::strerror(spawned));
    }
    ChildProcess child;
    child.pid_ = pid;
    child.output_ = pipe_ends[0];
    return child;
}

inline bool ChildProcess::read_byte() {
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(output_, &byte, 1);
        // A signal may interrupt the read before any data came; that is not the end of the output.
        if (got < 0 && errno == EINTR) continue;
        return got == 1;
    }
}

inline void ChildProcess::kill() {
    ::kill(pid_, SIGKILL);
}

inline ChildProcess::Ending ChildProcess::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // From here the system may give the pid to another process, so the destructor must not signal
    // it.
    ended_ = true;
    ::close(output_);
    output_ = -1;
    // SIGKILL gives {true, -9}; a crash by SIGSEGV gives {false, -11}, so it does not pass for our
    // kill.
    if (WIFSIGNALED(status)) return {WTERMSIG(status) == SIGKILL, -WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
}

#endif

}  // namespace tw::testing
