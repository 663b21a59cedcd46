// Two processes append to the shared log at once, across a rotation: every
// line ends up exactly once and whole in log.txt or log.alt.txt, each
// writer's lines in their order, and neither file above 5 MiB.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_paths.h"
#include "base/log.h"
#include "base/system.h"
#include "base/text.h"
#include "support/child_process.h"
#include "support/test_folder.h"

namespace tw {
namespace {

// Two writers overstepping the limit in the same instant happens only at the
// one line that crosses it, so a round proves little: several rounds, each
// starting just below the limit, one rotation per round. A second rotation
// would replace the first rotated file, and its lines would be gone by design.
constexpr int kRounds = 5;
constexpr int kLinesPerWriter = 3000;
constexpr std::size_t kTextBytes = 100;
constexpr std::string_view kStamp = "2026-01-02 03:04:05  ";
constexpr std::size_t kLineBytes = kStamp.size() + kTextBytes + 1;
// Half of the writers' lines go in before the rotation.
constexpr std::uint64_t kPrefillLines = (kLogLimitBytes - kLinesPerWriter * kLineBytes) / kLineBytes;

std::string expected_text(char writer, int number) {
    std::string text = std::string(1, writer) + " " + std::to_string(number) + " ";
    text.append(kTextBytes - text.size(), '.');
    return text;
}

// What an earlier process left: whole lines of writer P.
std::string prefill() {
    std::string text;
    for (int number = 0; number < static_cast<int>(kPrefillLines); ++number) {
        text += std::string(kStamp) + expected_text('P', number) + "\n";
    }
    return text;
}

struct Reading {
    std::map<char, int> next_number;  // per writer: how many of its lines came in order so far
    std::map<char, int> lines_in_file;
    int writer_changes = 0;
    char last_writer = 0;
};

// False at the first line that is torn, lost, doubled or out of order.
bool read_lines(std::string_view file_text, Reading& reading) {
    for (std::string_view line : split_lines(file_text)) {
        const bool stamped = line.size() > kStamp.size() && line.substr(kStamp.size() - 2, 2) == "  ";
        const std::string_view text = stamped ? line.substr(kStamp.size()) : "";
        const char writer = text.empty() ? '?' : text[0];
        const int number = reading.next_number[writer];
        if (!stamped || text != expected_text(writer, number)) {
            ADD_FAILURE() << "erwartet Zeile " << number << " von " << writer
                          << ", gelesen: " << line.substr(0, kStamp.size() + 20);
            return false;
        }
        ++reading.next_number[writer];
        ++reading.lines_in_file[writer];
        if (writer != 'P' && reading.last_writer != 0 && writer != reading.last_writer) ++reading.writer_changes;
        if (writer != 'P') reading.last_writer = writer;
    }
    return true;
}

class SharedLog : public ::testing::Test {
protected:
    // Starts both writers, then lets them go at the same moment.
    void run_writers() {
        const std::string start = root_.file("los");
        std::vector<testing::ChildProcess> writers;
        for (const char* writer : {"A", "B"}) {
            auto child = testing::ChildProcess::start(
                TAKTWERK_LOG_APPENDER, {writer, std::to_string(kLinesPerWriter), std::to_string(kTextBytes), start});
            ASSERT_TRUE(child) << child.error();
            ASSERT_TRUE(child->read_byte()) << "Schreiber " << writer << " startet nicht";
            writers.push_back(std::move(*child));
        }
        ASSERT_TRUE(write_file_atomic(start, ""));
        for (testing::ChildProcess& writer : writers) EXPECT_EQ(writer.wait().exit_code, 0);
    }

    void check_files(Reading& reading) {
        const std::string log = app_paths::default_log_file();
        const std::string alt = rotated_log_path(log);
        EXPECT_LE(file_size(alt).value_or(0), kLogLimitBytes);
        EXPECT_LE(file_size(log).value_or(0), kLogLimitBytes);
        for (const std::string& path : {alt, log}) {
            const auto text = read_file(path);
            ASSERT_TRUE(text) << path << ": " << text.error();
            reading.lines_in_file.clear();
            ASSERT_TRUE(read_lines(*text, reading)) << path;
            // Both wrote on both sides of the rotation: it happened while they ran.
            EXPECT_GT(reading.lines_in_file['A'], 0) << path;
            EXPECT_GT(reading.lines_in_file['B'], 0) << path;
        }
        EXPECT_EQ(reading.next_number['P'], static_cast<int>(kPrefillLines));
        EXPECT_EQ(reading.next_number['A'], kLinesPerWriter);
        EXPECT_EQ(reading.next_number['B'], kLinesPerWriter);
    }

    testing::TestFolder root_;
};

TEST_F(SharedLog, TwoProcessesAcrossARotationKeepEveryLineOnceAndWhole) {
    const testing::ScopedEnvironment install_root("TAKTWERK_INSTALL_WURZEL", root_.path());
    const std::string log = app_paths::default_log_file();
    ASSERT_TRUE(create_folders(app_paths::data_folder()));
    const std::string start_text = prefill();
    int writer_changes = 0;
    for (int round = 1; round <= kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("Runde " + std::to_string(round));
        (void)remove_file(rotated_log_path(log));
        (void)remove_file(root_.file("los"));
        ASSERT_TRUE(write_file_atomic(log, start_text));
        ASSERT_NO_FATAL_FAILURE(run_writers());
        Reading reading;
        check_files(reading);
        writer_changes += reading.writer_changes;
    }
    std::printf("%d Runden, %d Wechsel zwischen den Schreibern\n", kRounds, writer_changes);
}

}  // namespace
}  // namespace tw
