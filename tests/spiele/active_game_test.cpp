// "spiel-aktiv.txt" as the window reads it, and adding a program to the list.
#include "spiele/active_game.h"

#include <gtest/gtest.h>

#include "base/app_paths.h"
#include "base/system.h"
#include "profil/assignment.h"
#include "support/test_folder.h"
#include "support/tray_fakes.h"

namespace tw {
namespace {

using testing::card_on_bus;

// The text holds name, path and process id, one per line. Without a name the result is nothing; a
// missing path or an unusable id still gives a game, with an empty path or id 0.
TEST(ActiveGameTest, ParsingTheFile) {
    struct Case {
        const char* text;
        std::optional<ActiveGame> expected;
    };
    // 4294967295 is the largest value 32 unsigned bits can hold, so 4294967296 gives 0 instead of
    // wrapping. "-1" and "12x" also give 0: the line must be digits throughout. With "\r\n" line
    // ends the carriage return does not end up in name or path.
    const Case cases[] = {
        {"", std::nullopt},
        {"\nc:\\x.exe\n12", std::nullopt},
        {"Rennen\nc:\\spiele\\rennen.exe\n4711", ActiveGame{"Rennen", "c:\\spiele\\rennen.exe", 4711}},
        {"Rennen\r\nc:\\r.exe\r\n4294967295\r\n", ActiveGame{"Rennen", "c:\\r.exe", 4294967295u}},
        {"Rennen", ActiveGame{"Rennen", "", 0}},
        {"Rennen\nc:\\r.exe\n4294967296", ActiveGame{"Rennen", "c:\\r.exe", 0}},
        {"Rennen\nc:\\r.exe\n-1", ActiveGame{"Rennen", "c:\\r.exe", 0}},
        {"Rennen\nc:\\r.exe\n12x", ActiveGame{"Rennen", "c:\\r.exe", 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_active_game(c.text), c.expected) << c.text;
}

class ActiveGameFileTest : public ::testing::Test {
protected:
    // Members are built in declaration order, and env_ takes its value from root_.path(), so root_
    // has to stay above it.
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
};

TEST_F(ActiveGameFileTest, OnlyWhileTheWritingTrayStillRuns) {
    GameEntry entry;
    entry.name = "Rennen";
    entry.path = "C:\\Spiele\\Rennen.EXE";
    write_active_game(&entry, 4711);  // creates the data folder
    EXPECT_EQ(read_file(app_paths::data_file("spiel-aktiv.txt")), "Rennen\nc:\\spiele\\rennen.exe\n4711");

    std::uint32_t asked = 0;
    // Builds a fake process lookup that answers with image for whatever id it is given and notes
    // that id in asked. image is captured by copy because the returned lambda outlives the
    // parameter.
    const auto running = [&](std::optional<std::string> image) {
        return [&asked, image](std::uint32_t pid) {
            asked = pid;
            return image;
        };
    };
    EXPECT_EQ(read_active_game(running("C:\\Programme\\TAKTWERK\\Taktwerk.exe")),
              (ActiveGame{"Rennen", "c:\\spiele\\rennen.exe", 4711}));
    EXPECT_EQ(asked, 4711u);
    // The process id now belongs to another program, or to none.
    EXPECT_EQ(read_active_game(running("C:\\Windows\\notepad.exe")), std::nullopt);
    // A folder called Taktwerk is not enough: the file name of the image decides, and that is
    // notepad.exe.
    EXPECT_EQ(read_active_game(running("C:\\Taktwerk\\notepad.exe")), std::nullopt);
    EXPECT_EQ(read_active_game(running(std::nullopt)), std::nullopt);

    // A null entry means no game: the file is emptied, and reading it gives nothing even though
    // the lookup would report Taktwerk.exe for the id.
    write_active_game(nullptr, 4711);
    EXPECT_EQ(read_file(app_paths::data_file("spiel-aktiv.txt")), "");
    EXPECT_EQ(read_active_game(running("C:\\Taktwerk.exe")), std::nullopt);
}

TEST_F(ActiveGameFileTest, AddingPrograms) {
    const std::vector<GpuCard> cards{card_on_bus("A", 3), card_on_bus("B", 12)};
    SettingsStore settings;
    const std::string own = "C:\\Programme\\Taktwerk\\Taktwerk.exe";

    EXPECT_EQ(add_program("c:\\programme\\taktwerk\\TAKTWERK.EXE", std::nullopt, own, cards, settings).status,
              "Der Taktwerk selbst kann nicht als Spiel eingetragen werden.");

    auto added = add_program("C:\\Spiele\\Rennen.exe", std::nullopt, own, cards, settings);
    EXPECT_EQ(added.status, "Hinzugefügt: Rennen – GPU-1 hat kein zugeordnetes Profil, alle GPUs unverändert.");

    // From here on the first card has a base profile, which the next add copies into slot 1
    // together with bus 3.
    settings.set(card_key(cards[0]), "leise.xml");
    added = add_program("D:\\Flug\\flug.exe", "Flugsimulator", own, cards, settings);
    EXPECT_EQ(added.status,
              "Hinzugefügt: Flugsimulator – GPU-1 startet mit ihrem Grundprofil leise.xml. "
              "Spielprofil im Feld „GPU-1“ wählen; GPU-2 und GPU-3 unverändert.");
    ASSERT_TRUE(added.games);
    EXPECT_EQ(load_games(), *added.games);
    ASSERT_EQ(added.games->entries.size(), 2u);
    const GameEntry& flug = added.games->entries[1];
    // Only slot 1 is filled, from cards[0]; the card on bus 12 leaves slot 2 empty.
    EXPECT_EQ(flug.gpu, (std::array<std::optional<std::string>, 3>{"leise.xml", std::nullopt, std::nullopt}));
    EXPECT_EQ(flug.bus, (std::array<std::optional<std::int32_t>, 3>{3, std::nullopt, std::nullopt}));
    EXPECT_FALSE(flug.schutz_bestaetigt);

    // Same path as the second entry apart from letter case. The refusal comes back as status text
    // without a list, so a caller must check games before using it.
    added = add_program("d:\\FLUG\\flug.exe", std::nullopt, own, {}, settings);
    EXPECT_EQ(added.status, "Nicht hinzugefügt: „flug“ steht schon in der Liste");
    EXPECT_FALSE(added.games);

    // Without a card nothing is put into the slots.
    added = add_program("E:\\Neu.exe", std::nullopt, own, {}, settings);
    ASSERT_TRUE(added.games);
    EXPECT_EQ(added.games->entries.back().bus[0], std::nullopt);
    EXPECT_EQ(added.games->entries.back().gpu[0], std::nullopt);
}

}  // namespace
}  // namespace tw
