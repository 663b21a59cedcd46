/*
 * Runs schtasks with the caller's own rights and, if that fails, once more through an elevated
 * cmd.exe. A command arrives as one text: the plain run splits it into separate arguments, the
 * elevated run keeps it whole inside a cmd line. The elevated run hands back just an exit code, so
 * its output travels through a file that is cleared before the run, read after it and removed
 * again.
 */
#include "update/scheduled_tasks.h"

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"

namespace tw {
namespace {

std::string trimmed(std::string_view bytes) {
    return std::string(trim(to_valid_utf8(bytes)));
}

}  // namespace

// For example, /TN "My Task"  /F gives /TN, My Task and /F; the second blank ends an empty piece,
// which is skipped. An unclosed quote is no error: the rest of the text becomes one piece.
std::vector<std::string> split_task_arguments(std::string_view argument_text) {
    std::vector<std::string> args;
    std::string piece;
    bool quoted = false;
    for (char c : argument_text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!piece.empty()) args.push_back(std::move(piece));
            // A moved-from string has no defined content, so it is emptied before the next piece.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) args.push_back(std::move(piece));
    return args;
}

Status run_schtasks(const SystemTools& tools, std::string_view argument_text) {
    const auto run = tools.run("schtasks", split_task_arguments(argument_text));
    if (!run) return fail(run.error());
    if (run->exit_code != 0) return fail(trimmed(run->error_output) + trimmed(run->output));
    return {};
}

// For example, dir "a b" becomes /S /C "dir "a b"", from which cmd runs dir "a b" again.
std::string cmd_arguments_for(std::string_view command) {
    return "/S /C \"" + std::string(command) + "\"";
}

ElevatedCmdResult run_elevated_cmd(const SystemTools& tools, const std::string& cmd_arguments,
                                   const std::string& result_file) {
    (void)remove_file(result_file);  // an old result must not pass for this one
    const ElevatedRun run = tools.run_elevated_cmd(cmd_arguments);
    // The defaults stand for a run that never started: launched false, exit code 1, no text.
    if (!run.launched) return {};
    ElevatedCmdResult result{true, run.exit_code, ""};
    if (const auto text = read_file(result_file)) result.text = trimmed(*text);
    (void)remove_file(result_file);
    return result;
}

Result<std::string> run_elevated_cmd_for_text(const SystemTools& tools, const std::string& cmd_arguments,
                                              const std::string& result_file) {
    const ElevatedCmdResult result = run_elevated_cmd(tools, cmd_arguments, result_file);
    if (!result.launched) return fail(std::string(kElevationRefused));
    if (result.exit_code != 0)
        return fail("Fehler " + std::to_string(result.exit_code) + bracketed_detail(result.text));
    return result.text;
}

Status run_schtasks_maybe_elevated(const SystemTools& tools, std::string_view argument_text) {
    // Whatever the reason for the failure, the elevated attempt follows, and the first error text
    // is dropped.
    if (run_schtasks(tools, argument_text)) return {};
    // cmd's redirection creates the file but not its folder, so the folder has to exist first.
    if (auto folder = create_folders(app_paths::data_folder()); !folder) return folder;
    const std::string result_file = app_paths::data_file("schtasks-admin.txt");
    // schtasks by full path: an elevated cmd must not pick up a schtasks from
    // whatever folder it starts in.
    const std::string schtasks = join_path(tools.system_folder(), "schtasks.exe");
    const std::string command =
        "\"" + schtasks + "\" " + std::string(argument_text) + " > \"" + result_file + "\" 2>&1";
    const ElevatedCmdResult result = run_elevated_cmd(tools, cmd_arguments_for(command), result_file);
    if (!result.launched) return fail(std::string(kElevationRefused));
    if (result.exit_code != 0) {
        return fail("schtasks meldet Fehler " + std::to_string(result.exit_code) + bracketed_detail(result.text));
    }
    return {};
}

// The text is lowered first, so the parts must stay in lower case to match.
bool is_not_found_error(std::string_view error) {
    const std::string lower = ascii_lower(error);
    for (std::string_view part : {"nicht finden", "cannot find", "does not exist"}) {
        if (lower.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tw
