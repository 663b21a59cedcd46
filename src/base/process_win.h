#pragma once
// Starting a program without a window and capturing what it prints.
#include <optional>
#include <string>
#include <vector>

#include "base/handle_win.h"
#include "base/result.h"

namespace tw {

struct ProcessOptions {
    // "NAME=value" entries replacing the whole environment; nothing: inherit.
    std::optional<std::vector<std::string>> environment;
    unsigned long timeout_ms = 60'000;
    // Standard error into ProcessResult::error_output instead of output.
    bool separate_error_output = false;
};

struct ProcessResult {
    unsigned long exit_code = 0;
    std::string output;        // standard output and standard error, as bytes
    std::string error_output;  // only with ProcessOptions::separate_error_output
    bool timed_out = false;
};

Result<ProcessResult> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const ProcessOptions& options = {});

// Starts a program without a window, in its own process group, and does not
// wait for it. `command_line` is the whole line, the quoted program first;
// an empty `folder` keeps the caller's working folder. The process's handle,
// for a caller that watches it.
Result<UniqueHandle> start_detached_process(const std::string& program, const std::string& command_line,
                                            const std::string& folder = {});

// The Windows system folder, for starting tools by absolute path.
std::string system_folder();

// The full path of the running program's own executable.
Result<std::string> own_program_path();

}  // namespace tw
