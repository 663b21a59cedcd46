// "--autostart-an" and "--autostart-aus" of the real Taktwerk.exe under Wine:
// against the recording schtasks stand-in (which keeps the task XML), through
// Wine's runas and cmd.exe, and against Wine's own schtasks.
//
// Wine starts the stand-in instead of its own schtasks only with
// "schtasks.exe=n" in WINEDLLOVERRIDES, which it reads from the Unix
// environment of the whole test program: the stand-in tests run in their own
// ctest entry (e2e_tests_schtasks) and skip themselves elsewhere.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "e2e/taktwerk_run_win.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::testing {
namespace {

using nlohmann::json;

// Key into the files of a run: relative to the sandbox root and with forward slashes, unlike the
// full path that the program prints.
constexpr const char* kInstalledProgram = "LocalAppData/Programs/Taktwerk/Taktwerk.exe";

// The golden task file as text, without its byte-order mark.
std::string golden_task_text() {
    // value() throws if the file can't be read, so a missing fixture fails the test instead of
    // comparing against nothing.
    const std::string bytes =
        read_file(join_path(join_path(join_path(TAKTWERK_TEST_DATA, "update"), "fixtures"), "aufgabe.golden.xml"))
            .value();
    EXPECT_TRUE(bytes.starts_with("\xFF\xFE"));
    // Skips the two bytes FF FE, the UTF-16 little-endian mark; left in, they would become a
    // character at the start of the text.
    return utf16le_to_utf8(bytes.substr(2));
}

// Each call of the program is a process of its own. What links them is on disk: the sandbox holds
// the installed program and the remembered text, and the state file holds the tasks and the
// recorded calls.
class AutostartWithStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        if (environment_variable("WINEDLLOVERRIDES").value_or("").find("schtasks.exe=n") == std::string::npos) {
            GTEST_SKIP() << "läuft im ctest-Eintrag e2e_tests_schtasks (WINEDLLOVERRIDES schtasks.exe=n)";
        }
        ASSERT_TRUE(werkzeug_sim::write_state(schtasks_file(), {{"tasks", json::array()}}));
    }

    std::string schtasks_file() const { return tools_.file(werkzeug_sim::kSchtasksFile); }
    json schtasks() const { return werkzeug_sim::read_state(schtasks_file()).value(); }
    std::string installed_program() const {
        return join_path(join_path(join_path(join_path(sandbox_.root(), "LocalAppData"), "Programs"), "Taktwerk"),
                         "Taktwerk.exe");
    }
    TaktwerkRun run_with_stand_in(const std::string& mode) const {
        return sandbox_.run(
            {mode}, {{werkzeug_sim::kFolderVariable, tools_.path()}, {"USERDOMAIN", "VM&Co"}, {"USERNAME", "<Jonas>"}});
    }

    TaktwerkSandbox sandbox_;
    TestFolder tools_;
};

TEST_F(AutostartWithStandIn, OnThenOffWithTheTaskXmlAsWritten) {
    const TaktwerkRun on = run_with_stand_in("--autostart-an");
    EXPECT_EQ(on.output, "Autostart an: Aufgabe „Taktwerk“ startet " + installed_program() +
                             " --tray bei Anmeldung (+30 s) und nach Treiber-Neustart.\n");
    EXPECT_EQ(on.exit_code, 0u);
    EXPECT_EQ(on.files.at("AppData/Taktwerk/autostart.txt"), "an");
    // The temporary XML file is removed once the task is registered.
    EXPECT_EQ(on.files.count("AppData/Taktwerk/aufgabe.xml"), 0u);
    // The installed program must equal the one started, byte for byte.
    EXPECT_EQ(on.files.at(kInstalledProgram), read_file(taktwerk_exe()).value());

    // The golden file names another program; the user name is the same.
    ASSERT_EQ(installed_program().find_first_of("&<>\""), std::string::npos);
    // The golden path is escaped, while the installed path goes in as it is. That is right only
    // because the assertion above rules out characters that need escaping.
    std::string expected = golden_task_text();
    const std::string golden_program = "C:\\Spiele &amp; &quot;Co&quot;\\Taktwerk.exe";
    // If the golden file doesn't contain that path, find returns npos and replace throws, so a
    // stale fixture can't pass unnoticed.
    expected.replace(expected.find(golden_program), golden_program.size(), installed_program());
    // Compared as raw bytes, so the encoding and its leading mark count as well as the text.
    EXPECT_EQ(read_file(werkzeug_sim::task_xml_copy(schtasks_file(), "Taktwerk")).value(),
              "\xFF\xFE" + utf8_to_utf16le(expected));

    const TaktwerkRun off = run_with_stand_in("--autostart-aus");
    EXPECT_EQ(off.output, "Autostart aus: Aufgabe „Taktwerk“ entfernt.\n");
    EXPECT_EQ(off.exit_code, 0u);
    EXPECT_EQ(off.files.at("AppData/Taktwerk/autostart.txt"), "aus");

    const std::string xml_file = join_path(sandbox_.data_folder(), "aufgabe.xml");
    // Switching on registers without asking first; switching off queries and deletes only then. No
    // call goes through cmd, as none was refused.
    EXPECT_EQ(schtasks()["calls"],
              json::array({{{"args", {"/Create", "/F", "/TN", "Taktwerk", "/XML", xml_file}}, {"via_cmd", false}},
                           {{"args", {"/Query", "/TN", "Taktwerk"}}, {"via_cmd", false}},
                           {{"args", {"/Delete", "/F", "/TN", "Taktwerk"}}, {"via_cmd", false}}}));

    // The task is gone by now. Switching off again is still a success with exit code 0, not an
    // error.
    const TaktwerkRun again = run_with_stand_in("--autostart-aus");
    EXPECT_EQ(again.output, "Autostart war schon aus.\n");
    EXPECT_EQ(again.exit_code, 0u);
}

TEST_F(AutostartWithStandIn, RefusedWithoutRightsTheCommandRunsThroughRunasAndCmd) {
    ASSERT_TRUE(werkzeug_sim::write_state(schtasks_file(), {{"tasks", json::array()}, {"needs_admin", true}}));
    const TaktwerkRun on = run_with_stand_in("--autostart-an");
    EXPECT_EQ(on.exit_code, 0u) << on.output;
    EXPECT_EQ(on.files.at("AppData/Taktwerk/autostart.txt"), "an");
    // The elevated command must leave no output file behind in the data folder.
    EXPECT_EQ(on.files.count("AppData/Taktwerk/schtasks-admin.txt"), 0u);
    const json calls = schtasks()["calls"];
    // Fatal, because the lines below index both calls.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["via_cmd"], false);
    EXPECT_EQ(calls[1]["via_cmd"], true);
    // The retry must pass the same arguments; quoting them for cmd.exe must not change any.
    EXPECT_EQ(calls[1]["args"], calls[0]["args"]);
    EXPECT_EQ(schtasks()["tasks"], json({"Taktwerk"}));

    // A query refused without rights does not count as "not found": the delete runs elevated.
    ASSERT_TRUE(werkzeug_sim::write_state(
        schtasks_file(), {{"tasks", {"Taktwerk"}}, {"needs_admin", true}, {"language", "en"}, {"query_denied", true}}));
    const TaktwerkRun off = run_with_stand_in("--autostart-aus");
    EXPECT_EQ(off.output, "Autostart aus: Aufgabe „Taktwerk“ entfernt.\n");
    // "aus" is remembered only because the elevated delete succeeded.
    EXPECT_EQ(off.files.at("AppData/Taktwerk/autostart.txt"), "aus");
}

// The opposite condition to the fixture above: this test needs Wine's own schtasks, so under one
// setting of the variable only one of the two groups runs.
TEST(AutostartWithWinesSchtasks, TheTaskIsAcceptedAndRemoved) {
    if (environment_variable("WINEDLLOVERRIDES").value_or("").find("schtasks.exe=n") != std::string::npos) {
        GTEST_SKIP() << "hier läuft die Attrappe statt Wines schtasks";
    }
    TaktwerkSandbox sandbox;
    // This folder belongs to Wine's Windows directory, not to the sandbox, so a task left here
    // would outlive the test.
    const std::string task_file =
        join_path(join_path(join_path(environment_variable("SystemRoot").value_or("C:\\windows"), "system32"), "tasks"),
                  "Taktwerk");
    const TaktwerkRun on = sandbox.run({"--autostart-an"});
    EXPECT_EQ(on.exit_code, 0u) << on.output;
    EXPECT_TRUE(file_exists(task_file));

    // Besides being tested, this run removes the task created above.
    const TaktwerkRun off = sandbox.run({"--autostart-aus"});
    EXPECT_EQ(off.output, "Autostart aus: Aufgabe „Taktwerk“ entfernt.\n");
    EXPECT_FALSE(file_exists(task_file));
}

}  // namespace
}  // namespace tw::testing
