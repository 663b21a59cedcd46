// Steam and Epic suggestions over stand-in store files that we write here:
// the vdf line reader, library and manifest rules, damaged input, and order.
#include "spiele/store_suggestions.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>

#include "base/text.h"
#include "spiele/lower_case.h"

namespace tw {

// GoogleTest finds PrintTo by argument-dependent lookup in the namespace of the type, so both
// overloads must stay outside the unnamed namespace below. A suggestion without a program prints
// "-".
void PrintTo(const StoreSuggestion& s, std::ostream* out) {
    *out << "{" << s.name << " | " << s.folder << " | " << (s.exe ? *s.exe : "-") << " | " << s.source << "}";
}

void PrintTo(const VdfPair& pair, std::ostream* out) {
    *out << "{" << pair.key << " = " << pair.value << "}";
}

namespace {

// Paths looked up as Windows does: letter case and the kind of separator do
// not matter. Files are listed in the order they were added.
std::string path_key(std::string_view path) {
    // For example, "C:/Steam/" and "c:\steam" both end up as "c:\steam".
    std::string key = ascii_lower(path);
    for (char& c : key) {
        if (c == '/') c = '\\';
    }
    while (key.ends_with('\\')) key.pop_back();
    return key;
}

// In-memory store: a test fills it through folder, file and the public fields, and the scan reads
// it through the overridden const methods. Adding a file does not make its folder exist, so a
// Steam folder has to be added with folder before exists reports it.
class FakeStore final : public StoreFiles {
public:
    std::optional<std::string> registry;
    std::map<std::string, std::string> variables;

    void folder(const std::string& path) { folders_.insert(path_key(path)); }
    // No content: listed, but reading it fails.
    void file(const std::string& path, std::optional<std::string> content) {
        files_.emplace_back(path, std::move(content));
    }

    std::optional<std::string> steam_path_value() const override { return registry; }
    // Unlike on Windows, the variable name must match in letter case.
    std::optional<std::string> environment(const char* name) const override {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    }
    bool exists(const std::string& path) const override {
        if (folders_.contains(path_key(path))) return true;
        for (const auto& [file, content] : files_) {
            if (path_key(file) == path_key(path)) return true;
        }
        return false;
    }
    std::vector<std::string> list_files(const std::string& folder) const override {
        std::vector<std::string> names;
        for (const auto& [file, content] : files_) {
            // Split at the last backslash only, so paths given to file must use one before the
            // name. The names come back in their original case, which the cases with ".ACF" and
            // "AppManifest" rely on.
            const std::size_t slash = file.rfind('\\');
            if (path_key(file.substr(0, slash)) == path_key(folder)) names.push_back(file.substr(slash + 1));
        }
        return names;
    }
    std::optional<std::string> read(const std::string& path) const override {
        for (const auto& [file, content] : files_) {
            // The first match decides. A file added without content returns nullopt, just as a
            // missing one does; only list_files and exists tell them apart.
            if (path_key(file) == path_key(path)) return content;
        }
        return std::nullopt;
    }

private:
    std::set<std::string> folders_;
    // A vector rather than a map, because list_files has to keep the order of adding; the sorting
    // test feeds in names out of order.
    std::vector<std::pair<std::string, std::optional<std::string>>> files_;
};

// Puts both texts in unescaped, so they must not contain quotes or backslashes that the reader
// would interpret.
std::string acf(std::string_view name, std::string_view installdir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"10\"\n\t\"name\"\t\t\"" + std::string(name) +
           "\"\n\t\"installdir\"\t\t\"" + std::string(installdir) + "\"\n}\n";
}

// Escapes just backslash and quote, enough for Windows paths: D:\E becomes "D:\\E". Control
// characters would need more and give invalid JSON here.
std::string json_text(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string item(std::string_view name, std::string_view location, std::string_view launch) {
    return "{\n\t\"FormatVersion\": 0,\n\t\"DisplayName\": " + json_text(name) +
           ",\n\t\"InstallLocation\": " + json_text(location) + ",\n\t\"LaunchExecutable\": " + json_text(launch) +
           "\n}";
}

// Steam suggestions carry no program, only the folder; the Epic ones below have the full program
// path as well.
StoreSuggestion steam(std::string name, std::string folder) {
    return {std::move(name), std::move(folder), std::nullopt, kSteam};
}

StoreSuggestion epic(std::string name, std::string folder, std::string exe) {
    return {std::move(name), std::move(folder), std::move(exe), kEpic};
}

std::vector<StoreSuggestion> scan(const FakeStore& store) {
    return scan_store_suggestions(store, [](std::string_view text) { return lower_case(text); });
}

constexpr const char* kDefaultSteam = "C:\\Program Files (x86)\\Steam";
constexpr const char* kEpicManifests = "C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests";

TEST(StoreSuggestionsTest, VdfLinesWithExactlyTwoStrings) {
    struct Case {
        const char* text;
        std::vector<VdfPair> expected;
    };
    // Exactly two complete strings on one line make a pair. In the "sagt" case the backslash
    // before t just yields t, not a tab. A third string that is not closed is dropped and leaves a
    // valid pair, whereas in the last case but one the backslash takes the closing quote, so the
    // second string stays open and nothing remains.
    const Case cases[] = {
        {"\t\"name\"\t\t\"Portal 2\"", {{"name", "Portal 2"}}},
        {"\"path\"  \"D:\\\\Steam Library\"\r\n\"a\" \"b\"\r\n", {{"path", "D:\\Steam Library"}, {"a", "b"}}},
        // A backslash takes the next character as it is, a quote included.
        {R"("k" "sagt \"hallo\" \t\\")", {{"k", "sagt \"hallo\" t\\"}}},
        // Everything outside the quotes is ignored.
        {"x\"a\"y { \"b\" } // c", {{"a", "b"}}},
        {"\"\" \"\"", {{"", ""}}},
        // One or three strings give nothing; nesting lines give nothing.
        {"\"LibraryFolders\"\n{\n\"a\" \"b\" \"c\"\n}", {}},
        // A string still open at the end of the line is dropped.
        {"\"a\" \"b\" \"c", {{"a", "b"}}},
        {"\"a\" \"b\n\"c\" \"d\"", {{"c", "d"}}},
        {"\"a\" \"b\\", {}},
        {"\"a\" \"b\\\"", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_vdf_pairs(c.text), c.expected) << c.text;
}

TEST(StoreSuggestionsTest, SamePathComparesComponents) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Both kinds of slash, doubled separators, "." parts and a trailing separator make no
    // difference; letter case does, except in the drive letter. This is stricter than Windows, so
    // two spellings of one folder can count as two. An empty path and "." both have no components
    // left and are equal.
    const Case cases[] = {
        {"C:\\Program Files (x86)\\Steam", "C:\\Program Files (x86)\\Steam", true},
        {"C:\\Program Files (x86)\\Steam", "c:/Program Files (x86)/Steam/", true},
        {"D:\\\\Spiele\\.\\Steam", "d:\\Spiele\\Steam", true},
        {"D:\\Spiele\\Steam", "D:\\spiele\\Steam", false},
        {"D:\\Jäger\\Steam", "D:\\JÄGER\\Steam", false},
        {"D:\\Spiele\\Steam", "D:\\Spiele", false},
        {"D:\\Spiele\\Steam", "E:\\Spiele\\Steam", false},
        // Only the drive, not a two-letter folder further in, ignores case.
        {"D:\\a:\\x", "D:\\A:\\x", false},
        {"", ".", true},
    };
    for (const Case& c : cases) EXPECT_EQ(same_store_path(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(StoreSuggestionsTest, EpicProgramPathUsesBackslashes) {
    struct Case {
        const char* location;
        const char* launch;
        const char* exe;
    };
    // The launch path replaces the location when it names a drive or a server. "\Tools\x.exe" has
    // a root but no drive, so it keeps only the C: of the location. Slashes from either part come
    // out as backslashes, and letter case is not changed.
    const Case cases[] = {
        {"C:\\Epic\\Spiel", "Bin\\Spiel.exe", "C:\\Epic\\Spiel\\Bin\\Spiel.exe"},
        {"C:\\Epic\\Spiel\\", "Spiel.exe", "C:\\Epic\\Spiel\\Spiel.exe"},
        {"C:\\Epic\\Spiel", "Binaries/Win64/Spiel.exe", "C:\\Epic\\Spiel\\Binaries\\Win64\\Spiel.exe"},
        {"C:/Epic/Spiel/", "Spiel.exe", "C:\\Epic\\Spiel\\Spiel.exe"},
        {"C:\\Epic\\Spiel", "D:\\Anderswo\\Spiel.exe", "D:\\Anderswo\\Spiel.exe"},
        {"C:\\Epic\\Spiel", "d:/anderswo/spiel.exe", "d:\\anderswo\\spiel.exe"},
        {"C:\\Epic\\Spiel", "\\\\server\\spiele\\x.exe", "\\\\server\\spiele\\x.exe"},
        {"C:\\Epic\\Spiel", "\\Tools\\x.exe", "C:\\Tools\\x.exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(epic_program_path(c.location, c.launch), c.exe) << c.launch;
}

TEST(StoreSuggestionsTest, SteamFolderFromRegistryOrDefault) {
    struct Case {
        std::optional<std::string> registry;
        std::vector<std::string> folders;
        std::optional<std::string> library;  // where the one game is found
    };
    const std::string registered = "c:\\program files (x86)\\steam";
    // The registry value is trimmed and its slashes are turned round before use. A value of
    // spaces, a missing value and a folder that does not exist all fall back to the default
    // folder; if that does not exist either, there is no suggestion.
    const Case cases[] = {
        {"  c:/program files (x86)/steam  ", {"c:\\program files (x86)\\steam"}, registered},
        // The registered folder is gone: the default one is used.
        {"E:\\Weg", {kDefaultSteam}, kDefaultSteam},
        {"   ", {kDefaultSteam}, kDefaultSteam},
        {std::nullopt, {kDefaultSteam}, kDefaultSteam},
        {"E:\\Weg", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeStore store;
        store.registry = c.registry;
        for (const std::string& folder : c.folders) store.folder(folder);
        // Windows finds the game under either spelling of the folder; the
        // suggestion shows the spelling of the folder that was chosen.
        store.file(registered + "\\steamapps\\appmanifest_1.acf", acf("Eins", "eins"));
        // This game must not show up in any of the cases: E:\Weg has a manifest but is not added
        // as a folder, so exists denies it.
        store.file("E:\\Weg\\steamapps\\appmanifest_2.acf", acf("Zwei", "zwei"));
        std::vector<StoreSuggestion> expected;
        if (c.library) expected.push_back(steam("Eins", *c.library + "\\steamapps\\common\\eins"));
        EXPECT_EQ(scan(store), expected) << c.registry.value_or("(kein Wert)");
    }
}

TEST(StoreSuggestionsTest, LibrariesListedOnceUnlessTheirPathsDiffer) {
    struct Case {
        const char* vdf;
        std::vector<std::string> libraries;
    };
    // The Steam folder comes first, then the "path" values in file order, kept as written. A value
    // naming a folder already listed is skipped: "d:\Bibliothek\." equals "D:\Bibliothek", but
    // "C:\STEAM" differs from "C:\Steam". The last case does hold a full pair, but the bytes FF
    // and FE are never valid in UTF-8, and the file then contributes nothing.
    const Case cases[] = {
        // The Steam folder itself, with another drive case or other separators.
        {"\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"c:\\\\Steam\"\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"PATH\"\t\t\"D:/Bibliothek/"
         "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"10\"\t\t\"123\"\n"
         "\t\t}\n\t}\n}\n",
         {"C:\\Steam", "D:/Bibliothek/"}},
        // Another letter case further in counts as another folder.
        {"\"path\" \"C:\\\\STEAM\"\n\"path\" \"D:\\\\Bibliothek\"\n\"path\" "
         "\"d:\\\\Bibliothek\\\\.\"",
         {"C:\\Steam", "C:\\STEAM", "D:\\Bibliothek"}},
        // The old format names libraries by number only: not read as libraries.
        {"\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
         "\t\"1\"\t\t\"D:\\\\Bibliothek\"\n}\n",
         {"C:\\Steam"}},
        // Damaged: no line with two strings.
        {"\"path\" \"D:\\\\Bibl", {"C:\\Steam"}},
        {"\xFF\xFE\"path\" \"D:\\\\Bibliothek\"", {"C:\\Steam"}},
    };
    for (const Case& c : cases) {
        FakeStore store;
        store.file("C:\\Steam\\steamapps\\libraryfolders.vdf", c.vdf);
        EXPECT_EQ(steam_libraries(store, "C:\\Steam"), c.libraries) << c.vdf;
    }
    FakeStore unreadable;
    // Listed but unreadable: the Steam folder itself still counts as a library.
    unreadable.file("C:\\Steam\\steamapps\\libraryfolders.vdf", std::nullopt);
    EXPECT_EQ(steam_libraries(unreadable, "C:\\Steam"), std::vector<std::string>{"C:\\Steam"});
}

TEST(StoreSuggestionsTest, SteamFolderListedTwiceInOtherCaseGivesItsGamesTwice) {
    FakeStore store;
    store.registry = "C:\\Steam";
    store.folder("C:\\Steam");
    // "c:/Steam" differs from the Steam folder only in drive case and slash and is dropped;
    // "C:\steam" differs further in and becomes a second library. Both lead to the same manifest
    // here, so the game appears twice, each time with its library's spelling.
    store.file("C:\\Steam\\steamapps\\libraryfolders.vdf", "\"path\" \"c:/Steam\"\n\"path\" \"C:\\\\steam\"\n");
    store.file("C:\\Steam\\steamapps\\appmanifest_7.acf", acf("Spiel", "Spiel"));
    EXPECT_EQ(scan(store), (std::vector{steam("Spiel", "C:\\Steam\\steamapps\\common\\Spiel"),
                                        steam("Spiel", "C:\\steam\\steamapps\\common\\Spiel")}));
}

TEST(StoreSuggestionsTest, SteamManifestRules) {
    struct Case {
        const char* file;
        std::optional<std::string> text;
        bool suggested;
    };
    // File names must match in letter case, unlike the keys inside. A later empty "name" does not
    // override the first. The byte C3 followed by a quote is broken UTF-8 and rejects the file.
    // The length 32 is needed because a string built from the bare literal would stop at the zero
    // byte: 15 bytes for the name line, 1 for the line break and 16 for the rest. A zero byte
    // alone does not rule the manifest out.
    const Case cases[] = {
        {"appmanifest_1.acf", acf("Spiel", "Ordner"), true},
        {"appmanifest_1.acf", "\"NAME\" \"Spiel\"\n\"InstallDir\" \"Ordner\"", true},
        // The first pair wins, wherever it is nested.
        {"appmanifest_1.acf", "\"name\" \"Spiel\"\n\"installdir\" \"Ordner\"\n\"name\" \"\"", true},
        {"appmanifest_1.acf", "\"name\" \"Spiel\"", false},
        {"appmanifest_1.acf", acf(" \t", "Ordner"), false},
        {"appmanifest_1.acf", acf("Spiel", " "), false},
        {"appmanifest_1.ACF", acf("Spiel", "Ordner"), false},
        {"AppManifest_1.acf", acf("Spiel", "Ordner"), false},
        {"appmanifest_1.acf.bak", acf("Spiel", "Ordner"), false},
        {"appmanifest_1.acf", std::nullopt, false},
        {"appmanifest_1.acf", "\"name\" \"Sp\xC3\" \n\"installdir\" \"Ordner\"", false},
        {"appmanifest_1.acf", std::string("\"name\" \"Sp\0iel\"\n\"installdir\" \"x\"", 32), true},
        {"appmanifest_1.acf", "{{{{\"name\"\"\"\"\"\n\\\\\\\"", false},
    };
    for (const Case& c : cases) {
        FakeStore store;
        store.folder(kDefaultSteam);
        store.file(std::string(kDefaultSteam) + "\\steamapps\\" + c.file, c.text);
        EXPECT_EQ(scan(store).size(), c.suggested ? 1u : 0u) << c.file << ": " << c.text.value_or("(unlesbar)");
    }
}

TEST(StoreSuggestionsTest, SteamSuggestionKeepsNameAndInstallDirAsRead) {
    FakeStore store;
    store.folder(kDefaultSteam);
    // The surrounding spaces of the name are kept as they stand, unlike in Epic manifests, where
    // they are trimmed.
    store.file(std::string(kDefaultSteam) + "\\steamapps\\appmanifest_5.acf", acf(" Jäger 2 ", "Jäger Zwei"));
    EXPECT_EQ(scan(store),
              std::vector{steam(" Jäger 2 ", std::string(kDefaultSteam) + "\\steamapps\\common\\Jäger Zwei")});
}

TEST(StoreSuggestionsTest, EpicManifestRules) {
    struct Case {
        const char* file;
        std::optional<std::string> text;
        std::optional<StoreSuggestion> expected;
    };
    // Here the ending may be written .ITEM, while Steam's must be in lower case. Name, location
    // and program are all required as non-blank strings, so 5 or " " drops the manifest. The
    // location is trimmed but keeps a trailing backslash. The case ending after "r.exe" lacks its
    // closing brace, which makes the JSON invalid and drops the manifest as a whole.
    const Case cases[] = {
        {"A1.item", item(" Rennen ", " D:\\Epic\\Rennen ", "Bin/Rennen.exe"),
         epic("Rennen", "D:\\Epic\\Rennen", "D:\\Epic\\Rennen\\Bin\\Rennen.exe")},
        {"A1.ITEM", item("Rennen", "D:\\Epic\\Rennen\\", "E:\\Rennen.exe"),
         epic("Rennen", "D:\\Epic\\Rennen\\", "E:\\Rennen.exe")},
        {"A1.item.tmp", item("Rennen", "D:\\Epic", "r.exe"), std::nullopt},
        {"A1.item", R"({"DisplayName": "R", "InstallLocation": "D:\\E", "LaunchExecutable": 5})", std::nullopt},
        {"A1.item", item("Rennen", "D:\\Epic", " "), std::nullopt},
        {"A1.item", item("", "D:\\Epic", "r.exe"), std::nullopt},
        {"A1.item", R"({"DisplayName": "R", "LaunchExecutable": "r.exe"})", std::nullopt},
        {"A1.item", R"(["DisplayName", "R"])", std::nullopt},
        {"A1.item", R"({"DisplayName": "R", "InstallLocation": "D:\\E", "LaunchExecutable": "r.exe")", std::nullopt},
        {"A1.item", "\"DisplayName\": \"R\xC0\"", std::nullopt},
        {"A1.item", std::nullopt, std::nullopt},
        {"A1.item", "", std::nullopt},
    };
    for (const Case& c : cases) {
        FakeStore store;
        store.variables["ProgramData"] = "C:\\ProgramData";
        store.file(std::string(kEpicManifests) + "\\" + c.file, c.text);
        std::vector<StoreSuggestion> expected;
        if (c.expected) expected.push_back(*c.expected);
        EXPECT_EQ(scan(store), expected) << c.file << ": " << c.text.value_or("(unlesbar)");
    }
}

TEST(StoreSuggestionsTest, NoProgramDataNoEpic) {
    for (const std::optional<std::string>& data : {std::optional<std::string>(), std::optional<std::string>("")}) {
        FakeStore store;
        if (data) store.variables["ProgramData"] = *data;
        store.file(std::string(kEpicManifests) + "\\a.item", item("R", "D:\\E", "r.exe"));
        // A relative path like this is what joining onto an empty value could lead to; its
        // manifest must not be picked up either.
        store.file("Epic\\EpicGamesLauncher\\Data\\Manifests\\a.item", item("R", "D:\\E", "r.exe"));
        EXPECT_TRUE(scan(store).empty());
    }
}

TEST(StoreSuggestionsTest, SortedByLowerCaseNameThenSteamLibrariesThenEpic) {
    FakeStore store;
    store.folder(kDefaultSteam);
    const std::string apps = std::string(kDefaultSteam) + "\\steamapps\\";
    store.file(apps + "libraryfolders.vdf", "\"path\" \"D:\\\\Lib\"");
    // Manifests are added out of order, 3 before 1 before 2, so the expected order can only come
    // from sorting.
    store.file(apps + "appmanifest_3.acf", acf("gamma", "g"));
    store.file(apps + "appmanifest_1.acf", acf("Beta", "b"));
    store.file(apps + "appmanifest_2.acf", acf("alpha", "a"));
    store.file(apps + "appmanifest_4.acf", acf("Ölfeld", "o1"));
    store.file("D:\\Lib\\steamapps\\appmanifest_9.acf", acf("ölfeld", "o2"));
    store.variables["ProgramData"] = "C:\\ProgramData";
    store.file(std::string(kEpicManifests) + "\\z.item", item("ÖLFELD", "E:\\O", "o.exe"));
    store.file(std::string(kEpicManifests) + "\\a.item", item("Zebra", "E:\\Z", "z.exe"));
    // Names are compared in lower case by character value, not by German dictionary rules, so "ö"
    // comes after "z". The three spellings of "ölfeld" are equal under that comparison and keep
    // the order of reading: Steam folder, second library, Epic.
    EXPECT_EQ(scan(store), (std::vector{
                               steam("alpha", apps + "common\\a"),
                               steam("Beta", apps + "common\\b"),
                               steam("gamma", apps + "common\\g"),
                               epic("Zebra", "E:\\Z", "E:\\Z\\z.exe"),
                               steam("Ölfeld", apps + "common\\o1"),
                               steam("ölfeld", "D:\\Lib\\steamapps\\common\\o2"),
                               epic("ÖLFELD", "E:\\O", "E:\\O\\o.exe"),
                           }));
}

TEST(StoreSuggestionsTest, Texts) {
    EXPECT_EQ(suggestions_summary(0), "Keine Steam- oder Epic-Bibliothek mit Spielen gefunden.");
    EXPECT_EQ(suggestions_summary(12), "12 Vorschläge aus Steam und Epic gelesen – nichts wird geändert.");
    EXPECT_EQ(suggestion_label(steam("Portal 2", "C:\\x")), "Portal 2 · Steam");
    EXPECT_EQ(choose_program_title("Portal 2"), "Programm für „Portal 2“ wählen");
    EXPECT_EQ(launcher_missing_text("D:\\E\\r.exe"), "Startprogramm nicht gefunden: D:\\E\\r.exe");
}

}  // namespace
}  // namespace tw
