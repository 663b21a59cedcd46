// The shared-log test's child: appends numbered lines through the product's
// own append_to_log, to the log of the data folder that
// TAKTWERK_INSTALL_WURZEL names.
//   log_appender <writer> <count> <line bytes> <start file>
// Each line's text is "{writer} {number} {padding}", padded to <line bytes>.
// It prints one "+" once it runs and begins when <start file> exists, so two
// of them really write at the same time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/system.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("Aufruf: log_appender <schreiber> <anzahl> <zeilenlänge> <startdatei>\n", stderr);
        return 1;
    }
    const std::string writer = argv[1];
    const int count = std::atoi(argv[2]);
    const std::size_t line_bytes = static_cast<std::size_t>(std::atoi(argv[3]));

    std::fputs("+", stdout);
    std::fflush(stdout);
    while (!tw::file_exists(argv[4])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int number = 0; number < count; ++number) {
        std::string text = writer + " " + std::to_string(number) + " ";
        if (text.size() < line_bytes) text.append(line_bytes - text.size(), '.');
        tw::append_to_log(text);
    }
    return 0;
}
