// The store scan over the real registry and real folders in the Wine prefix:
// the Steam folder is registered with Wine's own reg.exe (a path with
// non-ASCII letters, "/" and blanks, as the Steam client may leave it), the
// Epic manifests sit below a "ProgramData" of the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>

#include "base/process_win.h"
#include "base/system.h"
#include "base/wide_win.h"
#include "spiele/store_files_win.h"
#include "support/test_folder.h"

namespace tw {

// Stays in tw itself: GoogleTest finds PrintTo by argument-dependent lookup, which does not look
// into the unnamed namespace below.
void PrintTo(const StoreSuggestion& s, std::ostream* out) {
    *out << "{" << s.name << " | " << s.folder << " | " << (s.exe ? *s.exe : "-") << " | " << s.source << "}";
}

namespace {

constexpr const char* kSteamKey = "HKCU\\Software\\Valve\\Steam";

ProcessResult reg(const std::vector<std::string>& args) {
    return run_process(system_folder() + "\\reg.exe", args).value();
}

// Gives nullopt when the value is absent, is not a REG_SZ or does not fit the buffer.
std::optional<std::wstring> registered_steam_path() {
    wchar_t value[1024] = {};
    // Counted in bytes, not in wide characters.
    DWORD bytes = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", RRF_RT_REG_SZ, nullptr, value,
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

// Puts the prefix's "SteamPath" back as it was when the test ends.
class SteamPathGuard {
public:
    // Reads the old value at once, so a guard has to stand before the first change to the
    // registry.
    SteamPathGuard() : old_(registered_steam_path()) {}
    // A copy would restore the value a second time.
    SteamPathGuard(const SteamPathGuard&) = delete;
    SteamPathGuard& operator=(const SteamPathGuard&) = delete;
    ~SteamPathGuard() {
        // A value that was absent is deleted again instead of being left behind empty; "/f" keeps
        // reg.exe from asking.
        if (old_) {
            reg({"add", kSteamKey, "/v", "SteamPath", "/t", "REG_SZ", "/d", to_utf8(*old_), "/f"});
        } else {
            reg({"delete", kSteamKey, "/v", "SteamPath", "/f"});
        }
    }

private:
    std::optional<std::wstring> old_;
};

// Creates the parent folders by cutting at the last "\", so paths must use that separator. A
// failed ASSERT leaves only this helper, not the calling test.
void write(const std::string& path, std::string_view content) {
    ASSERT_TRUE(create_folders(path.substr(0, path.rfind('\\'))));
    ASSERT_TRUE(write_file_flushed(path, content));
}

// "\" doubled, as Steam writes paths into its vdf files.
std::string vdf_path(std::string_view path) {
    // The Epic manifest uses this too, as JSON needs the same doubling: C:\a becomes C:\\a.
    std::string doubled;
    for (const char c : path) {
        doubled += c;
        if (c == '\\') doubled += '\\';
    }
    return doubled;
}

// The appid is 10 whatever the file is called. The first test still expects both "alpha" and
// "Jäger der Nacht", so equal ids must not merge entries.
std::string acf(std::string_view name, std::string_view installdir) {
    return "\"AppState\"\r\n{\r\n\t\"appid\"\t\t\"10\"\r\n\t\"name\"\t\t\"" + std::string(name) +
           "\"\r\n\t\"installdir\"\t\t\"" + std::string(installdir) + "\"\r\n}\r\n";
}

TEST(StoreSuggestionsWin, SteamThroughTheRegistryAndEpicThroughProgramData) {
    const SteamPathGuard guard;
    const testing::TestFolder root;
    const std::string steam = root.path() + "\\Spiele Jäger\\Steam";
    const std::string library = root.path() + "\\Bibliothek Ω";
    const std::string data = root.path() + "\\ProgramData";
    const std::string manifests = data + "\\Epic\\EpicGamesLauncher\\Data\\Manifests";
    // The Steam folder is known twice, from the registry and as library "0" here, in different
    // spellings. Its games must still be listed once.
    write(steam + "\\steamapps\\libraryfolders.vdf",
          "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"" + vdf_path(steam) +
              "\"\r\n\t}\r\n\t\"1\"\r\n\t{\r\n\t\t\"path\"\t\t\"" + vdf_path(library) + "\"\r\n\t}\r\n}\r\n");
    write(steam + "\\steamapps\\appmanifest_10.acf", acf("Jäger der Nacht", "Jaeger"));
    // "Groß" is absent from the expected list: its manifest is built like its neighbours but ends
    // in upper-case ".ACF". The upper-case ".ITEM" below does count.
    write(steam + "\\steamapps\\appmanifest_11.ACF", acf("Groß", "Gross"));
    write(library + "\\steamapps\\appmanifest_20.acf", acf("alpha", "Alpha"));
    write(manifests + "\\0A1B.ITEM",
          "{\r\n\t\"DisplayName\": \"Beta\",\r\n\t\"InstallLocation\": \"" + vdf_path(root.path()) +
              "\\\\Epic\\\\Beta\",\r\n\t\"LaunchExecutable\": \"Bin/Win64/Beta.exe\"\r\n}\r\n");
    // JSON cut off in the middle: it must drop out without taking "Beta" with it.
    write(manifests + "\\kaputt.item", "{\"DisplayName\": \"Kaputt\", ");

    // As the Steam client may write it: lower-case drive, "/", blanks around.
    std::string registered = "  " + steam + "  ";
    // Index 2 is the drive letter behind the two blanks. The sum works for A to Z only: "C"
    // becomes "c".
    registered[2] = static_cast<char>(registered[2] - 'A' + 'a');
    for (char& c : registered) {
        if (c == '\\') c = '/';
    }
    // Without this value the scan would read whatever path the prefix had before.
    ASSERT_EQ(reg({"add", kSteamKey, "/v", "SteamPath", "/t", "REG_SZ", "/d", registered, "/f"}).exit_code, 0u);
    const testing::ScopedEnvironment program_data("ProgramData", data);

    // The result keeps the registry's lower-case drive, while blanks are trimmed and "/" is turned
    // back into "\".
    std::string steam_as_read = steam;
    steam_as_read[0] = static_cast<char>(steam_as_read[0] - 'A' + 'a');
    // Sorted by name across both stores and without regard to case; plain byte order would put
    // "Beta" before "alpha". The game folders and Beta.exe are never created, so the scan must not
    // demand that they exist.
    const std::vector<StoreSuggestion> expected{
        {"alpha", library + "\\steamapps\\common\\Alpha", std::nullopt, kSteam},
        {"Beta", root.path() + "\\Epic\\Beta", root.path() + "\\Epic\\Beta\\Bin\\Win64\\Beta.exe", kEpic},
        {"Jäger der Nacht", steam_as_read + "\\steamapps\\common\\Jaeger", std::nullopt, kSteam},
    };
    EXPECT_EQ(scan_store_suggestions(), expected);
}

TEST(StoreSuggestionsWin, NothingRegisteredNothingFound) {
    const SteamPathGuard guard;
    // The exit code is ignored because the value may be missing already; the next line checks what
    // counts.
    reg({"delete", kSteamKey, "/v", "SteamPath", "/f"});
    ASSERT_FALSE(registered_steam_path());
    // A Steam folder in the usual place would make the empty result below doubtful.
    ASSERT_FALSE(folder_exists("C:\\Program Files (x86)\\Steam"));
    const testing::TestFolder empty;
    const testing::ScopedEnvironment program_data("ProgramData", empty.path());
    const auto suggestions = scan_store_suggestions();
    EXPECT_TRUE(suggestions.empty());
    EXPECT_EQ(suggestions_summary(suggestions.size()), "Keine Steam- oder Epic-Bibliothek mit Spielen gefunden.");
}

TEST(StoreSuggestionsWin, LowerCaseOfWindowsKnowsEveryScript) {
    struct Case {
        const char* text;
        const char* lower;
    };
    // Each letter maps to one letter, so "ß" stays as it is and the digraph in "ǄEMAL" remains a
    // single character.
    const Case cases[] = {
        {"ÄRGER Im Großen", "ärger im großen"},
        {"ΣΟΦΊΑ", "σοφία"},
        {"ǄEMAL", "ǆemal"},  // a letter the portable table leaves alone
        {"Ⴀ", "ⴀ"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(windows_lower_case(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace tw
