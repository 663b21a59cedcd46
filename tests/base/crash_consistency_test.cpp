// A writer child is killed at random moments while it rewrites a large file
// through the atomic write, over and over. After every kill the file must be
// one whole generation, never a mixture, a truncation or empty, and a '.neu'
// left behind by a killed writer must not stop the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "base/app_paths.h"
#include "base/crash_content.h"
#include "base/settings_store.h"
#include "base/system.h"
#include "sicherheitsnetz/safety_net.h"
#include "support/child_process.h"
#include "support/test_folder.h"

namespace tw {
namespace {

constexpr int kKillsPerFile = 500;  // three files: 1,500 kills per build

using Clock = std::chrono::steady_clock;

struct FileKind {
    const char* writer_argument;
    std::function<std::string(int)> text;
    std::function<std::optional<int>(std::string_view)> generation;
};

struct KillCounts {
    int kills = 0;
    int during_write = 0;   // a '.neu' was left behind
    int with_progress = 0;  // the file had moved on since the last kill
};

// Busy waiting: sleeping would round the short kill delays up to the
// scheduler's tick.
void wait_for(Clock::duration delay) {
    const auto until = Clock::now() + delay;
    while (Clock::now() < until) {
    }
}

class CrashConsistency : public ::testing::Test {
protected:
    // Under Wine, CreateProcessW right after a killed child now and then fails
    // with ERROR_INTERNAL_ERROR (about once in 1,500 starts here); a second
    // attempt starts it.
    Result<testing::ChildProcess> start_writer(const FileKind& kind, int first, int count = 0) {
        const std::vector<std::string> args{kind.writer_argument, path_, std::to_string(first), std::to_string(count)};
        for (int attempt = 1;; ++attempt) {
            auto child = testing::ChildProcess::start(TAKTWERK_ATOMIC_WRITER, args);
            if (child || attempt == 3) return child;
        }
    }

    // The file is exactly one generation, not older than `at_least`.
    int check_whole_generation(const FileKind& kind, int at_least) {
        const auto bytes = read_file(path_);
        EXPECT_TRUE(bytes) << bytes.error();
        if (!bytes) return at_least;
        const auto generation = kind.generation(*bytes);
        EXPECT_TRUE(generation) << "keine ganze Generation, " << bytes->size() << " Bytes";
        if (!generation) return at_least;
        EXPECT_GE(*generation, at_least);
        EXPECT_EQ(*bytes, expected_text(kind, *generation)) << "Generation " << *generation;
        return *generation;
    }

    const std::string& expected_text(const FileKind& kind, int generation) {
        auto found = expected_.find(generation);
        if (found == expected_.end()) found = expected_.emplace(generation, kind.text(generation)).first;
        return found->second;
    }

    // How long one generation takes the writer here: kills are spread over a few.
    Clock::duration one_generation(const FileKind& kind) {
        auto writer = start_writer(kind, 1, 1);
        if (!writer || !writer->read_byte()) {
            ADD_FAILURE() << "Schreiber startet nicht";
            return {};
        }
        const auto started = Clock::now();
        EXPECT_EQ(writer->wait().exit_code, 0);
        return Clock::now() - started;
    }

    void kill_writers(const FileKind& kind, KillCounts& counts) {
        ASSERT_TRUE(write_file_atomic(path_, expected_text(kind, 0)));
        const auto spread = std::max<Clock::duration>(3 * one_generation(kind), std::chrono::milliseconds(1));
        std::mt19937 random(20240607);
        std::uniform_int_distribution<Clock::rep> delay(0, spread.count());
        int generation = check_whole_generation(kind, 1);
        for (; counts.kills < kKillsPerFile && !HasFailure(); ++counts.kills) {
            auto writer = start_writer(kind, generation + 1);
            ASSERT_TRUE(writer) << writer.error();
            ASSERT_TRUE(writer->read_byte()) << "Schreiber endete vor dem Start";
            wait_for(Clock::duration(delay(random)));
            writer->kill();
            const auto ending = writer->wait();
            ASSERT_TRUE(ending.killed) << "Schreiber endete selbst mit " << ending.exit_code;
            if (file_exists(temporary_path(path_))) ++counts.during_write;
            const int now = check_whole_generation(kind, generation);
            if (now > generation) ++counts.with_progress;
            generation = now;
        }
        // A last writer after all those kills finishes and cleans up.
        auto last = start_writer(kind, generation + 1, 1);
        ASSERT_TRUE(last && last->read_byte());
        EXPECT_EQ(last->wait().exit_code, 0);
        EXPECT_FALSE(file_exists(temporary_path(path_)));
        EXPECT_EQ(check_whole_generation(kind, generation + 1), generation + 1);
    }

    void run(const FileKind& kind) {
        const auto begin = Clock::now();
        KillCounts counts;
        kill_writers(kind, counts);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        std::printf("%s: %d Abbrüche, %d davon beim Schreiben, %d nach Fortschritt, %.1f s\n", kind.writer_argument,
                    counts.kills, counts.during_write, counts.with_progress, seconds);
        // Kills that never hit a write, or never let one finish, would prove nothing.
        // How many land inside a write depends on the machine's load (8 % seen
        // on a busy CI machine), so the floor only rules out the vacuous case.
        EXPECT_GE(counts.during_write, kKillsPerFile / 50);
        EXPECT_GE(counts.with_progress, kKillsPerFile / 10);
    }

    testing::TestFolder folder_;
    std::string path_ = folder_.file("ziel.txt");
    std::map<int, std::string> expected_;
};

TEST_F(CrashConsistency, SettingsFileIsAlwaysOneWholeGeneration) {
    // The writer's text is one the settings store itself would write.
    EXPECT_EQ(serialize_settings(parse_settings(crash::settings_text(7))), crash::settings_text(7));
    run({"einstellungen", crash::settings_text, crash::settings_generation});
}

TEST_F(CrashConsistency, ProfileWriteBackIsAlwaysOneWholeGeneration) {
    run({"profil", crash::profile_text, crash::profile_generation});
}

// Through the safety net's own read-change-write, as the tray and the console do it.
TEST_F(CrashConsistency, SafetyNetRecordIsAlwaysOneWholeGeneration) {
    const testing::ScopedEnvironment root("TAKTWERK_INSTALL_WURZEL", folder_.path());
    path_ = app_paths::data_file("sicherheitsnetz.json");
    ASSERT_TRUE(create_folders(app_paths::data_folder()));
    EXPECT_EQ(serialize_safety_net(parse_safety_net(crash::safety_net_text(7))), crash::safety_net_text(7));
    run({"sicherheitsnetz", crash::safety_net_text, crash::safety_net_generation});
}

}  // namespace
}  // namespace tw
