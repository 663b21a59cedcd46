// "--installieren" and "--deinstallieren" of the real Taktwerk.exe under Wine:
// with a test root, and without one against Wine's real reg.exe, the
// schtasks and PowerShell stand-ins and a running tray.
//
// The stand-ins replace Wine's own schtasks and PowerShell only with
// "schtasks.exe=n" and "powershell.exe=n" in WINEDLLOVERRIDES: these tests run
// in their own ctest entry (e2e_tests_installation) and skip themselves elsewhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "base/paths.h"
#include "base/process_win.h"
#include "base/system.h"
#include "base/text.h"
#include "base/wide_win.h"
#include "e2e/taktwerk_run_win.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::testing {
namespace {

using nlohmann::json;

// The key lies under HKCU, so it belongs to the current user and can be written without
// administrator rights.
constexpr const char* kAppsKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Taktwerk";

// Looks for the two names alone, not for the "=n" behind them. An unset variable counts as empty
// and leads to skipping.
bool with_stand_ins() {
    const std::string overrides = environment_variable("WINEDLLOVERRIDES").value_or("");
    return overrides.find("powershell.exe") != std::string::npos && overrides.find("schtasks.exe") != std::string::npos;
}

// Ends each part with a newline, the last one included, as the program's output does.
std::string lines(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) text += part + "\n";
    return text;
}

// Calls reg.exe by its full path in the system folder, so the search path has no influence on
// which one runs.
ProcessResult reg(const std::vector<std::string>& args) {
    return run_process(join_path(system_folder(), "reg.exe"), args).value();
}

// The data of one value as reg.exe shows it: "    Name    TYPE    data".
std::string reg_value(const std::string& name) {
    // For DisplayName the trimmed line reads "DisplayName    REG_SZ    Taktwerk". The name has 11
    // characters, so the type starts at 15, the next gap is found at 21 and the data begins at 25.
    const ProcessResult query = reg({"query", kAppsKey, "/v", name});
    if (query.exit_code != 0) return "<fehlt>";
    for (std::string_view line : split_lines(query.output)) {
        const std::string_view rest = trim(line);
        // The blank after the name keeps a longer value name with the same beginning from
        // matching, and also passes over the line that shows the key.
        if (!rest.starts_with(name + " ")) continue;
        const std::size_t type_end = rest.find("    ", name.size() + 4);
        // Trimming also removes the gap before empty data, so a line without a second gap means an
        // empty value, not a missing one.
        return type_end == std::string_view::npos ? "" : std::string(rest.substr(type_end + 4));
    }
    return "<fehlt>";
}

// reg.exe shows a REG_DWORD in hexadecimal.
std::string hex_dword(std::uint64_t value) {
    // Large enough for "0x", 16 digits and the terminating zero.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::optional<DWORD> tray_process_id() {
    // The tray is recognised by its window class, so it counts as running only once its window
    // exists.
    HWND tray = FindWindowW(L"TaktwerkTray", nullptr);
    if (tray == nullptr) return std::nullopt;
    DWORD pid = 0;
    GetWindowThreadProcessId(tray, &pid);
    return pid;
}

std::string image_of(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return {};
    wchar_t path[MAX_PATH];
    // Holds the buffer size on the way in and the number of characters, without the terminating
    // zero, on the way out.
    DWORD length = MAX_PATH;
    const bool ok = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    // A failure gives an empty string, which matches no program path in a comparison.
    return ok ? to_utf8(std::wstring_view(path, length)) : std::string();
}

void end_any_tray() {
    if (const auto pid = tray_process_id()) {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, *pid);
        // No handle usually means that the process has ended in the meantime, so there is nothing
        // left to do.
        if (process != nullptr) {
            TerminateProcess(process, 1);
            // TerminateProcess only starts the termination. Without the wait, the next test could
            // still find the old window or a locked program file.
            WaitForSingleObject(process, 5'000);
            CloseHandle(process);
        }
    }
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, and the test body is then not run.
        if (!with_stand_ins()) {
            GTEST_SKIP()
                << "läuft im ctest-Eintrag e2e_tests_installation (WINEDLLOVERRIDES powershell.exe, schtasks.exe=n)";
        }
        ASSERT_TRUE(werkzeug_sim::write_state(tools_.file(werkzeug_sim::kPowershellFile), json::object()));
        ASSERT_TRUE(werkzeug_sim::write_state(tools_.file(werkzeug_sim::kSchtasksFile), {{"tasks", json::array()}}));
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too. Without this check, a run outside the intended
        // ctest entry would end a tray and delete a registry key that do not belong to the tests.
        if (!with_stand_ins()) return;
        end_any_tray();
        (void)reg({"delete", kAppsKey, "/f"});
    }

    std::string under_root(std::initializer_list<const char*> parts) const {
        std::string path = sandbox_.root();
        for (const char* part : parts) path = join_path(path, part);
        return path;
    }
    // Reads the state file anew on each call, so it shows what the program did up to that moment.
    json schtasks() const { return werkzeug_sim::read_state(tools_.file(werkzeug_sim::kSchtasksFile)).value(); }

    TaktwerkSandbox sandbox_;
    TestFolder tools_;
};

TEST_F(Installation, UnderTheTestRootTwiceThenUninstallFromTheInstalledCopy) {
    const EnvironmentChanges changes{{werkzeug_sim::kFolderVariable, tools_.path()}};
    const std::string program = under_root({"LocalAppData", "Programs", "Taktwerk", "Taktwerk.exe"});
    const std::string shortcut =
        under_root({"AppData", "Microsoft", "Windows", "Start Menu", "Programs", "Taktwerk.lnk"});
    const std::string first_lines = lines({"Autostart: Prüfmodus – Aufgabe nicht angefasst", "Programm: " + program,
                                           "Startmenue: " + shortcut, "Apps & Features: Prüfmodus, kein Eintrag"});

    const TaktwerkRun first = sandbox_.run({"--installieren", "--still"}, changes);
    EXPECT_EQ(first.output, first_lines);
    EXPECT_EQ(first.exit_code, 0u);
    // Compares the bytes, so the installed program must be an exact copy of the started one.
    EXPECT_EQ(first.files.at("LocalAppData/Programs/Taktwerk/Taktwerk.exe"), read_file(taktwerk_exe()).value());
    EXPECT_EQ(first.files.at("AppData/Microsoft/Windows/Start Menu/Programs/Taktwerk.lnk"),
              "Ziel=" + program + "\r\nOrdner=" + parent_path(program) + "\r\nSymbol=" + program +
                  ",0\r\nBeschreibung=Taktwerk\r\n");
    // Only the end of the log is compared, because what stands before the two blanks is not fixed
    // here.
    EXPECT_TRUE(first.files.at("AppData/Taktwerk/log.txt").ends_with("  Installiert: " + program + "\n"));
    // Program, shortcut and log are the only files, so nothing temporary may be left over.
    EXPECT_EQ(first.files.size(), 3u);

    const TaktwerkRun second = sandbox_.run({"--installieren", "--still"}, changes);
    EXPECT_EQ(second.output,
              first_lines + "Rückfall-Fassung entfernt: " + join_path(parent_path(program), "Taktwerk.alt.exe") + "\n");
    // Still three files: the fallback copy named in the output is really gone.
    EXPECT_EQ(second.files.size(), 3u);

    // Starts the installed copy itself, which takes the path where the program cannot delete its
    // own file.
    const TaktwerkRun removed = sandbox_.run_program(program, {"--deinstallieren", "--still"}, changes);
    EXPECT_EQ(removed.output, lines({"Startmenue entfernt", "Apps & Features: Prüfmodus, kein Eintrag",
                                     "Programm wird nach Programmende entfernt: " + program,
                                     "Profile und Einstellungen bleiben in %APPDATA%\\Taktwerk"}));
    EXPECT_EQ(removed.exit_code, 0u);
    EXPECT_EQ(removed.files.count("AppData/Microsoft/Windows/Start Menu/Programs/Taktwerk.lnk"), 0u);
    // A separate process deletes the file after a pause, so the test has to poll instead of
    // checking once.
    EXPECT_TRUE(wait_until([&] { return !folder_exists(parent_path(program)); }, 15'000))
        << "the program and its folder go after the process ended";
    EXPECT_TRUE(file_exists(sandbox_.data_file("log.txt")));
}

TEST_F(Installation, ASetupNamedCopyInstallsWhenStartedWithoutArguments) {
    // The file name is the only hint, as the program is started without any argument.
    const std::string setup = join_path(sandbox_.root(), "Taktwerk-Setup.exe");
    ASSERT_TRUE(copy_file(taktwerk_exe(), setup));
    const auto started = sandbox_.start_program(setup, {}, {{werkzeug_sim::kFolderVariable, tools_.path()}});
    ASSERT_NE(started, nullptr);
    // Without "--still" the result shows in a message box; close it as a user would.
    HWND box = nullptr;
    // #32770 is the window class of Windows dialogs, message boxes included. The assignment inside
    // the condition keeps the handle for the steps below.
    ASSERT_TRUE(wait_until([&] { return (box = FindWindowW(L"#32770", L"Taktwerk")) != nullptr; }, 20'000));
    wchar_t text[2048] = {};
    // 0xFFFF is the control ID of the text in a message box.
    GetDlgItemTextW(box, 0xFFFF, text, 2048);
    // Posting returns at once, whereas sending would wait for the other process to handle the
    // click.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // The process must end by itself with code 0 after the box is closed.
    EXPECT_EQ(started->wait(10'000), 0ul);
    EXPECT_TRUE(to_utf8(text).starts_with("Autostart: Prüfmodus – Aufgabe nicht angefasst\n")) << to_utf8(text);
    EXPECT_EQ(read_file(under_root({"LocalAppData", "Programs", "Taktwerk", "Taktwerk.exe"})).value_or(""),
              read_file(taktwerk_exe()).value());
}

TEST_F(Installation, ForTheUserWithEntryTaskAndTray) {
    // This run has no test root, so both user folders are pointed into the sandbox to keep the
    // real ones untouched.
    const EnvironmentChanges changes{{werkzeug_sim::kFolderVariable, tools_.path()},
                                     {"TAKTWERK_INSTALL_WURZEL", ""},
                                     {"LOCALAPPDATA", under_root({"Local"})},
                                     // Quotes that would end a PowerShell string literal.
                                     {"APPDATA", under_root({"Roa'm\u2019ing"})}};
    const std::string program = under_root({"Local", "Programs", "Taktwerk", "Taktwerk.exe"});
    const std::string shortcut =
        under_root({"Roa'm\u2019ing", "Microsoft", "Windows", "Start Menu", "Programs", "Taktwerk.lnk"});
    const std::string profile = under_root({"Roa'm\u2019ing", "Taktwerk", "Profile", "Leise.xml"});
    ASSERT_TRUE(create_folders(parent_path(profile)));
    // Written beforehand so that the end of the test can show that uninstalling keeps the user's
    // profiles.
    ASSERT_TRUE(write_file_flushed(profile, "<profil/>"));
    // Clears away a leftover tray, since the wait below would otherwise accept its window as that
    // of old_tray.
    end_any_tray();
    const auto old_tray = sandbox_.start({"--tray"}, changes);
    ASSERT_TRUE(wait_until([] { return tray_process_id().has_value(); }, 15'000));

    const TaktwerkRun installed = sandbox_.run({"--installieren", "--still"}, changes);
    EXPECT_EQ(installed.output, lines({"Autostart an: Aufgabe „Taktwerk“ startet " + program + " --tray",
                                       "Programm: " + program, "Startmenue: " + shortcut,
                                       "Apps & Features: " + std::string(kAppsKey), "Tray: wieder gestartet"}));
    EXPECT_EQ(installed.exit_code, 0u);
    // A value from wait() means that the process has ended, and one second is enough because the
    // installation has already finished.
    EXPECT_TRUE(old_tray->wait(1'000).has_value()) << "the running tray was stopped";
    ASSERT_TRUE(wait_until([] { return tray_process_id().has_value(); }, 15'000));
    // The new tray must run from the installed path, not from the program that did the installing.
    // Case is ignored because Windows paths do not distinguish it.
    EXPECT_TRUE(equals_ignoring_ascii_case(image_of(*tray_process_id()), program));
    EXPECT_EQ(read_file(shortcut).value_or(""), "Ziel=" + program + "\r\nOrdner=" + parent_path(program) +
                                                    "\r\nSymbol=" + program + ",0\r\nBeschreibung=Taktwerk\r\n");
    EXPECT_NE(
        installed.files.at("Roa'm\u2019ing/Taktwerk/log.txt").find("wird für Installation/Deinstallation beendet"),
        std::string::npos);

    // The expected texts follow the way reg.exe prints them, so numbers appear in hexadecimal.
    // EstimatedSize is the file size in whole KiB, rounded down.
    const struct {
        const char* name;
        std::string data;
    } values[] = {
        {"DisplayName", "Taktwerk"},
        {"Publisher", "Velmora"},
        {"DisplayVersion", "1.5.0"},
        {"DisplayIcon", program + ",0"},
        {"InstallLocation", parent_path(program)},
        {"UninstallString", "\"" + program + "\" --deinstallieren"},
        {"EstimatedSize", hex_dword(read_file(program).value().size() / 1024)},
        {"NoModify", "0x1"},
        {"NoRepair", "0x1"},
    };
    for (const auto& value : values) EXPECT_EQ(reg_value(value.name), value.data) << value.name;
    EXPECT_EQ(schtasks()["tasks"], json({"Taktwerk"}));
    // The fallback text has two characters so that substr(2) below stays valid for a missing file
    // and the test fails on the comparison instead of an exception.
    const std::string task_bytes =
        read_file(werkzeug_sim::task_xml_copy(tools_.file(werkzeug_sim::kSchtasksFile), "Taktwerk")).value_or("??");
    // The first two bytes are the byte order mark of the UTF-16 text and must not be converted
    // with it.
    const std::string task = utf16le_to_utf8(task_bytes.substr(2));
    EXPECT_NE(task.find("<Command>" + program + "</Command>"), std::string::npos);

    // The original program does the uninstalling here, so the installed file can be deleted at
    // once and no delayed removal is needed.
    const TaktwerkRun removed = sandbox_.run({"--deinstallieren", "--still"}, changes);
    EXPECT_EQ(removed.exit_code, 0u) << removed.output;
    const auto removed_lines = split_lines(removed.output);
    // Stops the test on a wrong count, because the lines are read by index below.
    ASSERT_EQ(removed_lines.size(), 6u) << removed.output;
    EXPECT_EQ(removed_lines[0], "Autostart aus: Aufgabe „Taktwerk“ entfernt.");
    EXPECT_EQ(removed_lines[2], "Startmenue entfernt");
    EXPECT_EQ(removed_lines[3], "Apps & Features-Eintrag entfernt");
    EXPECT_EQ(removed_lines[4], "Programm entfernt");
    EXPECT_EQ(removed_lines[5], "Profile und Einstellungen bleiben in %APPDATA%\\Taktwerk");
    // reg.exe ends with code 1 when the key does not exist.
    EXPECT_EQ(reg({"query", kAppsKey}).exit_code, 1u);
    EXPECT_EQ(schtasks()["tasks"], json::array());
    EXPECT_FALSE(file_exists(program));
    EXPECT_FALSE(file_exists(shortcut));
    // Unlike after the installation, the tray must not be started again.
    EXPECT_FALSE(tray_process_id().has_value());
    EXPECT_EQ(read_file(profile).value_or(""), "<profil/>");
}

}  // namespace
}  // namespace tw::testing
