// Running a tool and capturing its output, under Wine.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "e2e/taktwerk_run_win.h"
#include "spiele/process_list_win.h"
#include "support/test_folder.h"

namespace tw {
namespace {

// The shell is addressed by its full path in the system folder, so the search path has no say in
// which cmd.exe runs.
std::string cmd_exe() {
    return join_path(system_folder(), "cmd.exe");
}

// Ends every process started from `image_path`; the number it ended.
int end_processes_of(const std::string& image_path) {
    // Compares full image paths, so a program of the same name in another folder is left alone.
    int ended = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (process_image_path(entry.th32ProcessID) != image_path) continue;
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            ended += TerminateProcess(process, 0) ? 1 : 0;
            // TerminateProcess only starts the ending, so this waits up to five seconds for the
            // process to be gone; until then its image file stays in use.
            WaitForSingleObject(process, 5'000);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return ended;
}

TEST(RunProcess, CapturesOutputAndExitCode) {
    // The shell itself reads the & as a separator: it prints hallo and then ends with code 3.
    const auto result = run_process(cmd_exe(), {"/c", "echo", "hallo", "&", "exit", "3"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exit_code, 3u);
    EXPECT_EQ(result->output.substr(0, 5), "hallo");
    EXPECT_FALSE(result->timed_out);
}

// A program the tool leaves running inherits the output pipe; the tool's own
// end must still end the wait.
TEST(RunProcess, ReturnsWhenTheToolEndsThoughItsChildKeepsRunning) {
    testing::TestFolder folder;
    // A copy with its own path lets end_processes_of hit exactly this child and no other running
    // TestSpiel.exe.
    const std::string lingering = folder.file("Bleibt.exe");
    ASSERT_TRUE(copy_file(join_path(parent_path(testing::taktwerk_exe()), "TestSpiel.exe"), lingering));

    // The call runs on a second thread, so that a wait that does not end shows up as a failed
    // check after 30 seconds instead of hanging the test.
    auto running = std::async(std::launch::async, [&] {
        return run_process(cmd_exe(), {"/c", "start", "/b", lingering, "&", "echo", "fertig"});
    });
    const bool returned = running.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The child has to be ended before running.get(): if run_process still waited on the inherited
    // pipe, get() would block for as long as the child lives.
    EXPECT_EQ(end_processes_of(lingering), 1) << "the child was not started as intended";
    const auto result = running.get();
    EXPECT_TRUE(returned) << "still waiting for the child's child";
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(result->timed_out);
    EXPECT_NE(result->output.find("fertig"), std::string::npos) << result->output;
}

}  // namespace
}  // namespace tw
