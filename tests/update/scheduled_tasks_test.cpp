/*
 * Checks how command text for schtasks is split, how its error text is classified, and how
 * commands run directly or through an elevated cmd. Each fixture test sets the simulated task list
 * and rights, runs a command, then compares the returned text and the calls that the simulation
 * recorded. An elevated run has no output stream to read from, so its output travels through a
 * result file that is read back and deleted.
 */
#include "update/scheduled_tasks.h"

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "support/simulated_tools.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using nlohmann::json;

std::string schtasks_exe() {
    return join_path(testing::SimulatedTools::kSystemFolder, "schtasks.exe");
}

TEST(SchtasksArguments, SplitAtBlanksOutsideQuotes) {
    // Quotes toggle a mode and are dropped, but do not end an argument: a"b c"d becomes "ab cd".
    // An empty pair yields no argument at all, and an unclosed quote runs to the end of the text.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/Create /F /TN \"Taktwerk\" /XML \"C:\\Users\\A B\\aufgabe.xml\"",
         {"/Create", "/F", "/TN", "Taktwerk", "/XML", "C:\\Users\\A B\\aufgabe.xml"}},
        {"  /Query   /TN \"Taktwerk SMART\"  ", {"/Query", "/TN", "Taktwerk SMART"}},
        {"a\"b c\"d \"\" e", {"ab cd", "e"}},
        {"\"offen bis zum Ende", {"offen bis zum Ende"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(split_task_arguments(text), expected) << text;
}

TEST(SchtasksErrors, NotFoundInGermanOrEnglish) {
    const std::pair<const char*, bool> cases[] = {
        {"FEHLER: Das System kann die angegebene Datei nicht finden.", true},
        {"ERROR: The system cannot find the file specified.", true},
        {"ERROR: The specified task name \"\\Taktwerk\" does not exist in the system.", true},
        {"FEHLER: Zugriff verweigert", false},
        {"ERROR: Access is denied.", false},
        {"", false},
    };
    for (const auto& [text, not_found] : cases) EXPECT_EQ(is_not_found_error(text), not_found) << text;
}

// Scheduled tasks against the simulated schtasks, in a fresh data folder.
class ScheduledTasksTest : public ::testing::Test {
protected:
    testing::TestFolder root_;
    // The initializer reads root_, so root_ has to stay declared above it; members are built in
    // declaration order.
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::SimulatedTools tools_;
};

TEST_F(ScheduledTasksTest, ErrorIsStandardErrorThenStandardOutput) {
    EXPECT_EQ(run_schtasks(tools_, "/Query /TN \"Taktwerk\"").error(),
              "FEHLER: Das System kann die angegebene Datei nicht finden.");
    EXPECT_EQ(run_schtasks(tools_, "/Unsinn").error(), "FEHLER: Ungültige Syntax.");
    // Now the program itself cannot be started. The text comes from the failed start, not from
    // schtasks, and so has no "FEHLER:" prefix.
    tools_.missing.insert("schtasks");
    EXPECT_EQ(run_schtasks(tools_, "/Query").error(), "Das System kann die angegebene Datei nicht finden.");
}

TEST_F(ScheduledTasksTest, RefusedWithoutRightsTheCommandRunsOnceElevated) {
    tools_.set_schtasks({{"tasks", {"Taktwerk"}}, {"needs_admin", true}});
    ASSERT_TRUE(run_schtasks_maybe_elevated(tools_, "/Delete /F /TN \"Taktwerk\""));
    const std::string result_file = app_paths::data_file("schtasks-admin.txt");
    // With /S, cmd strips the first and the last quote and keeps the rest, so the extra outer pair
    // protects the quoted program path. 2>&1 sends error text into the same file.
    EXPECT_EQ(tools_.elevated_calls,
              std::vector<std::string>{"/S /C \"\"" + schtasks_exe() + "\" /Delete /F /TN \"Taktwerk\" > \"" +
                                       result_file + "\" 2>&1\""});
    const json calls = tools_.schtasks()["calls"];
    // The direct attempt comes first and is refused for lack of rights; the second call is the
    // same command through cmd.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["via_cmd"], false);
    EXPECT_EQ(calls[1], json({{"args", {"/Delete", "/F", "/TN", "Taktwerk"}}, {"via_cmd", true}}));
    EXPECT_EQ(tools_.schtasks()["tasks"], json::array());
    EXPECT_FALSE(file_exists(result_file));
}

TEST_F(ScheduledTasksTest, ElevatedOutcomes) {
    tools_.set_schtasks({{"tasks", json::array()}, {"needs_admin", true}, {"language", "en"}});
    EXPECT_EQ(run_schtasks_maybe_elevated(tools_, "/Delete /F /TN \"Taktwerk\"").error(),
              "schtasks meldet Fehler 1 (ERROR: The specified task name \"\\Taktwerk\" does not "
              "exist in the system.)");

    tools_.refuse_elevation = true;
    EXPECT_EQ(run_schtasks_maybe_elevated(tools_, "/Delete /F /TN \"Taktwerk\"").error(),
              "Admin-Abfrage abgelehnt oder nicht startbar – Aufgabe nicht geändert");
    // The first deletion left two calls, direct and elevated; the second adds just its direct
    // attempt, 2 + 1 = 3.
    EXPECT_EQ(tools_.schtasks()["calls"].size(), 3u);  // the refused one never ran
}

TEST_F(ScheduledTasksTest, ElevatedCommandForText) {
    const std::string result_file = root_.file("ergebnis.txt");
    // A stale result must not be taken for this run's.
    ASSERT_TRUE(write_file_atomic(result_file, "alt"));
    tools_.refuse_elevation = true;
    EXPECT_EQ(run_elevated_cmd_for_text(tools_, "/C x", result_file).error(),
              "Admin-Abfrage abgelehnt oder nicht startbar – Aufgabe nicht geändert");

    tools_.refuse_elevation = false;
    tools_.set_schtasks({{"tasks", {"Taktwerk"}}});
    const std::string query =
        cmd_arguments_for("\"" + schtasks_exe() + "\" /Query /TN \"Taktwerk\" > \"" + result_file + "\" 2>&1");
    const auto listed = run_elevated_cmd_for_text(tools_, query, result_file);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->starts_with("Ordner: \\")) << *listed;  // trimmed
    EXPECT_FALSE(file_exists(result_file));

    // The query fails with exit code 1, and what it wrote to the result file becomes the text in
    // brackets.
    const std::string missing =
        cmd_arguments_for("\"" + schtasks_exe() + "\" /Query /TN \"Fehlt\" > \"" + result_file + "\" 2>&1");
    EXPECT_EQ(run_elevated_cmd_for_text(tools_, missing, result_file).error(),
              "Fehler 1 (FEHLER: Das System kann die angegebene Datei nicht finden.)");
    // 9009 is the code cmd gives for a command it cannot find.
    EXPECT_EQ(run_elevated_cmd(tools_, "/C unbekannt", result_file).exit_code, 9009u);
    EXPECT_EQ(run_elevated_cmd(tools_, "/C unbekannt", result_file).text, "");
    // Nothing to put in brackets: no empty brackets.
    EXPECT_EQ(run_elevated_cmd_for_text(tools_, "/C unbekannt", result_file).error(), "Fehler 9009");
}

}  // namespace
}  // namespace tw
