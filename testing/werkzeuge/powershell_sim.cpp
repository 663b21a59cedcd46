// PowerShell for the calls the program makes: prints what the state file
// scripts and records the call; a shortcut script creates the shortcut file
// from the paths in its environment, as WScript.Shell would.
#include "werkzeuge/werkzeug_sim.h"

#include <algorithm>

#include "base/system.h"

namespace tw::werkzeug_sim {
namespace {

bool is_shortcut_script(const std::vector<std::string>& args) {
    return std::ranges::any_of(args,
                               [](const std::string& arg) { return arg.find("CreateShortcut(") != std::string::npos; });
}

// The shortcut as a small text file: what it points at, nothing binary.
void create_shortcut(nlohmann::json& state) {
    const auto shortcut = environment_variable(kShortcutPathVariable);
    const auto program = environment_variable(kShortcutProgramVariable);
    const auto folder = environment_variable(kShortcutFolderVariable);
    if (!shortcut || !program || !folder) return;
    state["shortcuts"].push_back({{"path", *shortcut}, {"target", *program}, {"folder", *folder}});
    (void)write_file_flushed(*shortcut, "Ziel=" + *program + "\r\nOrdner=" + *folder + "\r\nSymbol=" + *program +
                                            ",0\r\nBeschreibung=Taktwerk\r\n");
}

}  // namespace

ToolRun run_powershell(const std::string& state_file, const std::vector<std::string>& args) {
    auto state = read_state(state_file);
    if (!state) return {1, "", "powershell-Attrappe: " + state.error() + "\r\n"};
    (*state)["calls"].push_back(args);
    if (state->value("exit_code", 0ul) == 0 && is_shortcut_script(args)) create_shortcut(*state);
    const ToolRun result{state->value("exit_code", 0ul), state->value("output", std::string()),
                         state->value("error_output", std::string())};
    if (auto saved = write_state(state_file, *state); !saved)
        return {1, "", "powershell-Attrappe: " + saved.error() + "\r\n"};
    return result;
}

}  // namespace tw::werkzeug_sim
