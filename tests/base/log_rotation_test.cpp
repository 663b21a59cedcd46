// The shared log rotation: where the full file goes, the exact 5 MiB
// boundary, and that a line is never lost to a failed rotation or a busy lock.
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/paths.h"
#include "base/system.h"
#include "support/test_folder.h"

namespace tw {
namespace {

std::string line_of(std::size_t bytes) {
    return std::string(bytes - 1, 'z') + "\n";
}

TEST(LogRotation, FullFileMovesToAltBeforeItsExtension) {
    const std::string folder = join_path("daten", "ordner.d");
    const struct {
        std::string path;
        std::string rotated;
    } cases[] = {
        {"log.txt", "log.alt.txt"},
        {"ueberwachung.log", "ueberwachung.alt.log"},
        {"protokoll", "protokoll.alt"},
        {"archiv.tar.gz", "archiv.tar.alt.gz"},
        {".log", ".log.alt"},
        {join_path(folder, "protokoll"), join_path(folder, "protokoll.alt")},
        {join_path(folder, "log.txt"), join_path(folder, "log.alt.txt")},
#ifdef _WIN32
        {"D:\\x\\protokoll.log", "D:\\x\\protokoll.alt.log"},
        {"D:\\x.y/protokoll", "D:\\x.y/protokoll.alt"},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(rotated_log_path(c.path), c.rotated) << c.path;
}

TEST(LogRotation, LockNameIsShortStableAndPerFile) {
    EXPECT_EQ(log_lock_name(""), "TaktwerkLog-cbf29ce484222325");  // FNV-1a 64 of nothing
    EXPECT_EQ(log_lock_name("A"), log_lock_name("a"));
    EXPECT_NE(log_lock_name(join_path("a", "log.txt")), log_lock_name(join_path("b", "log.txt")));
#ifdef _WIN32
    EXPECT_EQ(log_lock_name("C:\\Daten\\Log.txt"), log_lock_name("c:/daten/log.txt"));
#endif
    const std::string name = log_lock_name("D:\\x\\protokoll.log");
    EXPECT_EQ(name.size(), 28u);
    EXPECT_EQ(name.find_first_of("\\/"), std::string::npos);
}

// Every case starts with an older rotated file where `older_alt` says so, and
// a log of `existing` bytes (none: no file).
TEST(LogRotation, RotatesBeforeTheLineThatWouldPassTheLimit) {
    constexpr std::uint64_t kLimit = kLogLimitBytes;
    const struct {
        const char* what;
        std::optional<std::uint64_t> existing;
        std::size_t line_bytes;
        bool older_alt;
        bool rotated;
    } cases[] = {
        {"no file yet", std::nullopt, 100, true, false},
        {"line fits exactly", kLimit - 100, 100, true, false},
        {"one byte more", kLimit - 100, 101, true, true},
        {"one byte more, no older alt", kLimit - 100, 101, false, true},
        {"file at the limit", kLimit, 1, true, true},
        {"file above the limit from before", kLimit + 1, 10, false, true},
        {"oversized line into an empty file", 0, kLimit + 1, true, false},
        {"oversized line after other lines", 10, kLimit + 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TestFolder folder;
        const std::string log = folder.file("log.txt");
        const std::string alt = folder.file("log.alt.txt");
        if (c.older_alt) {
            ASSERT_TRUE(write_file_atomic(alt, "älter\n"));
        }
        if (c.existing) {
            ASSERT_TRUE(write_file_atomic(log, std::string(*c.existing, 'x')));
        }
        const std::string line = line_of(c.line_bytes);

        append_log_lines(log, {line});

        const std::uint64_t before = c.existing.value_or(0);
        if (c.rotated) {
            EXPECT_EQ(file_size(alt), before);
            EXPECT_EQ(read_file(log).value_or(""), line);
        } else {
            EXPECT_EQ(read_file(alt).value_or(""), c.older_alt ? "älter\n" : "");
            EXPECT_EQ(file_size(log), before + line.size());
            EXPECT_TRUE(read_file(log).value_or("").ends_with(line));
        }
    }
}

TEST(LogRotation, EveryLineOfAMessageIsCheckedOnItsOwn) {
    testing::TestFolder folder;
    const std::string log = folder.file("log.txt");
    ASSERT_TRUE(write_file_atomic(log, std::string(kLogLimitBytes - 10, 'x')));
    append_log_lines(log, {line_of(10), line_of(5)});
    EXPECT_EQ(file_size(rotated_log_path(log)), kLogLimitBytes);
    EXPECT_EQ(read_file(log).value_or(""), line_of(5));
}

// Something in the way of the old name (here a folder; on Windows also an
// editor holding the old log open) leaves the log as it is.
TEST(LogRotation, FailedRotationStillAppendsTheLine) {
    testing::TestFolder folder;
    const std::string log = folder.file("log.txt");
    const std::string alt = folder.file("log.alt.txt");
    ASSERT_TRUE(create_folders(alt));
    ASSERT_TRUE(write_file_atomic(join_path(alt, "drin.txt"), "bleibt"));
    ASSERT_TRUE(write_file_atomic(log, std::string(kLogLimitBytes, 'x')));

    append_log_lines(log, {"neu\n"});

    EXPECT_EQ(file_size(log), kLogLimitBytes + 4);
    EXPECT_TRUE(read_file(log).value_or("").ends_with("xxneu\n"));
    EXPECT_EQ(read_file(join_path(alt, "drin.txt")).value_or(""), "bleibt");
}

// Another thread holds the lock (a separate flock natively; on Windows a mutex
// owned by another thread), so the append waits out the timeout.
TEST(LogRotation, LineGoesInEvenWhenTheLockStaysBusy) {
    testing::TestFolder folder;
    const std::string log = folder.file("log.txt");
    ASSERT_TRUE(write_file_atomic(log, std::string(kLogLimitBytes, 'x')));
    std::latch locked(1);
    std::latch appended(1);
    bool held = false;
    std::thread holder([&] {
        const ProcessLock lock(log_lock_name(log).c_str(), 0);
        held = lock.held();
        locked.count_down();
        appended.wait();
    });
    locked.wait();
    if (held) append_log_lines(log, {"trotzdem\n"});
    appended.count_down();
    holder.join();
    ASSERT_TRUE(held);
    // Unguarded it does not rotate: that is left to the next guarded line.
    EXPECT_FALSE(file_exists(rotated_log_path(log)));
    EXPECT_EQ(file_size(log), kLogLimitBytes + 9);
}

}  // namespace
}  // namespace tw
