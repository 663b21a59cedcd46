/*
 * Copies the recorded history and writes it to the CSV file named on the command line.
 */
#include "programm/history_modes_win.h"

#include "base/system.h"
#include "programm/console_win.h"
#include "verlauf/history_block_win.h"
#include "verlauf/history_csv.h"

namespace tw {

int run_history_csv(const LaunchOptions& options) {
    const std::string path = argument_after(options.args, "--verlauf-csv");
    if (path.empty()) {
        console::print("FEHLER: Zieldatei fehlt (--verlauf-csv <datei>)\n");
        return 1;
    }
    HistoryCopy copy;
    Status done = copy_history_for_export(copy);
    // Writes only after a successful copy; `done` then holds the error of whichever step failed.
    if (done) done = write_history_csv(path, copy, unix_time_now());
    if (!done) {
        console::print("FEHLER: " + done.error() + "\n");
        return 1;
    }
    console::print("Verlauf gespeichert: " + path + " (" + std::to_string(copy.samples.size()) + " Sekunden)\n");
    return 0;
}

}  // namespace tw
