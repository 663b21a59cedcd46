// Files, folders and the log, in both builds: natively over POSIX and, in the
// Windows build, over the real Win32 calls under Wine.
#include "base/system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "base/app_paths.h"
#include "base/log.h"
#include "base/paths.h"
#include "support/test_folder.h"

namespace tw {
namespace {

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    testing::TestFolder folder;
    const std::string path = folder.file("daten.txt");
    // The long text comes first, so that a write that did not shorten the file would leave a tail
    // of a's behind "kurz".
    ASSERT_TRUE(write_file_atomic(path, std::string(100000, 'a')));
    ASSERT_TRUE(write_file_atomic(path, "kurz"));
    EXPECT_EQ(read_file(path).value(), "kurz");
    EXPECT_FALSE(file_exists(path + ".neu"));
    // A stale temporary from an interrupted writer does not block the next write.
    ASSERT_TRUE(write_file_atomic(path + ".neu", "alt"));
    // The temporary name is already taken here by a file with other content, which must be
    // overwritten and not end up in the target.
    ASSERT_TRUE(write_file_atomic(path, "neu"));
    EXPECT_EQ(read_file(path).value(), "neu");
}

TEST(Files, ErrorsCarryTheSystemText) {
    testing::TestFolder folder;
    const auto missing = read_file(folder.file("fehlt.txt"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
    // The parent folder does not exist, and write_file_atomic reports this as an error instead of
    // creating it.
    const auto unwritable = write_file_atomic(join_path(folder.file("fehlt"), "x.txt"), "x");
    ASSERT_FALSE(unwritable);
    EXPECT_FALSE(unwritable.error().empty());
}

TEST(Files, FoldersAppendAndListing) {
    testing::TestFolder folder;
    const std::string deep = join_path(join_path(folder.path(), "a"), "b");
    ASSERT_TRUE(create_folders(deep));
    ASSERT_TRUE(create_folders(deep));  // existing folders are fine
    const std::string log = join_path(deep, "x.log");
    // The first append creates the file and the second adds to its end.
    EXPECT_TRUE(append_to_file_shared(log, "eins\n"));
    EXPECT_TRUE(append_to_file_shared(log, "zwei\n"));
    EXPECT_EQ(read_file(log).value(), "eins\nzwei\n");
    ASSERT_TRUE(copy_file(log, join_path(deep, "y.log")));
    // The listing promises no order, so the names are sorted before they are compared.
    auto names = files_in_folder(deep);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x.log", "y.log"}));
    // A missing folder gives an empty list, the same answer as a folder without files.
    EXPECT_TRUE(files_in_folder(join_path(deep, "fehlt")).empty());
}

TEST(Log, EveryLineGetsItsOwnStampAndTwoBlanks) {
    EXPECT_EQ(format_log_line({2026, 3, 4, 5, 6, 7}, "Tray: OK"), "2026-03-04 05:06:07  Tray: OK\n");

    testing::TestFolder root;
    testing::ScopedEnvironment env("TAKTWERK_INSTALL_WURZEL", root.path());
    // One call with two lines must give two stamped lines, and the CR LF between them becomes a
    // plain line feed. The stamps hold the current time, so a pattern is matched instead of a
    // fixed text.
    append_to_log("erste Zeile\r\nzweite Zeile");
    const std::string text = read_file(app_paths::default_log_file()).value();
    const std::regex expected(
        "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  erste Zeile\n"
        "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  zweite Zeile\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(Log, LogKeyRedirectsAndEmptyPathDropsSilently) {
    testing::TestFolder root;
    testing::ScopedEnvironment env("TAKTWERK_INSTALL_WURZEL", root.path());
    // The folder "eigen" does not exist yet, so the log has to create it along with the file.
    const std::string own = join_path(join_path(root.path(), "eigen"), "protokoll.txt");
    SettingsStore store;
    store.set("LOG", own);
    // append_to_log is given no store; it learns the path from the saved settings file, so saving
    // has to come before the log call.
    ASSERT_TRUE(save_settings(store));
    append_to_log("hier");
    EXPECT_THAT(read_file(own).value(), ::testing::EndsWith("  hier\n"));

    // An empty value differs from a missing key: without the key the default file is used, with an
    // empty path the line is dropped.
    store.set("LOG", "");
    ASSERT_TRUE(save_settings(store));
    append_to_log("verloren");  // must neither fail nor write anywhere else
    // This also covers the earlier redirected line, which must not have gone to the default file
    // as well.
    EXPECT_FALSE(file_exists(app_paths::default_log_file()));
}

}  // namespace
}  // namespace tw
