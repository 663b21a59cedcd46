// schtasks.exe stand-in for System32 of the test prefix. It only replaces
// Wine's own schtasks where WINEDLLOVERRIDES holds schtasks.exe=n (README.md).
#include "werkzeuge/stand_in_win.h"

int main() {
    return tw::werkzeug_sim::run_stand_in(
        tw::werkzeug_sim::kSchtasksFile, [](const std::string& state, const std::vector<std::string>& args) {
            return tw::werkzeug_sim::run_schtasks(state, args, tw::werkzeug_sim::parent_image_name() == "cmd.exe");
        });
}
