// "spiele.json": lenient reading, the exact written form, the write-then-move
// save, and the list rules.
#include "spiele/games_list.h"

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/paths.h"
#include "base/system.h"
#include "spiele/lower_case.h"
#include "support/test_folder.h"

namespace tw {
namespace {

GameEntry entry(std::string name, std::string path) {
    GameEntry e;
    e.name = std::move(name);
    e.path = std::move(path);
    return e;
}

TEST(GamesListTest, ReadingIsLenient) {
    // Expected result of the case with four values per array: the spaces around the name stay, ""
    // becomes no profile, and the fourth gpu and bus values are dropped.
    GameEntry full = entry("  Mein Spiel ", "C:\\Spiele\\Spiel.EXE");
    full.gpu = {"leise.xml", std::nullopt, "laut.xml"};
    full.bus = {7, std::nullopt, -2};
    full.schutz_bestaetigt = true;

    struct Case {
        const char* json;
        GamesList expected;
    };
    // Only a real boolean false turns automatic switching off; a missing value, 0 or "false"
    // leaves it on. A root or "eintraege" of the wrong kind gives an empty list, not an error.
    const Case cases[] = {
        {R"({})", {{}, true}},
        {R"([1, 2])", {{}, true}},
        {R"({"automatisch": false})", {{}, false}},
        {R"({"automatisch": 0, "eintraege": {}})", {{}, true}},
        {R"({"automatisch": "false", "eintraege": 5})", {{}, true}},
        {R"({"eintraege": [
             {"pfad": "C:\\Spiele\\Spiel.EXE", "name": "  Mein Spiel ", "gpu": ["leise.xml", "", "laut.xml", "x.xml"],
              "bus": [7, null, -2, 9], "schutz_bestaetigt": true}]})",
         {{full}, true}},
        // Unusable paths skip the element; unusable names come from the path.
        {R"({"eintraege": [{"pfad": " \t"}, {"pfad": 3}, {}, 4, {"pfad": "D:/a/b/Rennen.v2.exe", "name": " "}]})",
         {{entry("Rennen.v2", "D:/a/b/Rennen.v2.exe")}, true}},
        {R"({"eintraege": [{"pfad": "spiel", "name": 5}]})", {{entry("spiel", "spiel")}, true}},
    };
    for (const Case& c : cases) {
        const auto games = parse_games(c.json);
        ASSERT_TRUE(games) << c.json;
        EXPECT_EQ(*games, c.expected) << c.json;
    }
}

// A bad value costs its slot, not the entry. 3.5 is no integer, "7" is a string, and 4294967296
// does not fit 32 signed bits, while 2147483647 is the largest that does. Arrays shorter than
// three leave the remaining slots empty.
TEST(GamesListTest, SlotValuesOfTheWrongKindCountAsNone) {
    const auto games = parse_games(
        R"({"eintraege": [{"pfad": "a.exe", "gpu": [1, null, true], "bus": [3.5, "7", 4294967296],
            "schutz_bestaetigt": 1}, {"pfad": "b.exe", "gpu": ["x.xml"], "bus": [2147483647]}]})");
    ASSERT_TRUE(games);
    ASSERT_EQ(games->entries.size(), 2u);
    const GameEntry& a = games->entries[0];
    EXPECT_EQ(a.gpu, (std::array<std::optional<std::string>, 3>{}));
    EXPECT_EQ(a.bus, (std::array<std::optional<std::int32_t>, 3>{}));
    EXPECT_FALSE(a.schutz_bestaetigt);
    const GameEntry& b = games->entries[1];
    EXPECT_EQ(b.gpu, (std::array<std::optional<std::string>, 3>{"x.xml", std::nullopt, std::nullopt}));
    EXPECT_EQ(b.bus, (std::array<std::optional<std::int32_t>, 3>{2147483647, std::nullopt, std::nullopt}));
}

// The text is compared byte for byte: keys in alphabetical order, empty slots written as null, "ß"
// left unescaped and no line break at the end.
TEST(GamesListTest, WrittenWithTwoSpacesAndSortedKeys) {
    GameEntry game = entry("Straße", "C:\\Spiele\\Straße.exe");
    game.gpu[0] = "leise.xml";
    game.bus[0] = 3;
    const GamesList games{{game}, false};
    EXPECT_EQ(serialize_games(games), R"({
  "automatisch": false,
  "eintraege": [
    {
      "bus": [
        3,
        null,
        null
      ],
      "gpu": [
        "leise.xml",
        null,
        null
      ],
      "name": "Straße",
      "pfad": "C:\\Spiele\\Straße.exe",
      "schutz_bestaetigt": false
    }
  ]
})");
    EXPECT_EQ(parse_games(serialize_games(games)), games);
}

class GamesFileTest : public ::testing::Test {
protected:
    std::string games_file() const { return app_paths::data_file("spiele.json"); }

    // root_ must be built before env_, which takes its path.
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
};

TEST_F(GamesFileTest, MissingFileIsAnEmptyListAndInvalidJsonAnError) {
    EXPECT_EQ(load_games(), (GamesList{{}, true}));

    ASSERT_TRUE(create_folders(app_paths::data_folder()));
    ASSERT_TRUE(write_file_atomic(games_file(), "{\"eintraege\": ["));
    const auto broken = load_games();
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("spiele.json nicht lesbar: ")) << broken.error();
}

TEST_F(GamesFileTest, SaveCreatesTheFolderAndReplacesTheList) {
    GamesList games{{entry("Eins", "C:\\eins.exe")}, true};
    // The test has not created the data folder, so this save has to; the second one below replaces
    // an existing file.
    ASSERT_TRUE(save_games(games));
    games.entries.push_back(entry("Zwei", "C:\\zwei.exe"));
    ASSERT_TRUE(save_games(games));
    EXPECT_EQ(load_games(), games);
    EXPECT_EQ(read_file(games_file()), serialize_games(games));
    EXPECT_FALSE(file_exists(games_file() + ".neu"));
}

TEST_F(GamesFileTest, FailedSaveLeavesTheOldListAndNoLeftover) {
    const GamesList old{{entry("Eins", "C:\\eins.exe")}, true};
    ASSERT_TRUE(save_games(old));
    // A folder in the way of the ".neu" file: writing it fails.
    ASSERT_TRUE(create_folders(games_file() + ".neu"));
    // The new content goes to the ".neu" file first, so a failure there comes before the list
    // itself is touched.
    const auto written = save_games({{}, false});
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Schreiben fehlgeschlagen: ")) << written.error();
    EXPECT_EQ(load_games(), old);
}

TEST_F(GamesFileTest, FailedMoveIsReportedAndTheNewFileRemoved) {
    // A non-empty folder named like the list: the move over it fails.
    ASSERT_TRUE(create_folders(games_file()));
    ASSERT_TRUE(write_file_atomic(join_path(games_file(), "x"), "x"));
    // Here the ".neu" file can be written and only the move fails, which gives the other error
    // text. The written file must then be deleted, or it would stay behind.
    const auto moved = save_games({{}, false});
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().starts_with("Ersetzen fehlgeschlagen: ")) << moved.error();
    EXPECT_FALSE(file_exists(games_file() + ".neu"));
}

TEST(GamesListTest, AddEntryRefusesEmptyAndListedPaths) {
    GamesList games{{entry("Rennen", "C:\\Spiele\\ÄRGER.exe")}, true};
    EXPECT_EQ(add_entry(games, entry("Leer", "")), fail("Kein Programm gewählt"));
    // Paths compare without regard to letter case, umlauts included. The message names the entry
    // being added, not the one already listed.
    EXPECT_EQ(add_entry(games, entry("Noch mal", "c:\\spiele\\ärger.EXE")),
              fail("„Noch mal“ steht schon in der Liste"));
    EXPECT_TRUE(add_entry(games, entry("Neu", "C:\\Spiele\\neu.exe")));
    // One entry at the start plus one accepted: both refusals left the list alone.
    ASSERT_EQ(games.entries.size(), 2u);
    EXPECT_EQ(games.entries[1].name, "Neu");
}

TEST(GamesListTest, KeysAndNamesFromPaths) {
    struct Case {
        const char* path;
        const char* key;
        const char* exe;
        const char* name;
    };
    // The key lowers the whole path but keeps its kind of slash. The display name keeps its case
    // and loses only the last extension, so "Ab.c.exe" gives "Ab.c"; a dot at the very start, as
    // in ".hidden", begins no extension.
    const Case cases[] = {
        {"C:\\Spiele\\Über\\GAME.EXE", "c:\\spiele\\über\\game.exe", "game.exe", "GAME"},
        {"D:\\ΑΘΗΝΑ\\Спорт.exe", "d:\\αθηνα\\спорт.exe", "спорт.exe", "Спорт"},
        {"E:/İŁŸ/Ab.c.exe", "e:/iłÿ/ab.c.exe", "ab.c.exe", "Ab.c"},
        {"plain", "plain", "plain", "plain"},
        {"C:\\x\\.hidden", "c:\\x\\.hidden", ".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game_key(c.path), c.key) << c.path;
        EXPECT_EQ(exe_name_of(c.path), c.exe) << c.path;
        EXPECT_EQ(name_from_path(c.path), c.name) << c.path;
    }
    // × lies between Ö and Ø in Unicode but is no letter; shifting the whole range by 32 would
    // turn it into ÷. ẞ becomes a single ß.
    EXPECT_EQ(lower_case("ÀÖØÞ×ẞ"), "àöøþ×ß");
}

// The card index counts from zero and the text from one, so 0 reads GPU-1. Without a known bus the
// bracket is left out.
TEST(GamesListTest, AiText) {
    EXPECT_EQ(ai_text(0, 7), "GPU-1 (Bus 7) läuft KI – ein Profilwechsel kann das Modell stören.");
    EXPECT_EQ(ai_text(2, std::nullopt), "GPU-3 läuft KI – ein Profilwechsel kann das Modell stören.");
}

}  // namespace
}  // namespace tw
