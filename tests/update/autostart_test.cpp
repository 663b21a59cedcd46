/*
 * Exercises switching the start at logon on and off against simulated schtasks, reg and elevation,
 * with real files in test folders. Switching on picks the install location, copies the running
 * program there, registers a task from a temporary XML file and then remembers "an". Switching off
 * asks several sources whether a task may exist, deletes it if so and remembers "aus". The
 * remembered text changes only after success, and it is the last source consulted when the state
 * is read. The fixture redirects the environment variables first, because the paths in use are
 * derived from them.
 */
#include "update/autostart.h"

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "support/simulated_tools.h"
#include "support/test_folder.h"
#include "update/install_paths.h"
#include "update/task_xml.h"

namespace tw {
namespace {

using nlohmann::json;

// With a root given, both folders lie under it and the passed "L" and "A" are ignored.
TEST(InstallPaths, UnderTheTestRootOrTheUsersFolders) {
    const auto rooted = install_paths::locations_for("R", "L", "A");
    EXPECT_EQ(rooted.installed_program,
              join_path(join_path(join_path(join_path("R", "LocalAppData"), "Programs"), "Taktwerk"), "Taktwerk.exe"));
    EXPECT_EQ(rooted.older_program, join_path(join_path(join_path("R", "AppData"), "Taktwerk"), "Taktwerk.exe"));

    // An empty root counts as no root, so the users' folders are used.
    const auto plain = install_paths::locations_for("", "L", "A");
    EXPECT_EQ(plain.install_folder, join_path(join_path("L", "Programs"), "Taktwerk"));
    EXPECT_EQ(plain.older_program, join_path(join_path("A", "Taktwerk"), "Taktwerk.exe"));

    // Folders that aren't set fall back to the current one, so the paths become relative instead
    // of failing.
    const auto unset = install_paths::locations_for(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(unset.installed_program, join_path(join_path(join_path(".", "Programs"), "Taktwerk"), "Taktwerk.exe"));
    EXPECT_EQ(unset.roaming_folder, ".");
}

// Every test gets fresh folders, a program waiting in Downloads and simulated tools that claim to
// run from there. Nothing is installed or remembered yet.
class AutostartTest : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, since a fatal assertion returns from its function and can't be
    // used in a constructor.
    AutostartTest() {
        EXPECT_TRUE(create_folders(root_.file("Downloads")));
        EXPECT_TRUE(write_file_atomic(downloaded_, "MZ neue Fassung"));
        tools_.program = downloaded_;
    }

    // Empty means there is no file, which the tests tell apart from a remembered "aus".
    std::optional<std::string> remembered_text() const {
        const auto text = read_file(app_paths::data_file("autostart.txt"));
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void remember(const char* text) const {
        ASSERT_TRUE(create_folders(app_paths::data_folder()));
        ASSERT_TRUE(write_file_atomic(app_paths::data_file("autostart.txt"), text));
    }
    // The four places the autostart state is read from.
    void arrange_sources(const json& schtasks, unsigned long reg_exit_code, bool task_file_exists,
                         std::optional<const char*> remembered) {
        // The fixture lives through a whole table of cases, so each source is set or removed here.
        // A file left by the case before would otherwise decide the next one.
        tools_.set_schtasks(schtasks);
        tools_.reg_exit_code = reg_exit_code;
        (void)remove_file(task_file());
        if (task_file_exists) {
            ASSERT_TRUE(create_folders(parent_path(task_file())));
            ASSERT_TRUE(write_file_atomic(task_file(), "<Task/>"));
        }
        (void)remove_file(app_paths::data_file("autostart.txt"));
        if (remembered) remember(*remembered);
    }
    json schtasks_calls() const { return tools_.schtasks().value("calls", json::array()); }
    // Follows the replaced SystemRoot, so the Tasks folder of the machine is never touched.
    std::string task_file() const {
        return join_path(join_path(join_path(system_root_.path(), "System32"), "Tasks"), "Taktwerk");
    }
    std::string installed() const { return install_paths::locations().installed_program; }

    // The order of these members matters: the variables below take their values from the two
    // folders, which therefore must be built first, and downloaded_ needs root_ as well.
    testing::TestFolder root_;
    testing::TestFolder system_root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::ScopedEnvironment system_root_env_{"SystemRoot", system_root_.path()};
    // Both names hold characters that XML must escape, so a task file that inserts them raw would
    // not match.
    testing::ScopedEnvironment domain_{"USERDOMAIN", "VM&Co"};
    testing::ScopedEnvironment user_{"USERNAME", "<Jonas>"};
    testing::SimulatedTools tools_;
    std::string downloaded_ = root_.file("Downloads/Taktwerk.exe");
};

// The first three cases remember "aus" although a task is found, which proves that any trace of a
// real task outweighs the memory. A reg exit code of 0 means the key exists.
TEST_F(AutostartTest, StateFromTheFourSources) {
    struct Case {
        const char* name;
        bool task_known;
        unsigned long reg_exit_code;
        bool task_file;
        std::optional<const char*> remembered;
        AutostartState expected;
    };
    const Case cases[] = {
        {"schtasks knows it", true, 1, false, "aus", AutostartState::On},
        {"registry knows it", false, 0, false, "aus", AutostartState::On},
        {"Tasks folder has it", false, 1, true, "aus", AutostartState::On},
        {"remembered on", false, 1, false, "an", AutostartState::On},
        {"remembered off, trimmed", false, 1, false, " aus\r\n", AutostartState::Off},
        {"remembered nonsense", false, 1, false, "ja", AutostartState::Unknown},
        {"nothing at all", false, 1, false, std::nullopt, AutostartState::Unknown},
    };
    for (const Case& c : cases) {
        arrange_sources({{"tasks", c.task_known ? json{"Taktwerk"} : json::array()}}, c.reg_exit_code, c.task_file,
                        c.remembered);
        EXPECT_EQ(autostart_state(tools_), c.expected) << c.name;
    }
    // In the last case schtasks knows no task, so the registry was asked too; this pins the key it
    // looks for.
    EXPECT_EQ(tools_.reg_calls.back(),
              std::vector<std::string>({"query",
                                        "HKLM\\SOFTWARE\\Microsoft\\Windows "
                                        "NT\\CurrentVersion\\Schedule\\TaskCache\\Tree\\Taktwerk"}));
}

TEST_F(AutostartTest, OnCopiesTheProgramIntoTheInstallFolderAndRegistersIt) {
    // Starts from "aus" so that the "an" checked below must have been written by this call.
    remember("aus");
    EXPECT_EQ(autostart_on(tools_).value(), "Autostart an: Aufgabe „Taktwerk“ startet " + installed() +
                                                " --tray bei Anmeldung (+30 s) und nach Treiber-Neustart.");
    EXPECT_EQ(read_file(installed()).value(), "MZ neue Fassung");
    const std::string xml_file = app_paths::data_file("aufgabe.xml");
    // One direct call is enough here: no query before it and no second try through cmd.
    EXPECT_EQ(schtasks_calls(),
              json::array({{{"args", {"/Create", "/F", "/TN", "Taktwerk", "/XML", xml_file}}, {"via_cmd", false}}}));
    // The XML file is gone after the call, so its content is checked in the copy that the
    // simulated schtasks keeps.
    EXPECT_EQ(read_file(werkzeug_sim::task_xml_copy(tools_.schtasks_file(), "Taktwerk")).value(),
              task_xml_file_content(autostart_task_xml("VM&Co\\<Jonas>", installed())));
    EXPECT_FALSE(file_exists(xml_file));
    EXPECT_EQ(remembered_text(), "an");
    EXPECT_TRUE(tools_.elevated_calls.empty());

    // Started from the install folder itself: nothing to copy.
    tools_.program = installed();
    // Changes the download only, so the old content in the install folder shows that nothing was
    // taken from there again.
    ASSERT_TRUE(write_file_atomic(downloaded_, "MZ noch neuer"));
    ASSERT_TRUE(autostart_on(tools_));
    EXPECT_EQ(read_file(installed()).value(), "MZ neue Fassung");
}

// If a program already lies in the roaming folder, it is replaced in place and the task points to
// it; no second installation appears in the local folder.
TEST_F(AutostartTest, AnOlderInstallationInTheRoamingFolderKeepsTheTask) {
    const std::string older = install_paths::locations().older_program;
    ASSERT_TRUE(create_folders(parent_path(older)));
    ASSERT_TRUE(write_file_atomic(older, "MZ alt"));
    EXPECT_EQ(autostart_on(tools_).value(), "Autostart an: Aufgabe „Taktwerk“ startet " + older +
                                                " --tray bei Anmeldung (+30 s) und nach Treiber-Neustart.");
    EXPECT_EQ(read_file(older).value(), "MZ neue Fassung");
    EXPECT_FALSE(file_exists(installed()));
}

TEST_F(AutostartTest, RefusedElevationChangesNothing) {
    remember("aus");
    // needs_admin makes the direct call fail, which leads to the elevation that the next line
    // refuses.
    tools_.set_schtasks({{"tasks", json::array()}, {"needs_admin", true}});
    tools_.refuse_elevation = true;
    EXPECT_EQ(autostart_on(tools_).error(), "Admin-Abfrage abgelehnt oder nicht startbar – Aufgabe nicht geändert");
    EXPECT_EQ(remembered_text(), "aus");
    EXPECT_EQ(tools_.schtasks()["tasks"], json::array());
    // The temporary XML file must go on the failing path as well.
    EXPECT_FALSE(file_exists(app_paths::data_file("aufgabe.xml")));
}

TEST_F(AutostartTest, WithElevationTheTaskIsCreatedThroughCmd) {
    tools_.set_schtasks({{"tasks", json::array()}, {"needs_admin", true}});
    ASSERT_TRUE(autostart_on(tools_));
    EXPECT_EQ(tools_.schtasks()["tasks"], json({"Taktwerk"}));
    // The direct attempt is recorded too, so only the last call is the elevated one.
    EXPECT_EQ(schtasks_calls().back()["via_cmd"], true);
    EXPECT_EQ(remembered_text(), "an");
}

TEST_F(AutostartTest, ProgramThatCannotBeCopied) {
    tools_.program = root_.file("Downloads/fehlt.exe");
    const auto result = autostart_on(tools_);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Exe nicht kopierbar: ")) << result.error();
    // Copying comes before registering: when it fails, no task is created that would start a
    // missing program.
    EXPECT_TRUE(schtasks_calls().empty());

    // The simulated program path can hold an error itself, which must come back unchanged, without
    // the copy prefix.
    tools_.program = fail("Pfad nicht lesbar");
    EXPECT_EQ(autostart_on(tools_).error(), "Pfad nicht lesbar");
}

// This variant takes the path as given: it copies nothing and reports a refusal by schtasks
// directly instead of asking for elevation. The remembered text stays absent until a registration
// succeeds.
TEST_F(AutostartTest, ForTheInstallerNeverElevated) {
    tools_.set_schtasks({{"tasks", json::array()}, {"needs_admin", true}});
    EXPECT_EQ(autostart_on_for_program(tools_, "C:\\P\\Taktwerk.exe").error(), "FEHLER: Zugriff verweigert");
    EXPECT_TRUE(tools_.elevated_calls.empty());
    EXPECT_EQ(remembered_text(), std::nullopt);

    tools_.set_schtasks({{"tasks", json::array()}});
    EXPECT_EQ(autostart_on_for_program(tools_, "C:\\P\\Taktwerk.exe").value(),
              "Autostart an: Aufgabe „Taktwerk“ startet C:\\P\\Taktwerk.exe --tray");
    EXPECT_EQ(read_file(werkzeug_sim::task_xml_copy(tools_.schtasks_file(), "Taktwerk")).value(),
              task_xml_file_content(autostart_task_xml("VM&Co\\<Jonas>", "C:\\P\\Taktwerk.exe")));
    EXPECT_EQ(remembered_text(), "an");
    EXPECT_FALSE(file_exists(installed()));
}

// delete_tried tells apart cases with the same message: "war schon aus" comes both when no trace
// was found and when a delete was tried but there was no task.
TEST_F(AutostartTest, OffDecidesFromQueryRegistryFolderAndMemory) {
    struct Case {
        const char* name;
        json schtasks;
        unsigned long reg_exit_code;
        bool task_file;
        std::optional<const char*> remembered;
        const char* expected;
        bool delete_tried;
        std::optional<std::string> remembered_after;
    };
    // A clear "not found" in either language skips the delete, even with "an" remembered, unless
    // the registry or the Tasks folder disagrees. A refused query is no such answer, so the delete
    // is tried. When that is refused as well, the memory keeps "an".
    const Case cases[] = {
        {"task exists",
         {{"tasks", {"Taktwerk"}}},
         1,
         false,
         "an",
         "Autostart aus: Aufgabe „Taktwerk“ entfernt.",
         true,
         "aus"},
        {"German not found, remembered on",
         {{"tasks", json::array()}},
         1,
         false,
         "an",
         "Autostart war schon aus.",
         false,
         "aus"},
        {"English not found",
         {{"tasks", json::array()}, {"language", "en"}},
         1,
         false,
         std::nullopt,
         "Autostart war schon aus.",
         false,
         "aus"},
        {"only a file in the Tasks folder",
         {{"tasks", json::array()}},
         1,
         true,
         "aus",
         "Autostart war schon aus.",
         true,
         "aus"},
        {"only the registry knows it",
         {{"tasks", json::array()}},
         0,
         false,
         "aus",
         "Autostart war schon aus.",
         true,
         "aus"},
        {"query refused, remembered on",
         {{"tasks", {"Taktwerk"}}, {"needs_admin", true}, {"query_denied", true}},
         1,
         false,
         std::nullopt,
         "Autostart aus: Aufgabe „Taktwerk“ entfernt.",
         true,
         "aus"},
        {"delete refused",
         {{"tasks", {"Taktwerk"}}, {"needs_admin", true}},
         1,
         false,
         "an",
         "FEHLER: Admin-Abfrage abgelehnt oder nicht startbar – Aufgabe nicht geändert",
         true,
         "an"},
    };
    for (const Case& c : cases) {
        arrange_sources(c.schtasks, c.reg_exit_code, c.task_file, c.remembered);
        // The refused-query case needs admin rights too, and only succeeds because elevation is
        // granted there.
        tools_.refuse_elevation = std::string(c.name) == "delete refused";
        EXPECT_EQ(testing::outcome(autostart_off(tools_)), c.expected) << c.name;
        bool delete_tried = false;
        // A query may come before the delete, so all recorded calls are searched.
        for (const json& call : schtasks_calls()) delete_tried |= call["args"][0] == "/Delete";
        EXPECT_EQ(delete_tried, c.delete_tried) << c.name;
        EXPECT_EQ(remembered_text(), c.remembered_after) << c.name;
    }
}

TEST_F(AutostartTest, MenuItemAndSwitch) {
    EXPECT_EQ(autostart_menu_text(AutostartState::Unknown),
              "Beim Start automatisch laden (Stand unbekannt, Klick = aus)");
    EXPECT_EQ(autostart_menu_text(AutostartState::On), "Beim Start automatisch laden");
    EXPECT_EQ(autostart_menu_text(AutostartState::Off), "Beim Start automatisch laden");
    EXPECT_TRUE(autostart_menu_checked(AutostartState::On));
    // Unknown shows no check mark, although a click on it switches off; the longer menu text says
    // so.
    EXPECT_FALSE(autostart_menu_checked(AutostartState::Unknown));

    // Unknown switches off, as on does; off switches on.
    EXPECT_EQ(switch_autostart(tools_, AutostartState::Unknown).value(), "Autostart war schon aus.");
    // These steps build on each other: the task registered here is the one the next switch
    // removes.
    ASSERT_TRUE(switch_autostart(tools_, AutostartState::Off));
    EXPECT_EQ(autostart_state(tools_), AutostartState::On);
    EXPECT_EQ(switch_autostart(tools_, AutostartState::On).value(), "Autostart aus: Aufgabe „Taktwerk“ entfernt.");
    // No task is left to find, so "Off" comes from the remembered "aus"; without it the state
    // would be Unknown.
    EXPECT_EQ(autostart_state(tools_), AutostartState::Off);
}

}  // namespace
}  // namespace tw
