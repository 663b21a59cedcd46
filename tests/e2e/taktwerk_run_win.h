#pragma once
// Runs the real Taktwerk.exe (beside the test program) in a fresh install
// root and reports its exit code, what it printed and the files it left.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_folder.h"

namespace tw::testing {

struct TaktwerkRun {
    unsigned long exit_code = 0;
    std::string output;
    // Every file below the install root, by path relative to it with "/".
    std::map<std::string, std::string> files;
};

using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A started program (the tray, a stand-in game), killed when the object goes
// if it still runs.
class RunningProgram {
public:
    explicit RunningProgram(void* process) : process_(process) {}
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram();
    // The exit code, or nothing when it still runs after `timeout_ms`.
    std::optional<unsigned long> wait(unsigned long timeout_ms);
    void* handle() const { return process_; }

private:
    void* process_;
};

class TaktwerkSandbox {
public:
    // "TAKTWERK_INSTALL_WURZEL" points at root(); changes apply on top of the
    // test's own environment (nothing removes a variable).
    TaktwerkRun run(const std::vector<std::string>& args, const EnvironmentChanges& changes = {}) const;
    // The same for a copy of the program elsewhere.
    TaktwerkRun run_program(const std::string& program, const std::vector<std::string>& args,
                            const EnvironmentChanges& changes = {}) const;
    std::unique_ptr<RunningProgram> start(const std::vector<std::string>& args,
                                          const EnvironmentChanges& changes = {}) const;
    std::unique_ptr<RunningProgram> start_program(const std::string& program, const std::vector<std::string>& args,
                                                  const EnvironmentChanges& changes = {}) const;

    std::string root() const { return root_.path(); }
    // The data folder "{root}\AppData\Taktwerk" and a file in it.
    std::string data_folder() const;
    std::string data_file(const std::string& name) const;

private:
    std::vector<std::string> environment(const EnvironmentChanges& changes) const;
    TestFolder root_;
};

std::string taktwerk_exe();

// Polls until `predicate` holds or `timeout_ms` passed; true when it held.
bool wait_until(const std::function<bool()>& predicate, unsigned long timeout_ms);

}  // namespace tw::testing
