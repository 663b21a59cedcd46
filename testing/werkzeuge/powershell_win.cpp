// powershell.exe stand-in for System32\WindowsPowerShell\v1.0 of the test
// prefix. It only replaces Wine's own where WINEDLLOVERRIDES holds
// powershell.exe=n (README.md).
#include "werkzeuge/stand_in_win.h"

int main() {
    return tw::werkzeug_sim::run_stand_in(tw::werkzeug_sim::kPowershellFile, tw::werkzeug_sim::run_powershell);
}
