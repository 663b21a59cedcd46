// The crash test's child: writes one generation after another through the
// product's own atomic writes until it is killed, or `count` of them.
//   atomic_writer {einstellungen|profil} <path> <first generation> [count]
// It prints one "+" once it runs, so the test kills it while it writes and
// not while it starts. A failed write ends it with exit code 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/crash_content.h"
#include "base/system.h"

int main(int argc, char** argv) {
    using namespace tw;
    if (argc < 4) {
        std::fputs("Aufruf: atomic_writer {einstellungen|profil} <pfad> <generation> [anzahl]\n", stderr);
        return 1;
    }
    const std::string_view kind = argv[1];
    const std::string path = argv[2];
    const int first = std::atoi(argv[3]);
    const int count = argc > 4 ? std::atoi(argv[4]) : 0;

    std::fputs("+", stdout);
    std::fflush(stdout);
    for (int generation = first; count == 0 || generation < first + count; ++generation) {
        const Status written = kind == "profil" ? write_profile_values(path, crash::profile_updates(generation))
                                                : write_file_atomic(path, crash::settings_text(generation));
        if (!written) {
            std::fprintf(stderr, "Generation %d: %s\n", generation, written.error().c_str());
            return 2;
        }
    }
    return 0;
}
