#pragma once
// Runs the real Taktwerk.exe (beside the test program) in a fresh install
// root and reports its exit code, what it printed and the files it left.
#include <map>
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

class TaktwerkSandbox {
public:
    // "TAKTWERK_INSTALL_WURZEL" points at root(); changes apply on top of the
    // test's own environment (nothing removes a variable).
    TaktwerkRun run(const std::vector<std::string>& args, const EnvironmentChanges& changes = {}) const;

    std::string root() const { return root_.path(); }
    // The data folder "{root}\AppData\Taktwerk" and a file in it.
    std::string data_folder() const;
    std::string data_file(const std::string& name) const;

private:
    TestFolder root_;
};

std::string taktwerk_exe();

}  // namespace tw::testing
