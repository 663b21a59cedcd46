#include "update/install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/paths.h"
#include "base/system.h"
#include "support/test_folder.h"

namespace tw::install {
namespace {

namespace fs = std::filesystem;

// Under the test root only the system folder is asked of the tools.
class NoTools final : public SystemTools {
public:
    // ADD_FAILURE marks the test as failed but does not stop it, so an error result still has to
    // be returned to the caller.
    Result<ToolRun> run(std::string_view tool, const std::vector<std::string>&) const override {
        ADD_FAILURE() << "unter der Test-Wurzel gestartet: " << tool;
        return fail("nicht erlaubt");
    }
    ElevatedRun run_elevated_cmd(const std::string&) const override {
        ADD_FAILURE() << "Admin-Abfrage unter der Test-Wurzel";
        return {};
    }
    // A made-up folder name that turns up again in the expected removal command.
    std::string system_folder() const override { return "S"; }
    Result<std::string> running_program() const override { return fail("nicht erlaubt"); }
};

// Real files in a test folder; the shortcut a small text file, no tray, no tools.
class FolderInstallSystem final : public InstallSystem {
public:
    // Takes the path that install() copies from and that uninstall() compares with the installed
    // program.
    explicit FolderInstallSystem(std::string running) : running_(std::move(running)) {}

    const SystemTools& tools() const override { return tools_; }
    Result<std::string> running_program() const override { return running_; }
    bool exists(const std::string& path) const override { return fs::exists(path); }
    Status create_folders(const std::string& path) const override { return tw::create_folders(path); }
    Status copy(const std::string& from, const std::string& to) const override {
        if (fail_copy) return fail("Datenträger voll");
        return copy_file(from, to);
    }
    Status rename(const std::string& from, const std::string& to) const override {
        std::error_code error;
        if (fs::exists(to)) return fail("Datei existiert");
        fs::rename(from, to, error);
        if (error) return fail(error.message());
        return {};
    }
    Status remove(const std::string& path) const override { return remove_file(path); }
    void remove_empty_folder(const std::string& path) const override {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    std::optional<std::uint64_t> file_size(const std::string& path) const override { return fs::file_size(path); }
    Status save_shortcut(const std::string& shortcut, const std::string& program) const override {
        ++shortcut_saves;
        if (shortcut_error) return fail(*shortcut_error);
        return write_file_flushed(shortcut, "Ziel=" + program);
    }
    Result<TrayStop> stop_tray() const override {
        ADD_FAILURE() << "Tray unter der Test-Wurzel angehalten";
        return TrayStop{};
    }
    Status start_tray(const std::string&) const override {
        ADD_FAILURE() << "Tray unter der Test-Wurzel gestartet";
        return {};
    }
    Status remove_after_exit(const std::string& arguments) const override {
        removal = arguments;
        return {};
    }
    void log(const std::string& line) const override { logged.push_back(line); }

    bool fail_copy = false;
    std::optional<std::string> shortcut_error;
    mutable int shortcut_saves = 0;
    mutable std::vector<std::string> logged;
    mutable std::string removal;

private:
    std::string running_;
    NoTools tools_;
};

// Under the test root the machine's tasks stay untouched.
const std::function<std::string()> kNoSmartTask = [] {
    ADD_FAILURE() << "SMART-Aufgabe unter der Test-Wurzel angefasst";
    return std::string();
};

class InstallTest : public ::testing::Test {
protected:
    // root_ is already constructed when this body runs, so the paths can be derived from it. The
    // content "neu" marks the download and is later looked for at the installed path.
    InstallTest() {
        setting_ = {install_paths::locations_for(root_.path(), std::nullopt, std::nullopt), true,
                    shortcut_path(join_path(root_.path(), "AppData"))};
        EXPECT_TRUE(create_folders(root_.file("Downloads")));
        EXPECT_TRUE(write_file_flushed(download_, "neu"));
    }
    // A missing file yields a marker text, so a comparison fails with a readable message.
    std::string file(const std::string& path) const { return read_file(path).value_or("<fehlt>"); }

    testing::TestFolder root_;
    // Must stay declared after root_, because members are initialised in declaration order and
    // this initialiser calls root_.
    std::string download_ = join_path(root_.file("Downloads"), "Taktwerk-setup.exe");
    Setting setting_;
};

TEST_F(InstallTest, TwiceUnderTheTestRoot) {
    const FolderInstallSystem system(download_);
    const auto& paths = setting_.paths;
    const std::vector<std::string> first{"Autostart: Prüfmodus – Aufgabe nicht angefasst",
                                         "Programm: " + paths.installed_program, "Startmenue: " + setting_.shortcut,
                                         "Apps & Features: Prüfmodus, kein Eintrag"};
    // The lines are compared as a whole, so their order counts as well as their wording.
    EXPECT_EQ(install(system, setting_).value(), first);
    EXPECT_EQ(file(paths.installed_program), "neu");
    EXPECT_EQ(file(setting_.shortcut), "Ziel=" + paths.installed_program);
    EXPECT_EQ(system.logged, std::vector<std::string>{"Installiert: " + paths.installed_program});

    // The second install moves the first copy aside and removes it at the end.
    std::vector<std::string> second = first;
    // The second run reports the same lines plus this one at the end.
    second.push_back("Rückfall-Fassung entfernt: " + fallback_copy_of(paths.installed_program));
    EXPECT_EQ(install(system, setting_).value(), second);
    EXPECT_FALSE(file_exists(fallback_copy_of(paths.installed_program)));

    // An older copy in the roaming folder goes too.
    ASSERT_TRUE(create_folders(parent_path(paths.older_program)));
    ASSERT_TRUE(write_file_flushed(paths.older_program, "alt"));
    const auto third = install(system, setting_).value();
    EXPECT_NE(std::find(third.begin(), third.end(), "alte Fassung entfernt: " + paths.older_program), third.end());
    EXPECT_FALSE(file_exists(paths.older_program));
}

TEST_F(InstallTest, ACopyThatFailsKeepsTheInstalledProgram) {
    FolderInstallSystem system(download_);
    ASSERT_TRUE(install(system, setting_));
    // "bisher" differs from the download's "neu", so the checks below can tell the kept program
    // from a fresh copy.
    ASSERT_TRUE(write_file_flushed(setting_.paths.installed_program, "bisher"));
    system.fail_copy = true;
    EXPECT_EQ(install(system, setting_).error(), "Programm nicht kopierbar: Datenträger voll");
    // Together with the next check this shows that the old content is back under its own name, not
    // merely saved in the fallback copy.
    EXPECT_EQ(file(setting_.paths.installed_program), "bisher");
    EXPECT_FALSE(file_exists(fallback_copy_of(setting_.paths.installed_program)));
}

TEST_F(InstallTest, AShortcutThatCannotBeMadeStopsTheInstallWithItsOwnText) {
    const std::string menu_folder = parent_path(setting_.shortcut);
    const struct {
        const char* name;
        bool file_instead_of_folder;
        std::optional<std::string> save_error;
        std::string error_start;
        int saves;
    } cases[] = {
        {"folder blocked by a file", true, std::nullopt,
         "Startmenue-Eintrag nicht angelegt (Ordner " + menu_folder + " nicht anlegbar: ", 0},
        {"save fails", false, "Speichern fehlgeschlagen, HRESULT 0x80070005: Zugriff verweigert.",
         "Startmenue-Eintrag nicht angelegt (Speichern fehlgeschlagen, HRESULT 0x80070005: Zugriff verweigert.)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(join_path(setting_.paths.roaming_folder, "Microsoft"), ignored);
        if (c.file_instead_of_folder) {
            ASSERT_TRUE(create_folders(parent_path(parent_path(menu_folder))));
            ASSERT_TRUE(write_file_flushed(parent_path(menu_folder), "kein Ordner"));
        }
        FolderInstallSystem system(download_);
        system.shortcut_error = c.save_error;
        const auto installed = install(system, setting_);
        ASSERT_FALSE(installed);
        EXPECT_TRUE(installed.error().starts_with(c.error_start)) << installed.error();
        EXPECT_TRUE(installed.error().ends_with(")")) << installed.error();
        EXPECT_EQ(system.shortcut_saves, c.saves);
        EXPECT_FALSE(fs::exists(setting_.shortcut));
        EXPECT_TRUE(system.logged.empty()) << "a failed install is not logged as installed";
    }
}

TEST_F(InstallTest, UninstallFromTheInstalledCopyRemovesItAfterExit) {
    ASSERT_TRUE(install(FolderInstallSystem(download_), setting_));
    const auto& paths = setting_.paths;
    // What an install cut off between saving and moving the link leaves.
    ASSERT_TRUE(write_file_flushed(temporary_path(setting_.shortcut), "halb"));
    const FolderInstallSystem installed(paths.installed_program);
    EXPECT_EQ(uninstall(installed, setting_, kNoSmartTask).value(),
              (std::vector<std::string>{"Startmenue entfernt", "Apps & Features: Prüfmodus, kein Eintrag",
                                        "Programm wird nach Programmende entfernt: " + paths.installed_program,
                                        "Profile und Einstellungen bleiben in %APPDATA%\\Taktwerk"}));
    EXPECT_FALSE(file_exists(setting_.shortcut));
    EXPECT_FALSE(file_exists(temporary_path(setting_.shortcut)));
    EXPECT_TRUE(file_exists(paths.installed_program)) << "a running program cannot delete itself";
    EXPECT_EQ(installed.removal, removal_command("S", paths.installed_program, paths.install_folder));
    EXPECT_EQ(installed.logged.back(), "Deinstalliert (Profile bleiben)");

    const FolderInstallSystem elsewhere(download_);
    EXPECT_EQ(uninstall(elsewhere, setting_, kNoSmartTask).value()[2], "Programm entfernt");
    EXPECT_FALSE(file_exists(paths.installed_program));
    EXPECT_FALSE(fs::exists(paths.install_folder));
}

TEST(InstallValues, AppsEntryAndRemovalCommand) {
    // Each call is one reg.exe argument list, where index 3 is the value name, 5 the type and 7
    // the data.
    const auto calls = apps_entry_calls("C:\\P\\Taktwerk.exe", "1.5.0", 3'000'000);
    ASSERT_EQ(calls.size(), 9u);
    const std::string key = kAppsKey;
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{"add", key, "/v", "DisplayName", "/t", "REG_SZ", "/d", "Taktwerk", "/f"}));
    EXPECT_EQ(calls[3][7], "C:\\P\\Taktwerk.exe,0");
    EXPECT_EQ(calls[4][7], parent_path("C:\\P\\Taktwerk.exe"));
    EXPECT_EQ(calls[5][7], "\"C:\\P\\Taktwerk.exe\" --deinstallieren");
    EXPECT_EQ(calls[6][5], "REG_DWORD");
    // The size is given in whole KiB, rounded down: 3,000,000 / 1024 is 2929.7.
    EXPECT_EQ(calls[6][7], "2929");
    // An unknown size is entered as 0 and does not drop the call, so the indexes stay the same.
    EXPECT_EQ(apps_entry_calls("x", "1.5.0", std::nullopt)[6][7], "0");
    EXPECT_EQ(calls[8][3], "NoRepair");

    // With /S, cmd strips the outermost pair of quotes and keeps the inner ones around the paths.
    // The four pings to the own machine serve as a pause of about three seconds in which the
    // program can exit. The single & goes on even if a step fails, and rmdir without /S removes
    // the folder only when it is empty.
    EXPECT_EQ(removal_command("C:\\W\\system32", "C:\\L\\Taktwerk.exe", "C:\\L"),
              "/S /C \"\"" + join_path("C:\\W\\system32", "ping.exe") +
                  "\" -n 4 127.0.0.1 >nul & del /F /Q \"C:\\L\\Taktwerk.exe\" & "
                  "rmdir \"C:\\L\"\"");
}

}  // namespace
}  // namespace tw::install
