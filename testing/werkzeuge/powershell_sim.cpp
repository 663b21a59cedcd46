// PowerShell for the calls the program makes: prints what the state file
// scripts and records the call.
#include "werkzeuge/werkzeug_sim.h"

namespace tw::werkzeug_sim {

ToolRun run_powershell(const std::string& state_file, const std::vector<std::string>& args) {
    auto state = read_state(state_file);
    if (!state) return {1, "", "powershell-Attrappe: " + state.error() + "\r\n"};
    (*state)["calls"].push_back(args);
    const ToolRun result{state->value("exit_code", 0ul), state->value("output", std::string()),
                         state->value("error_output", std::string())};
    if (auto saved = write_state(state_file, *state); !saved)
        return {1, "", "powershell-Attrappe: " + saved.error() + "\r\n"};
    return result;
}

}  // namespace tw::werkzeug_sim
