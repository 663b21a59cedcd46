// "--smart-schreiben", "--smart-lesen" and "--smart-aufgabe-anlegen" of the
// real Taktwerk.exe under Wine, and the drive adapter on Wine's one fake
// disk (it answers the device descriptor and refuses every health query with
// error 50, so only the fallback notes can be shown here; the decoding is
// proven natively over byte fixtures).
//
// Wine starts the PowerShell and schtasks stand-ins instead of its own only
// with "powershell.exe=n" / "schtasks.exe=n" in WINEDLLOVERRIDES, which it
// reads from the Unix environment of the whole test program: those tests run
// in their own ctest entries and skip themselves elsewhere.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "e2e/taktwerk_run_win.h"
#include "smart/drive_access_win.h"
#include "smart/smart_decode.h"
#include "smart/smart_files.h"
#include "smart/smart_task.h"
#include "smart/storage_layout.h"
#include "support/smart_fixture.h"
#include "update/task_xml.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::testing {
namespace {

using nlohmann::json;

constexpr const char* kHintLine =
    "SMART ohne Admin nicht lesbar – „SMART freischalten“ im Fenster richtet eine Aufgabe ein "
    "(eine UAC-Abfrage).\n";
// Wine's disk: a descriptor without strings on bus type 1, no health data.
constexpr const char* kWineDiskLine =
    "Platte 0 · Anschluss ? · kein Gesundheitslog lesbar (Windows-Fehler 50) · SAT-SMART "
    "liefert keine Werte\n";
// Wine's schtasks answers every query with exit code 0.
constexpr const char* kTaskLineWine = "Aufgabe „Taktwerk SMART“: eingerichtet\n";
constexpr const char* kCreated = "Aufgabe „Taktwerk SMART“ angelegt (alle 15 min, nur lesen)";

// An unset variable counts as not overridden. The test is a substring search, so a longer setting
// that begins with "=n" for the tool matches too.
bool overridden(const char* tool) {
    return environment_variable("WINEDLLOVERRIDES").value_or("").find(std::string(tool) + "=n") != std::string::npos;
}

TEST(SmartDriveAdapter, WinesDiskOpensAndRefusesTheHealthQueries) {
    auto drive = windows_drives().open(0, DriveAccess::Rights::Query);
    ASSERT_TRUE(drive);
    const IoAnswer descriptor = (*drive)->control(storage::kIoctlStorageQueryProperty, device_descriptor_query(), 1024);
    EXPECT_EQ(descriptor.error, 0u);
    EXPECT_GE(descriptor.bytes.size(), 32u);
    const Bytes log_query = nvme_health_log_query();
    // The query's own length is passed as the answer size, so the buffer has room for a full log
    // if a drive does answer.
    EXPECT_EQ((*drive)->control(storage::kIoctlStorageQueryProperty, log_query, log_query.size()).error, 50u);
    auto missing = windows_drives().open(1, DriveAccess::Rights::Query);
    ASSERT_FALSE(missing);
    // Error 2 is the Windows code for a file that was not found: the number has no device behind
    // it, unlike error 50, where the device is there but refuses the request.
    EXPECT_EQ(missing.error(), 2u);
}

// GoogleTest builds a new fixture object for each test, so no smart.json or day file carries over
// from one test to the next.
class SmartModes : public ::testing::Test {
protected:
    // A failed ASSERT here leaves just this helper; the calling test carries on and then fails on
    // its own expectations.
    void write(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(create_folders(sandbox_.data_folder()));
        ASSERT_TRUE(write_file_atomic(sandbox_.data_file(name), text));
    }
    TaktwerkSandbox sandbox_;
};

TEST_F(SmartModes, WriteThenReadGiveTheFallbackForWinesDisk) {
    if (overridden("powershell.exe") || overridden("schtasks.exe"))
        GTEST_SKIP() << "hier laufen Attrappen statt Wines Werkzeugen";
    const TaktwerkRun written = sandbox_.run({"--smart-schreiben"});
    EXPECT_EQ(written.output, "smart.json geschrieben: 1 Platte(n)\n");
    EXPECT_EQ(written.exit_code, 0u);
    // The files of a run are looked up by their path below the sandbox, with forward slashes. at()
    // throws when the file was not written, which fails the test.
    const json file = json::parse(written.files.at("AppData/Taktwerk/smart.json"));
    // The whole array is compared, so an additional key or a second drive fails as well. An
    // unreadable drive is still listed, with its note and null in place of the values.
    EXPECT_EQ(file["platten"], json::parse(R"([{"bus": 1,
        "hinweis": "kein Gesundheitslog lesbar (Windows-Fehler 50) · SAT-SMART liefert keine Werte",
        "modell": "Platte 0", "nr": 0, "seriennr": "", "werte": null}])"));
    // The program and the test read the clock at different moments, hence a tolerance of 60
    // seconds instead of equality.
    EXPECT_LE(std::abs(file["zeit"].get<std::int64_t>() - now_unix_s()), 60);

    const TaktwerkRun read = sandbox_.run({"--smart-lesen"});
    // The task line says the task is set up, yet the hint still appears: it depends on missing
    // drive values, not on the task.
    EXPECT_EQ(read.output, std::string(kWineDiskLine) + kHintLine + kTaskLineWine);
    EXPECT_EQ(read.exit_code, 0u);
    // Without a written total there is nothing to compare between days, so reading must not leave
    // a day file behind.
    EXPECT_EQ(read.files.count("AppData/Taktwerk/smart-tag.json"), 0u);

    // Without the file the drives are read directly, with the same result.
    const TaktwerkSandbox fresh;
    // This sandbox has no smart.json. Equal output shows that notes survive the way through the
    // file unchanged.
    EXPECT_EQ(fresh.run({"--smart-lesen"}).output, read.output);
}

TEST_F(SmartModes, AFreshFileIsShownWithTheDaysAmountAndTheDayFileStays) {
    if (overridden("schtasks.exe")) GTEST_SKIP() << "hier läuft die schtasks-Attrappe";
    write("smart.json", fresh_smart_json());
    // The text is kept in a variable because it serves twice: as input for today's amount and as
    // the expected content after the run.
    const std::string day_file = smart_day_file_of_today();
    write("smart-tag.json", day_file);

    const TaktwerkRun read = sandbox_.run({"--smart-lesen"});
    EXPECT_EQ(read.output,
              "Attrappe NVMe 2 TB · NVMe intern · 81 % verbraucht · 12,3 TB geschrieben · heute "
              "45,6 GB · 1234 h Betrieb · 7 unsichere Abschaltungen · Medienfehler 0 · GELB\n" +
                  std::string(kTaskLineWine));
    EXPECT_EQ(read.exit_code, 0u);
    // Today's baseline is already present and the total has not moved, so the file has to come
    // back byte for byte.
    EXPECT_EQ(read.files.at("AppData/Taktwerk/smart-tag.json"), day_file);
}

TEST_F(SmartModes, TaskSetUpRefusedOutsideTheProtectedFolder) {
    const std::string result_file = join_path(sandbox_.root(), "ergebnis.txt");
    const TaktwerkRun run = sandbox_.run({"--smart-aufgabe-anlegen", result_file},
                                         {{"ProgramFiles", join_path(sandbox_.root(), "Programme")}});
    EXPECT_EQ(run.exit_code, 1u);
    // The refusal goes into the result file alone; standard output stays empty, so a caller has to
    // read the file to learn the reason.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.files.at("ergebnis.txt"), "Abgelehnt: nicht aus dem geschützten Ordner gestartet");
    // The result file is the sole file left in the sandbox, so the refusal came before any data or
    // task file was written there.
    EXPECT_EQ(run.files.size(), 1u);
}

TEST(SmartWithPowershellStandIn, TheReliabilityValuesAppear) {
    if (!overridden("powershell.exe"))
        GTEST_SKIP() << "läuft im ctest-Eintrag e2e_tests_powershell (WINEDLLOVERRIDES powershell.exe=n)";
    TaktwerkSandbox sandbox;
    TestFolder tools;
    const std::string state = tools.file(werkzeug_sim::kPowershellFile);
    // The second entry belongs to a device number that Wine does not have. It must not add a line
    // to the report, nor may its 50 % end up on drive 0.
    const std::string counters =
        R"([{"DeviceId":0,"Wear":7,"Temperature":38,"PowerOnHours":1234,"UnsafeShutdownCount":3,"MediaErrors":0},)"
        R"({"DeviceId":1,"Wear":50}])";
    // The line break at the end imitates console output; the reader has to accept it after the
    // JSON.
    ASSERT_TRUE(werkzeug_sim::write_state(state, {{"output", counters + "\r\n"}}));
    const EnvironmentChanges environment = {{werkzeug_sim::kFolderVariable, tools.path()}};

    const TaktwerkRun read = sandbox.run({"--smart-lesen"}, environment);
    // These counters carry no written total, which is why the total shows a dash and today's
    // amount has no comparison, although the other values are there.
    EXPECT_EQ(read.output,
              "Platte 0 · Anschluss ? · 7 % verbraucht · TB geschrieben – · heute ? (kein "
              "Vergleich) · 1234 h Betrieb · 3 unsichere Abschaltungen · Medienfehler 0 · GRÜN\n" +
                  std::string(kTaskLineWine));
    const json calls = werkzeug_sim::read_state(state).value()["calls"];
    // One call has to deliver the values of all drives; a query per drive would show up here as
    // further entries.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "-NoProfile");
    EXPECT_EQ(calls[0][1], "-NonInteractive");
    EXPECT_EQ(calls[0][2], "-Command");
    // Just the start of the script is pinned, so its later part can change without touching this
    // test.
    EXPECT_TRUE(calls[0][3].get<std::string>().starts_with("Get-PhysicalDisk | ForEach-Object"));

    const TaktwerkRun written = sandbox.run({"--smart-schreiben"}, environment);
    const json drive = json::parse(written.files.at("AppData/Taktwerk/smart.json"))["platten"][0];
    EXPECT_EQ(drive["hinweis"], "Werte aus dem Windows-Zuverlässigkeitszähler (ohne Schreibmenge)");
    EXPECT_EQ(drive["werte"]["temp_c"], 38.0);

    // A failing PowerShell is silent: Wine's disk keeps its note.
    ASSERT_TRUE(werkzeug_sim::write_state(state, {{"output", counters}, {"exit_code", 1}}));
    // The first sandbox now holds a smart.json with values, and reading would show those. A new
    // one forces the direct read that meets the failing PowerShell, whose output is still valid
    // JSON: the exit code alone must discard it.
    const TaktwerkSandbox other;
    EXPECT_EQ(other.run({"--smart-lesen"}, environment).output, std::string(kWineDiskLine) + kHintLine + kTaskLineWine);
}

class SmartTaskWithStandIn : public ::testing::Test {
protected:
    // A skip here leaves out the test body, but TearDown still runs; created_ is then false and
    // nothing is deleted.
    void SetUp() override {
        if (!overridden("schtasks.exe"))
            GTEST_SKIP() << "läuft im ctest-Eintrag e2e_tests_schtasks (WINEDLLOVERRIDES schtasks.exe=n)";
        ASSERT_TRUE(werkzeug_sim::write_state(schtasks_file(), {{"tasks", json::array()}}));
    }
    // Wine sets ProgramFiles of every 64-bit process from its registry, so
    // the copy goes into the prefix's real "Program Files" (private to the
    // build folder) and is removed afterwards.
    void TearDown() override {
        // The overload with an error code does not throw, so a file still in use cannot end the
        // test program. A folder left behind is noticed by the first assertion of the next run.
        std::error_code ignored;
        if (created_) std::filesystem::remove_all(paths_.folder, ignored);
    }
    std::string schtasks_file() const { return tools_.file(werkzeug_sim::kSchtasksFile); }
    EnvironmentChanges environment() const {
        // Domain and user contain characters that XML reserves, so missing escaping would show up
        // in the task file.
        return {{werkzeug_sim::kFolderVariable, tools_.path()}, {"USERDOMAIN", "VM&Co"}, {"USERNAME", "<Jonas>"}};
    }

    // Worked out in the test process, while the started program works out its own paths. Both have
    // to arrive at the same folder, or the program refuses to create the task.
    SmartCopyPaths paths_ = smart_copy_paths();
    // Marks the folder as made by this test. TearDown deletes recursively below the real Program
    // Files, so it must stay false for a folder that was there before.
    bool created_ = false;
    TaktwerkSandbox sandbox_;
    TestFolder tools_;
};

TEST_F(SmartTaskWithStandIn, CreatedFromTheProtectedCopy) {
    const std::string& folder = paths_.folder;
    const std::string& copy = paths_.program;
    ASSERT_FALSE(folder_exists(folder)) << "von einem früheren Lauf übrig: " << folder;
    ASSERT_TRUE(create_folders(folder));
    // Set before the copy is made, so that a failed copy still gets its folder removed.
    created_ = true;
    ASSERT_TRUE(copy_file(taktwerk_exe(), copy));
    const std::string result_file = join_path(sandbox_.root(), "ergebnis.txt");

    // Started from the copy instead of the sandbox's usual program, because this mode refuses to
    // work from another folder.
    const TaktwerkRun run = sandbox_.run_program(copy, {"--smart-aufgabe-anlegen", result_file}, environment());
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    EXPECT_EQ(run.files.at("ergebnis.txt"), kCreated);
    const std::string xml_file = paths_.task_xml;
    const json calls = werkzeug_sim::read_state(schtasks_file()).value()["calls"];
    // A single direct call without cmd shows that the task was created at the first attempt, with
    // no elevation in between.
    EXPECT_EQ(
        calls,
        json::array({{{"args", {"/create", "/tn", "Taktwerk SMART", "/xml", xml_file, "/f"}}, {"via_cmd", false}}}));

    // The golden file is UTF-16LE with a two-byte mark in front. The mark is cut off for the
    // conversion and put back before the comparison.
    std::string expected = utf16le_to_utf8(
        read_file(join_path(join_path(join_path(TAKTWERK_TEST_DATA, "smart"), "fixtures"), "smart-aufgabe.golden.xml"))
            .value()
            .substr(2));
    // Searched for in its escaped form, as it stands in the XML. If the golden file changes its
    // path, find() returns npos and replace() throws.
    const std::string golden_program = "C:\\Program Files\\Taktwerk SMART &amp; &quot;Co&quot;\\Taktwerk-SMART.exe";
    expected.replace(expected.find(golden_program), golden_program.size(), xml_escape(copy));
    const std::string kept = read_file(werkzeug_sim::task_xml_copy(schtasks_file(), "Taktwerk SMART")).value_or("");
    EXPECT_EQ(kept, "\xFF\xFE" + utf8_to_utf16le(expected));
    // The XML stays on disk after the task is created and equals what schtasks was given.
    EXPECT_EQ(read_file(xml_file).value_or(""), kept);

    // The report now finds the task.
    EXPECT_TRUE(
        sandbox_.run({"--smart-lesen"}, environment()).output.ends_with("Aufgabe „Taktwerk SMART“: eingerichtet\n"));
    // Emptying the task list while the protected copy stays in place shows that the report asks
    // schtasks and does not judge by the folder.
    ASSERT_TRUE(werkzeug_sim::write_state(schtasks_file(), {{"tasks", json::array()}}));
    EXPECT_TRUE(sandbox_.run({"--smart-lesen"}, environment())
                    .output.ends_with("Aufgabe „Taktwerk SMART“: nicht eingerichtet\n"));
}

}  // namespace
}  // namespace tw::testing
