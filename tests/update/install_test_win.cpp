// "--installieren" and "--deinstallieren" of the real Taktwerk.exe under Wine:
// with a test root, and without one against Wine's real reg.exe, the
// schtasks stand-in and a running tray. The Start-menu shortcut is Wine's own
// shell link, read back here through the same interface.
//
// The schtasks stand-in replaces Wine's own only with "schtasks.exe=n" in
// WINEDLLOVERRIDES: these tests run in their own ctest entry
// (e2e_tests_installation) and skip themselves elsewhere.
#include <windows.h>
// After windows.h: the shell link and IPersistFile.
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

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

// The hive prefix is part of the text because reg.exe takes it that way; reg_value cuts it off
// again.
constexpr const char* kAppsKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Taktwerk";

bool with_stand_ins() {
    return environment_variable("WINEDLLOVERRIDES").value_or("").find("schtasks.exe") != std::string::npos;
}

// A COM object counts its references and must never be deleted. This deleter gives back the one
// reference the unique_ptr holds.
struct Release {
    void operator()(IUnknown* object) const { object->Release(); }
};

// The text takes the place of the link's fields, so a failed comparison shows the step and the
// code, for example "<Load: 0x80004005>" for E_FAIL.
std::string hresult_text(const char* step, HRESULT result) {
    char text[64];
    std::snprintf(text, sizeof text, "<%s: 0x%08lX>", step, static_cast<unsigned long>(result));
    return text;
}

// What the shell reads from a link: target, working folder, icon, description.
std::string shortcut_fields(const std::string& path) {
    // Declared before the interface pointers and so destroyed after them: both must be released
    // before CoUninitialize. S_FALSE, COM already initialised on this thread, is a success too and
    // needs its own CoUninitialize; a failed call must not get one.
    const struct Apartment {
        HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ~Apartment() {
            if (SUCCEEDED(result)) CoUninitialize();
        }
    } com;
    IShellLinkW* made = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&made));
    if (FAILED(result)) return hresult_text("CoCreateInstance", result);
    const std::unique_ptr<IShellLinkW, Release> link(made);
    IPersistFile* asked = nullptr;
    // QueryInterface hands out a reference of its own, so the file interface gets its own
    // unique_ptr beside the link's.
    if (result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&asked)); FAILED(result)) {
        return hresult_text("IPersistFile", result);
    }
    const std::unique_ptr<IPersistFile, Release> file(asked);
    if (result = file->Load(to_wide(path).c_str(), STGM_READ); FAILED(result)) return hresult_text("Load", result);
    wchar_t target[MAX_PATH] = {}, folder[MAX_PATH] = {}, icon[MAX_PATH] = {}, description[MAX_PATH] = {};
    // Starts at -1, so the ",0" that expected_fields asks for can only come from the link itself.
    int icon_index = -1;
    // SLGP_RAWPATH returns the target as it is stored, with environment variables not expanded, so
    // the comparison sees what the installer wrote.
    if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) ||
        FAILED(link->GetWorkingDirectory(folder, MAX_PATH)) ||
        FAILED(link->GetIconLocation(icon, MAX_PATH, &icon_index)) ||
        FAILED(link->GetDescription(description, MAX_PATH))) {
        return "<Felder nicht lesbar>";
    }
    return "Ziel=" + to_utf8(target) + "\nOrdner=" + to_utf8(folder) + "\nSymbol=" + to_utf8(icon) + "," +
           std::to_string(icon_index) + "\nBeschreibung=" + to_utf8(description);
}

// Must keep the exact layout of shortcut_fields, since both texts are compared whole. The working
// folder is the program's own folder and the icon is the first one in the program.
std::string expected_fields(const std::string& program) {
    return "Ziel=" + program + "\nOrdner=" + parent_path(program) + "\nSymbol=" + program + ",0\nBeschreibung=Taktwerk";
}

// The last part gets its line end as well, as the program's output does: {"a", "b"} becomes
// "a\nb\n".
std::string lines(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) text += part + "\n";
    return text;
}

// The full path picks the reg.exe in the system folder, whatever the search path holds. A nonzero
// exit code is handed to the caller and is no failure here: "query" on a removed key is expected
// to return 1.
ProcessResult reg(const std::vector<std::string>& args) {
    return run_process(join_path(system_folder(), "reg.exe"), args).value();
}

// reg.exe shows a REG_DWORD in hexadecimal.
std::string hex_dword(std::uint64_t value) {
    // Room for "0x", 16 digits of a 64-bit number and the terminator, 19 characters. There are no
    // leading zeros: 1 becomes "0x1".
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The data of one value as reg.exe shows it, read from the registry itself:
// reg.exe writes to a pipe in the console's code page, not in UTF-8.
std::string reg_value(const std::string& name) {
    // RegGetValueW takes the hive as a handle, so the key path must start at "Software".
    const std::wstring key = to_wide(std::string_view(kAppsKey).substr(std::string_view("HKCU\\").size()));
    const std::wstring value = to_wide(name);
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no buffer and only asks for the size. The two flags let through text
    // and REG_DWORD; a value of another type reads as "<fehlt>", just like a missing one.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, nullptr,
                     &size) != ERROR_SUCCESS) {
        return "<fehlt>";
    }
    // The size is in bytes, the buffer in wide characters. A REG_DWORD of 4 bytes gets 4 / 2 + 1 =
    // 3 characters, enough for the number as well.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type,
                     data.data(), &size) != ERROR_SUCCESS) {
        return "<fehlt>";
    }
    if (type == REG_DWORD) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        return hex_dword(number);
    }
    // c_str() ends the text at the first zero. The whole buffer would carry its terminators along
    // and never equal the expected text.
    return to_utf8(data.c_str());
}

// A tray counts as running only once its window exists, which is some time after the process
// starts. Callers that have just started one therefore poll this with wait_until.
std::optional<DWORD> tray_process_id() {
    HWND tray = FindWindowW(L"TaktwerkTray", nullptr);
    if (tray == nullptr) return std::nullopt;
    DWORD pid = 0;
    GetWindowThreadProcessId(tray, &pid);
    return pid;
}

// Returns an empty text when the process is gone or cannot be opened, which then fails the
// comparison with the expected path. The length goes in as the buffer's capacity and comes back as
// the character count without the terminator.
std::string image_of(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return {};
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    const bool ok = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    return ok ? to_utf8(std::wstring_view(path, length)) : std::string();
}

// TerminateProcess returns before the process is gone, hence the wait of up to five seconds, which
// needs the SYNCHRONIZE right. Without a tray window this does nothing.
void end_any_tray() {
    if (const auto pid = tray_process_id()) {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, *pid);
        if (process != nullptr) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5'000);
            CloseHandle(process);
        }
    }
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        if (!with_stand_ins()) {
            GTEST_SKIP() << "läuft im ctest-Eintrag e2e_tests_installation (WINEDLLOVERRIDES schtasks.exe=n)";
        }
        ASSERT_TRUE(werkzeug_sim::write_state(tools_.file(werkzeug_sim::kSchtasksFile), {{"tasks", json::array()}}));
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp has skipped. Without this check a skipped run
        // would end the user's own tray and delete the real uninstall entry.
        if (!with_stand_ins()) return;
        end_any_tray();
        (void)reg({"delete", kAppsKey, "/f"});
    }

    std::string under_root(std::initializer_list<const char*> parts) const {
        std::string path = sandbox_.root();
        for (const char* part : parts) path = join_path(path, part);
        return path;
    }
    // Reads the state file anew on each call, because every run of the program may have changed
    // it.
    json schtasks() const { return werkzeug_sim::read_state(tools_.file(werkzeug_sim::kSchtasksFile)).value(); }

    TaktwerkSandbox sandbox_;
    TestFolder tools_;
};

// Under the test root the program reports "Prüfmodus" for the task and the registry entry, so only
// files are checked here.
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
    EXPECT_EQ(first.files.at("LocalAppData/Programs/Taktwerk/Taktwerk.exe"), read_file(taktwerk_exe()).value());
    EXPECT_EQ(shortcut_fields(shortcut), expected_fields(program));
    EXPECT_TRUE(first.files.at("AppData/Taktwerk/log.txt").ends_with("  Installiert: " + program + "\n"));
    // The program, the shortcut and the log: nothing temporary may be left over.
    EXPECT_EQ(first.files.size(), 3u);

    const TaktwerkRun second = sandbox_.run({"--installieren", "--still"}, changes);
    // Installing over an existing copy reports one more line, the removal of the fallback
    // Taktwerk.alt.exe. The file count therefore stays at three.
    EXPECT_EQ(second.output,
              first_lines + "Rückfall-Fassung entfernt: " + join_path(parent_path(program), "Taktwerk.alt.exe") + "\n");
    EXPECT_EQ(second.files.size(), 3u);

    // The program removes itself here. Windows does not delete the image of a running process, so
    // the output only announces the removal, and the folder is polled for afterwards.
    const TaktwerkRun removed = sandbox_.run_program(program, {"--deinstallieren", "--still"}, changes);
    EXPECT_EQ(removed.output, lines({"Startmenue entfernt", "Apps & Features: Prüfmodus, kein Eintrag",
                                     "Programm wird nach Programmende entfernt: " + program,
                                     "Profile und Einstellungen bleiben in %APPDATA%\\Taktwerk"}));
    EXPECT_EQ(removed.exit_code, 0u);
    EXPECT_EQ(removed.files.count("AppData/Microsoft/Windows/Start Menu/Programs/Taktwerk.lnk"), 0u);
    EXPECT_TRUE(wait_until([&] { return !folder_exists(parent_path(program)); }, 15'000))
        << "the program and its folder go after the process ended";
    EXPECT_TRUE(file_exists(sandbox_.data_file("log.txt")));
}

// The program is started with an empty argument list, so the file name is what marks this copy as
// a setup.
TEST_F(Installation, ASetupNamedCopyInstallsWhenStartedWithoutArguments) {
    const std::string setup = join_path(sandbox_.root(), "Taktwerk-Setup.exe");
    ASSERT_TRUE(copy_file(taktwerk_exe(), setup));
    const auto started = sandbox_.start_program(setup, {}, {{werkzeug_sim::kFolderVariable, tools_.path()}});
    ASSERT_NE(started, nullptr);
    // Without "--still" the result shows in a message box; close it as a user would.
    HWND box = nullptr;
    // "#32770" is the window class of Windows dialogs, message boxes included. The lambda stores
    // the handle while it polls, so box is valid once the wait succeeds.
    ASSERT_TRUE(wait_until([&] { return (box = FindWindowW(L"#32770", L"Taktwerk")) != nullptr; }, 20'000));
    wchar_t text[2048] = {};
    // The text must be read before the box is closed, since its window is gone afterwards.
    GetDlgItemTextW(box, 0xFFFF, text, 2048);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(started->wait(10'000), 0ul);
    EXPECT_TRUE(to_utf8(text).starts_with("Autostart: Prüfmodus – Aufgabe nicht angefasst\n")) << to_utf8(text);
    EXPECT_EQ(read_file(under_root({"LocalAppData", "Programs", "Taktwerk", "Taktwerk.exe"})).value_or(""),
              read_file(taktwerk_exe()).value());
}

// Runs the whole cycle with a real registry entry and a real tray. The folders are redirected into
// the sandbox, while the registry key and the tray window are shared with the rest of the user's
// session.
TEST_F(Installation, ForTheUserWithEntryTaskAndTray) {
    const EnvironmentChanges changes{{werkzeug_sim::kFolderVariable, tools_.path()},
                                     {"TAKTWERK_INSTALL_WURZEL", ""},
                                     // A profile folder with a quote, a space and an umlaut; quotes
                                     // that would end a script's string literal.
                                     {"LOCALAPPDATA", under_root({"Users", "O'Brien Müller", "AppData", "Local"})},
                                     {"APPDATA", under_root({"Users", "O'Brien Müller", "AppData", "Roa'm\u2019ing"})}};
    const std::string program =
        under_root({"Users", "O'Brien Müller", "AppData", "Local", "Programs", "Taktwerk", "Taktwerk.exe"});
    const std::string roaming = under_root({"Users", "O'Brien Müller", "AppData", "Roa'm\u2019ing"});
    const std::string shortcut = join_path(roaming, "Microsoft\\Windows\\Start Menu\\Programs\\Taktwerk.lnk");
    // Written before the installation, so the last check can show that uninstalling leaves the
    // user's profiles alone.
    const std::string profile = join_path(roaming, "Taktwerk\\Profile\\Leise.xml");
    ASSERT_TRUE(create_folders(parent_path(profile)));
    ASSERT_TRUE(write_file_flushed(profile, "<profil/>"));
    // A tray left from earlier would satisfy the wait below and be taken for the one started here.
    end_any_tray();
    const auto old_tray = sandbox_.start({"--tray"}, changes);
    ASSERT_TRUE(wait_until([] { return tray_process_id().has_value(); }, 15'000));

    const TaktwerkRun installed = sandbox_.run({"--installieren", "--still"}, changes);
    EXPECT_EQ(installed.output, lines({"Autostart an: Aufgabe „Taktwerk“ startet " + program + " --tray",
                                       "Programm: " + program, "Startmenue: " + shortcut,
                                       "Apps & Features: " + std::string(kAppsKey), "Tray: wieder gestartet"}));
    EXPECT_EQ(installed.exit_code, 0u);
    EXPECT_TRUE(old_tray->wait(1'000).has_value()) << "the running tray was stopped";
    ASSERT_TRUE(wait_until([] { return tray_process_id().has_value(); }, 15'000));
    // The old tray ran from the test's own Taktwerk.exe; the new one must run from the installed
    // copy. Case is ignored because Windows paths do not depend on it.
    EXPECT_TRUE(equals_ignoring_ascii_case(image_of(*tray_process_id()), program));
    EXPECT_EQ(shortcut_fields(shortcut), expected_fields(program));
    // The link is saved under the name ending in ".neu" and then renamed, so that name must be
    // gone after a success.
    EXPECT_FALSE(file_exists(shortcut + ".neu"));
    EXPECT_NE(installed.files.at("Users/O'Brien Müller/AppData/Roa'm\u2019ing/Taktwerk/log.txt")
                  .find("wird für Installation/Deinstallation beendet"),
              std::string::npos);

    // The uninstall command needs its quotes because the path contains a space. EstimatedSize is
    // in whole kilobytes, rounded down: 2,500,000 bytes give 2441, shown as "0x989".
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
    // The fallback is two characters long on purpose: substr(2) then yields an empty text, where a
    // shorter one would make it throw.
    const std::string task_bytes =
        read_file(werkzeug_sim::task_xml_copy(tools_.file(werkzeug_sim::kSchtasksFile), "Taktwerk")).value_or("??");
    // Drops the two bytes of the byte order mark before converting.
    const std::string task = utf16le_to_utf8(task_bytes.substr(2));
    EXPECT_NE(task.find("<Command>" + program + "</Command>"), std::string::npos);

    // Started from the test's own Taktwerk.exe, so the installed file is not in use and goes at
    // once: "Programm entfernt" instead of the announcement.
    const TaktwerkRun removed = sandbox_.run({"--deinstallieren", "--still"}, changes);
    EXPECT_EQ(removed.exit_code, 0u) << removed.output;
    const auto removed_lines = split_lines(removed.output);
    // Must be an ASSERT, because the lines below index into the result.
    ASSERT_EQ(removed_lines.size(), 6u) << removed.output;
    EXPECT_EQ(removed_lines[0], "Autostart aus: Aufgabe „Taktwerk“ entfernt.");
    EXPECT_EQ(removed_lines[2], "Startmenue entfernt");
    EXPECT_EQ(removed_lines[3], "Apps & Features-Eintrag entfernt");
    EXPECT_EQ(removed_lines[4], "Programm entfernt");
    EXPECT_EQ(removed_lines[5], "Profile und Einstellungen bleiben in %APPDATA%\\Taktwerk");
    EXPECT_EQ(reg({"query", kAppsKey}).exit_code, 1u);
    EXPECT_EQ(schtasks()["tasks"], json::array());
    EXPECT_FALSE(file_exists(program));
    EXPECT_FALSE(file_exists(shortcut));
    EXPECT_FALSE(tray_process_id().has_value());
    EXPECT_EQ(read_file(profile).value_or(""), "<profil/>");
}

// Each case blocks a different step of writing the link: creating the folder, saving under the
// temporary name, and renaming. Every one must end in exit code 1 and a single error line.
TEST_F(Installation, AShortcutThatCannotBeSavedStopsTheInstallAndLeavesNoHalfLink) {
    const std::string menu = under_root({"AppData", "Microsoft", "Windows", "Start Menu"});
    const std::string programs = join_path(menu, "Programs");
    const std::string shortcut = join_path(programs, "Taktwerk.lnk");
    const std::string in_root = "AppData/Microsoft/Windows/Start Menu/Programs/";
    const struct {
        const char* name;
        // Returns void because the ASSERT macros inside it return without a value.
        std::function<void()> prepare;
        std::string error_start;
        std::optional<std::string> link_after;  // the bytes of Taktwerk.lnk, nothing: no such file
    } cases[] = {
        {"a file where the Start-menu folder belongs",
         [&] {
             ASSERT_TRUE(create_folders(parent_path(menu)));
             ASSERT_TRUE(write_file_flushed(menu, "kein Ordner"));
         },
         "FEHLER: Startmenue-Eintrag nicht angelegt (Ordner " + programs +
             " nicht anlegbar: " + windows_error_text(ERROR_DIRECTORY) + ")",
         std::nullopt},
        {"the save fails, the earlier link stays",
         [&] {
             // A folder that occupies the temporary name makes the save fail. Creating it also
             // creates "Programs", which the next line writes into.
             ASSERT_TRUE(create_folders(shortcut + ".neu"));
             ASSERT_TRUE(write_file_flushed(shortcut, "bisherige Verknüpfung"));
         },
         "FEHLER: Startmenue-Eintrag nicht angelegt (Speichern fehlgeschlagen, HRESULT 0x", "bisherige Verknüpfung"},
        {"the saved link cannot take the name", [&] { ASSERT_TRUE(create_folders(shortcut)); },
         "FEHLER: Startmenue-Eintrag nicht angelegt (Ersetzen von " + shortcut + " fehlgeschlagen: ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Clears the obstacles of the previous case. The path goes in as wide text, since a narrow
        // one would be read in the system's code page.
        std::filesystem::remove_all(std::filesystem::path(to_wide(under_root({"AppData"}))), ignored);
        c.prepare();
        const TaktwerkRun run =
            sandbox_.run({"--installieren", "--still"}, {{werkzeug_sim::kFolderVariable, tools_.path()}});
        EXPECT_EQ(run.exit_code, 1u);
        // Only the start is compared, because an HRESULT or a system message may follow it. The
        // closing bracket and the count of one line end show that no later step reported anything.
        EXPECT_TRUE(run.output.starts_with(c.error_start)) << run.output;
        EXPECT_TRUE(run.output.ends_with(")\n")) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(run.files.count(in_root + "Taktwerk.lnk.neu"), 0u) << "no saved remainder";
        const auto link = run.files.find(in_root + "Taktwerk.lnk");
        // In the last case a folder holds the link's name. The map lists files only, so nothing is
        // expected there.
        EXPECT_EQ(link == run.files.end() ? std::nullopt : std::optional<std::string>(link->second), c.link_after);
    }
}

}  // namespace
}  // namespace tw::testing
