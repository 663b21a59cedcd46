/*
 * Tests creating, enabling, removing and querying the scheduled task against simulated tools and
 * temporary folders. The elevated step reports through a result file: create_smart_task_elevated
 * writes it, and enable and remove read it after the elevated command ends. The fixture points the
 * environment at its own folders first, because the paths under test are worked out from it on
 * each call. ElevationTools lets a test decide what the elevated command leaves behind.
 */
#include "smart/smart_task.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "smart_tools.h"
#include "support/test_folder.h"
#include "update/scheduled_tasks.h"
#include "update/task_xml.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw {
namespace {

using nlohmann::json;

constexpr const char* kCreated = "Aufgabe „Taktwerk SMART“ angelegt (alle 15 min, nur lesen)";

// Checks for the byte order mark FF FE and strips it, so that callers can edit the text as UTF-8
// and add the mark again themselves.
std::string golden_task_text() {
    const std::string bytes =
        read_file(join_path(join_path(join_path(TAKTWERK_TEST_DATA, "smart"), "fixtures"), "smart-aufgabe.golden.xml"))
            .value();
    EXPECT_TRUE(bytes.starts_with("\xFF\xFE"));
    return utf16le_to_utf8(bytes.substr(2));
}

TEST(SmartTaskXml, ByteForByte) {
    const std::string golden = golden_task_text();
    EXPECT_EQ(task_xml_file_content(smart_task_xml(task_user("VM&Co", "<Jonas>"),
                                                   "C:\\Program Files\\Taktwerk SMART & \"Co\"\\Taktwerk-SMART.exe")),
              "\xFF\xFE" + utf8_to_utf16le(golden));
}

TEST(SmartTaskPaths, UnderProgramFiles) {
    const SmartCopyPaths paths = smart_copy_paths_for("D:\\Programme");
    EXPECT_EQ(paths.folder, join_path("D:\\Programme", "Taktwerk SMART"));
    EXPECT_EQ(paths.program, join_path(paths.folder, "Taktwerk-SMART.exe"));
    EXPECT_EQ(paths.task_xml, join_path(paths.folder, "smart-aufgabe.xml"));
    // A missing and an empty variable both lead to the default folder; an empty one must not
    // produce a relative path.
    EXPECT_EQ(smart_copy_paths_for(std::nullopt).folder, join_path("C:\\Program Files", "Taktwerk SMART"));
    EXPECT_EQ(smart_copy_paths_for("").folder, join_path("C:\\Program Files", "Taktwerk SMART"));
}

// The elevated cmd.exe as a script: records its arguments, writes what the
// test wants into the result file and does what the test says.
class ElevationTools : public testing::SmartTools {
public:
    // Without a script the call goes to the simulation, which handles it itself. With one, the
    // command is recorded before the refusal is checked, so a refused attempt counts as a call but
    // its script does not run.
    ElevatedRun run_elevated_cmd(const std::string& cmd_arguments) const override {
        if (!script) return SmartTools::run_elevated_cmd(cmd_arguments);
        elevated_calls.push_back(cmd_arguments);
        if (refuse_elevation) return {false, 1};
        return script();
    }
    std::function<ElevatedRun()> script;
};

class SmartTaskTest : public ::testing::Test {
protected:
    // The environment members are already set when this body runs, so both folders are created
    // below the temporary roots and not in the real ones.
    SmartTaskTest() {
        tools_.program = paths().program;
        EXPECT_TRUE(create_folders(paths().folder));
        EXPECT_TRUE(create_folders(app_paths::data_folder()));
    }
    SmartCopyPaths paths() const { return smart_copy_paths(); }
    std::string result_file() const { return app_paths::data_file("smart-admin.txt"); }
    // The placeholder keeps a missing file apart from an empty one in failure messages.
    std::string result_text() const { return read_file(result_file()).value_or("(fehlt)"); }
    json schtasks_calls() const { return tools_.schtasks().value("calls", json::array()); }

    // The order of the members matters: the folders must exist before the environment members
    // below take their paths, and as members are destroyed in reverse, the folders go last.
    testing::TestFolder root_;
    testing::TestFolder program_files_;
    testing::ScopedEnvironment install_root_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::ScopedEnvironment program_files_env_{"ProgramFiles", program_files_.path()};
    testing::ScopedEnvironment domain_{"USERDOMAIN", "VM&Co"};
    testing::ScopedEnvironment user_{"USERNAME", "<Jonas>"};
    ElevationTools tools_;
};

TEST_F(SmartTaskTest, TheFolderIsComparedWithoutCaseAndTrailingSeparator) {
    // Upper case and a doubled separator still name the same folder, so the set-up must not be
    // refused.
    tools_.program = ascii_upper(paths().folder) + "//Taktwerk-SMART.exe";
    EXPECT_EQ(create_smart_task_elevated(tools_, result_file()), 0) << result_text();
}

TEST_F(SmartTaskTest, CreateWritesTheXmlAndCallsSchtasks) {
    EXPECT_EQ(create_smart_task_elevated(tools_, result_file()), 0);
    EXPECT_EQ(result_text(), kCreated);
    EXPECT_EQ(schtasks_calls(),
              json::array({{{"args", {"/create", "/tn", "Taktwerk SMART", "/xml", paths().task_xml, "/f"}},
                            {"via_cmd", false}}}));
    std::string expected = golden_task_text();
    const std::string golden_program = "C:\\Program Files\\Taktwerk SMART &amp; &quot;Co&quot;\\Taktwerk-SMART.exe";
    // The golden text holds a fixed program path; it is exchanged for the temporary one, escaped
    // the same way as in the XML.
    expected.replace(expected.find(golden_program), golden_program.size(), xml_escape(paths().program));
    EXPECT_EQ(read_file(paths().task_xml).value(), "\xFF\xFE" + utf8_to_utf16le(expected));
    EXPECT_TRUE(smart_task_exists(tools_));

    // Present already: /f replaces it.
    EXPECT_EQ(create_smart_task_elevated(tools_, result_file()), 0);
}

TEST_F(SmartTaskTest, CreateOutcomesWrittenIntoTheResultFile) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int exit_code;
        std::string text;
    };
    const Case cases[] = {
        {"started elsewhere", [&] { tools_.program = root_.file("Taktwerk.exe"); }, 1,
         "Abgelehnt: nicht aus dem geschützten Ordner gestartet"},
        {"from a folder below the protected one",
         [&] { tools_.program = join_path(join_path(paths().folder, "x"), "Taktwerk-SMART.exe"); }, 1,
         "Abgelehnt: nicht aus dem geschützten Ordner gestartet"},
        {"no program path", [&] { tools_.program = fail("x"); }, 1, "Programm nicht ermittelbar"},
        {"schtasks refused, elevation refused",
         [&] {
             // With needs_admin the direct schtasks call fails and the code tries again elevated.
             // This row refuses that too; the next lets it through to the simulation, since no
             // script is set, and ends with 0.
             tools_.set_schtasks({{"tasks", json::array()}, {"needs_admin", true}});
             tools_.refuse_elevation = true;
         },
         1, std::string(kElevationRefused)},
        {"schtasks refused, elevated it works",
         [&] { tools_.set_schtasks({{"tasks", json::array()}, {"needs_admin", true}}); }, 0, kCreated},
    };
    for (const Case& c : cases) {
        // Each row starts from the same state, as an earlier one may have changed program, refusal
        // or task list. The row's own arrangement has to come after this reset.
        tools_.program = paths().program;
        tools_.refuse_elevation = false;
        tools_.set_schtasks({{"tasks", json::array()}});
        c.arrange();
        EXPECT_EQ(create_smart_task_elevated(tools_, result_file()), c.exit_code) << c.name;
        EXPECT_EQ(result_text(), c.text) << c.name;
    }
}

TEST_F(SmartTaskTest, CreateWithoutTheFolderCannotWriteTheXml) {
    ASSERT_TRUE(remove_file(result_file()) || true);
    // The folder is deliberately not created. The program path below is taken from the same
    // variable, so the folder check passes and the failure comes from writing the XML.
    const testing::ScopedEnvironment elsewhere("ProgramFiles", root_.file("fehlt"));
    tools_.program = smart_copy_paths().program;
    EXPECT_EQ(create_smart_task_elevated(tools_, result_file()), 1);
    EXPECT_TRUE(result_text().starts_with("Aufgabe-XML nicht schreibbar: ")) << result_text();
    // Without a written XML, schtasks must not be started at all.
    EXPECT_TRUE(schtasks_calls().empty());
}

TEST_F(SmartTaskTest, EnableCopiesAndCreatesThroughOneElevation) {
    tools_.program = root_.file("Taktwerk.exe");
    // Reports success without writing a result file: exit code 0 is enough for the success text.
    tools_.script = [] { return ElevatedRun{true, 0}; };
    EXPECT_EQ(testing::outcome(enable_smart_task(tools_)), kCreated);
    ASSERT_EQ(tools_.elevated_calls.size(), 1u);
    // With /S, cmd removes just the outermost pair of quotes, so the inner ones around the paths
    // survive. The single & continues after a failure, so an existing folder does not stop the
    // copy, and the exit code is that of the last command, the set-up itself.
    EXPECT_EQ(tools_.elevated_calls[0], "/S /C \"mkdir \"" + paths().folder + "\" & copy /Y \"" +
                                            root_.file("Taktwerk.exe") + "\" \"" + paths().program + "\" & \"" +
                                            paths().program + "\" --smart-aufgabe-anlegen \"" + result_file() + "\"\"");

    tools_.script = [&] {
        // The line break at the end must be trimmed before the text goes between the brackets.
        EXPECT_TRUE(write_file_atomic(result_file(), "Abgelehnt: nicht aus dem geschützten Ordner gestartet\r\n"));
        return ElevatedRun{true, 1};
    };
    EXPECT_EQ(testing::outcome(enable_smart_task(tools_)),
              "FEHLER: Fehler 1 (Abgelehnt: nicht aus dem geschützten Ordner gestartet)");
    // Removed once read, so that a later run without an answer cannot pick up an old message.
    EXPECT_FALSE(file_exists(result_file()));

    tools_.refuse_elevation = true;
    EXPECT_EQ(testing::outcome(enable_smart_task(tools_)), "FEHLER: " + std::string(kElevationRefused));
}

TEST_F(SmartTaskTest, RemoveSucceedsOnlyWhenTaskAndCopyAreGone) {
    // The two helpers each undo one half of the set-up, so the scripts below can leave either half
    // behind.
    const auto remove_task = [&] { tools_.set_schtasks({{"tasks", json::array()}}); };
    const auto remove_folder = [&] { std::filesystem::remove_all(paths().folder); };
    tools_.set_schtasks({{"tasks", {"Taktwerk SMART"}}});
    // rmdir ends the command with exit code 0 although the delete failed.
    tools_.script = [&] {
        EXPECT_TRUE(write_file_atomic(result_file(), "FEHLER: Zugriff verweigert\r\n"));
        remove_folder();
        return ElevatedRun{true, 0};
    };
    EXPECT_EQ(remove_smart_task(tools_), "SMART-Aufgabe nicht entfernt (FEHLER: Zugriff verweigert)");
    // The output of the deletion, errors included, goes into the result file, which is where the
    // bracketed reason comes from. The folder is removed after that, whether or not the deletion
    // worked.
    EXPECT_EQ(tools_.elevated_calls.back(), "/S /C \"\"" +
                                                join_path(testing::SimulatedTools::kSystemFolder, "schtasks.exe") +
                                                "\" /delete /tn \"Taktwerk SMART\" /f > \"" + result_file() +
                                                "\" 2>&1 & rmdir /S /Q \"" + paths().folder + "\"\"");

    // The first script removed the folder although the task stayed; it is put back so that the
    // next one can remove the task and leave the copy.
    ASSERT_TRUE(create_folders(paths().folder));
    tools_.script = [&] {
        remove_task();
        return ElevatedRun{true, 0};
    };
    EXPECT_EQ(remove_smart_task(tools_), "SMART-Aufgabe nicht entfernt (geschützte Kopie besteht weiter)");

    tools_.refuse_elevation = true;
    // The task is already gone here and just the folder is left; that alone is enough to ask for
    // elevation again.
    EXPECT_EQ(remove_smart_task(tools_), "SMART-Aufgabe nicht entfernt (" + std::string(kElevationRefused) + ")");
    tools_.refuse_elevation = false;

    tools_.set_schtasks({{"tasks", {"Taktwerk SMART"}}});
    tools_.script = [&] {
        remove_task();
        remove_folder();
        return ElevatedRun{true, 0};
    };
    EXPECT_EQ(remove_smart_task(tools_), "SMART-Aufgabe und geschützte Kopie entfernt");

    const std::size_t calls = tools_.elevated_calls.size();
    EXPECT_EQ(remove_smart_task(tools_), "SMART-Aufgabe war schon aus.");
    // With neither task nor copy left, no elevation may be requested, so the user sees no needless
    // prompt.
    EXPECT_EQ(tools_.elevated_calls.size(), calls);
}

TEST_F(SmartTaskTest, TaskQueryAndOutdatedCopy) {
    EXPECT_FALSE(smart_task_exists(tools_));
    tools_.set_schtasks({{"tasks", {"Taktwerk SMART"}}});
    EXPECT_TRUE(smart_task_exists(tools_));
    EXPECT_EQ(schtasks_calls().back()["args"], json({"/query", "/tn", "Taktwerk SMART"}));

    const std::string running = root_.file("Taktwerk.exe");
    tools_.program = running;
    struct Case {
        const char* name;
        std::optional<std::string> program, copy;
        bool outdated;
    };
    // The copy is outdated only if both files can be read and differ. "MZ neu" against "MZ neuer"
    // is 6 against 8 bytes; "MZ alt" also has 6, so the content has to be compared as well.
    const Case cases[] = {
        {"no copy", "MZ neu", std::nullopt, false},
        {"program unreadable", std::nullopt, "MZ alt", false},
        {"same bytes", "MZ neu", "MZ neu", false},
        {"other size", "MZ neu", "MZ neuer", true},
        {"same size, other bytes", "MZ neu", "MZ alt", true},
    };
    for (const Case& c : cases) {
        (void)remove_file(running);
        (void)remove_file(paths().program);
        // A row without a value leaves the file absent, which is how the unreadable cases arise.
        // Both files are deleted first so that no content remains from the row before.
        if (c.program) {
            ASSERT_TRUE(write_file_atomic(running, *c.program));
        }
        if (c.copy) {
            ASSERT_TRUE(write_file_atomic(paths().program, *c.copy));
        }
        EXPECT_EQ(smart_copy_outdated(tools_), c.outdated) << c.name;
    }
}

}  // namespace
}  // namespace tw
