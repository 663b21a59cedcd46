// The crash test's child: writes one generation after another through the
// product's own atomic writes until it is killed, or `count` of them.
//   atomic_writer {einstellungen|profil|sicherheitsnetz} <path> <first generation> [count]
// The safety net's record goes where the product keeps it (the data folder);
// <path> must name that file.
// It prints one "+" once it runs, so the test kills it while it writes and
// not while it starts. A failed write ends it with exit code 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/app_paths.h"
#include "base/crash_content.h"
#include "base/system.h"
#include "sicherheitsnetz/safety_net_file.h"

int main(int argc, char** argv) {
    using namespace tw;
    if (argc < 4) {
        std::fputs("Aufruf: atomic_writer {einstellungen|profil|sicherheitsnetz} <pfad> <generation> [anzahl]\n",
                   stderr);
        return 1;
    }
    const std::string_view kind = argv[1];
    const std::string path = argv[2];
    const int first = std::atoi(argv[3]);
    const int count = argc > 4 ? std::atoi(argv[4]) : 0;

    std::fputs("+", stdout);
    std::fflush(stdout);
    for (int generation = first; count == 0 || generation < first + count; ++generation) {
        Status written;
        if (kind == "profil") {
            written = write_profile_values(path, crash::profile_updates(generation));
        } else if (kind == "sicherheitsnetz") {
            if (path != app_paths::data_file("sicherheitsnetz.json")) return 3;
            written = update_safety_net([&](SafetyNet& net) {
                net = crash::safety_net(generation);
                return true;
            });
        } else {
            written = write_file_atomic(path, crash::settings_text(generation));
        }
        if (!written) {
            std::fprintf(stderr, "Generation %d: %s\n", generation, written.error().c_str());
            return 2;
        }
    }
    return 0;
}
