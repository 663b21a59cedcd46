/*
 * Runs the actions of the games page against a real "spiele.json" in a test folder and checks what
 * the page paints. An action can show in three places, which the tests compare: the file, the
 * window's copy in games_page.list and the message. A slot is changed in two steps, click_slot to
 * open its list and choose_slot_option to pick from it by index. A capture goes from arm_capture
 * through capture_due to finish_capture. Time, dialogs, the store scan and file checks are passed
 * in, so the tests control them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/app_paths.h"
#include "base/system.h"
#include "gui/games_page.h"
#include "gui/hit_kinds.h"
#include "gui/page_frame.h"
#include "malen/recording_painter.h"
#include "support/painted_page.h"
#include "support/test_folder.h"

namespace tw {
namespace {

CardView card_on_bus(std::int32_t bus, std::string dev) {
    CardView view;
    view.card.name = "Radeon RX 7900 XTX";
    view.card.dev = std::move(dev);
    view.card.bus = bus;
    return view;
}

GameEntry entry(std::string name, std::string path) {
    GameEntry e;
    e.name = std::move(name);
    e.path = std::move(path);
    return e;
}

// A data folder of its own with a "spiele.json" of two entries, and a window
// whose second card is the AI card (bus 7).
class GamesPageTest : public ::testing::Test {
protected:
    // The file and the window's copy start out equal, so a later difference comes from the action
    // under test. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        GamesList games;
        games.entries = {entry("Rennen", "C:\\Spiele\\Rennen.exe"), entry("Beta", "D:\\Beta\\beta.exe")};
        ASSERT_TRUE(create_folders(app_paths::data_folder()));
        ASSERT_TRUE(save_games(games));
        state_ = make_window_state({}, 2);
        state_.cards = {card_on_bus(3, "744C"), card_on_bus(7, "73BF")};
        state_.games_page.list = games;
    }
    // Reads the disk on each call, so it shows what was really saved. Use it only while the file
    // can be loaded, since value() needs a successful result.
    GamesList file() const { return load_games().value(); }
    std::string games_path() const { return app_paths::data_file("spiele.json"); }

    // The order of the members matters: env_ takes its value from root_.path(), so the folder must
    // be built first. Destruction runs in reverse and the folder outlives the variable.
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    WindowState state_;
};

TEST_F(GamesPageTest, TheAiSlotAsksOnceAndRemembersTheConfirmation) {
    int asked = 0;
    std::string question;
    bool answer = false;
    // Captures by reference: setting answer later changes the reply of the same callback, and
    // asked counts across all calls in this test.
    const auto confirm = [&](const std::string& title, const std::string& text) {
        ++asked;
        EXPECT_EQ(title, "Taktwerk – GPU-2");
        question = text;
        return answer;
    };
    // Entry and slot count from zero, so 1, 1 is "Beta" and the slot shown as GPU-2. Option 0, the
    // empty string, stands for "unverändert" and option 1 for ki.xml.
    click_slot(state_, 1, 1, {"", "ki.xml"});
    choose_slot_option(state_, 1, confirm);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(question,
              "GPU-2 (Bus 7) läuft KI – ein Profilwechsel kann das Modell stören.\n\nBeta: unverändert → ki.xml\n\n"
              "Trotzdem ändern?");
    // A refusal leaves the file as it was but still closes the open list, so the slot has to be
    // clicked again before the next choice.
    EXPECT_EQ(state_.games_page.message, "Beta: GPU-2 bleibt unverändert.");
    EXPECT_FALSE(file().entries[1].gpu[1]);
    EXPECT_FALSE(state_.games_page.open_slot);

    answer = true;
    click_slot(state_, 1, 1, {"", "ki.xml"});
    choose_slot_option(state_, 1, confirm);
    // Copied by value because file() returns a temporary that is gone after this statement.
    const GameEntry saved = file().entries[1];
    EXPECT_EQ(saved.gpu[1], "ki.xml");
    // The bus is stored along with the profile; 7 is the bus of the second card in the window
    // state.
    EXPECT_EQ(saved.bus[1], 7);
    EXPECT_TRUE(saved.schutz_bestaetigt);
    EXPECT_EQ(state_.games_page.message, "Beta: GPU-2 → ki.xml");
    EXPECT_EQ(state_.games_page.list->entries[1], saved);

    // "unverändert" needs no confirmation and empties the slot.
    click_slot(state_, 1, 1, {"", "ki.xml"});
    choose_slot_option(state_, 0, confirm);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(file().entries[1].gpu[1]);
    EXPECT_EQ(state_.games_page.message, "Beta: GPU-2 → unverändert");
}

TEST_F(GamesPageTest, SlotChangesFollowTheFileNotTheWindowsCopy) {
    // Stands in where no question may appear. ADD_FAILURE marks the test as failed but does not
    // stop it, so a value must still be returned.
    const auto never = [](const std::string&, const std::string&) -> bool {
        ADD_FAILURE() << "keine Rückfrage erwartet";
        return false;
    };
    // Slot 3 has no card: the bus is left open.
    click_slot(state_, 0, 2, {"", "a.xml"});
    choose_slot_option(state_, 1, never);
    EXPECT_EQ(file().entries[0].gpu[2], "a.xml");
    EXPECT_FALSE(file().entries[0].bus[2]);

    // The same option again writes nothing.
    ASSERT_TRUE(remove_file(games_path()));
    click_slot(state_, 0, 2, {"", "a.xml"});
    choose_slot_option(state_, 1, never);
    // The file was deleted just before, so a save would have created it again. Its absence proves
    // that nothing was written.
    EXPECT_FALSE(file_exists(games_path()));

    // An entry removed by hand in the meantime.
    ASSERT_TRUE(save_games(GamesList{}));
    click_slot(state_, 0, 0, {"", "b.xml"});
    choose_slot_option(state_, 1, never);
    // The window's copy still has this entry, but the file no longer does, and the file decides.
    EXPECT_EQ(state_.games_page.message, "Eintrag nicht mehr in der Liste");
    // The stale copy must not bring the removed entry back into the file.
    EXPECT_TRUE(file().entries.empty());
}

TEST_F(GamesPageTest, SlotOptionsOnlyForTheSameCardModel) {
    // The ID "744c" is in lower case while the card reports "744C", so a match must ignore case.
    // The empty ID plays a profile from which no device ID can be read.
    const std::map<std::string, std::string> ids = {{"rx7900.xml", "744c"}, {"rx6800.xml", "73BF"}, {"kaputt.xml", ""}};
    const auto device_id_of = [&](const std::string& file) -> std::optional<std::string> {
        const std::string& id = ids.at(file);
        // Both branches need a common type, hence the explicit optional around the string.
        return id.empty() ? std::nullopt : std::optional<std::string>(id);
    };
    const std::vector<std::string> files = {"kaputt.xml", "rx6800.xml", "rx7900.xml"};
    // The empty option comes first for each slot. A profile without a device ID is offered to no
    // card, and slot index 2, which has no card, gets nothing but the empty option.
    EXPECT_EQ(slot_options(state_, 0, files, device_id_of), (std::vector<std::string>{"", "rx7900.xml"}));
    EXPECT_EQ(slot_options(state_, 1, files, device_id_of), (std::vector<std::string>{"", "rx6800.xml"}));
    EXPECT_EQ(slot_options(state_, 2, files, device_id_of), (std::vector<std::string>{""}));

    // A second click on the open slot closes its list.
    click_slot(state_, 0, 0, {""});
    click_slot(state_, 0, 0, {""});
    EXPECT_FALSE(state_.games_page.open_slot);
}

TEST_F(GamesPageTest, RemovingAndSwitchingWriteTheFileOrReportIt) {
    remove_game(state_, 0);
    EXPECT_EQ(state_.games_page.message, "Entfernt: Rennen");
    ASSERT_EQ(file().entries.size(), 1u);
    EXPECT_EQ(state_.games_page.list->entries.size(), 1u);

    // The setting is on in a fresh list, so a single toggle switches it off and saves that.
    toggle_automatic(state_);
    EXPECT_EQ(state_.games_page.message, "Automatisch umschalten aus.");
    EXPECT_FALSE(file().automatic);

    // A damaged file is reported and left alone; the window keeps its copy.
    ASSERT_TRUE(write_file_atomic(games_path(), "{kaputt"));
    // A real copy, not a reference, or the comparison below would compare the list with itself.
    const GamesList copy = *state_.games_page.list;
    toggle_automatic(state_);
    EXPECT_TRUE(state_.games_page.message.starts_with("Nicht geändert: ")) << state_.games_page.message;
    remove_game(state_, 0);
    EXPECT_TRUE(state_.games_page.message.starts_with("Nicht entfernt: ")) << state_.games_page.message;
    EXPECT_EQ(*state_.games_page.list, copy);
    // Compares the raw text, because load_games cannot be used on the damaged file.
    EXPECT_EQ(read_file(games_path()).value(), "{kaputt");

    ASSERT_TRUE(save_games(GamesList{}));
    // The window still lists "Beta" at index 0 after the failed attempts, but the readable file is
    // now empty, so there is nothing to remove.
    remove_game(state_, 0);
    EXPECT_EQ(state_.games_page.message, "Eintrag nicht mehr in der Liste");
}

TEST_F(GamesPageTest, ForegroundCaptureCountsDownFromFive) {
    arm_capture(state_, 100);
    EXPECT_TRUE(capture_running(state_));
    std::vector<int> shown;
    // The seconds left are rounded up. Armed at 100, the capture ends at 105: at 100.9 there are
    // 4.1 s left, shown as 5, and at 104.5 there is 0.5 s left, shown as 1.
    for (double t : {100.9, 101.5, 102.5, 103.5, 104.5}) {
        EXPECT_FALSE(capture_due(state_, t));
        shown.push_back(state_.games_page.capture_seconds_left);
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 2, 1}));
    arm_capture(state_, 104.6);  // a second click while it runs changes nothing
    // Had the second arm_capture restarted the countdown, it would end at 109.6 and this would be
    // false. The call that reports the end also stops the capture, so it is due only once.
    EXPECT_TRUE(capture_due(state_, 105.0));
    EXPECT_FALSE(capture_running(state_));
    finish_capture(state_, std::nullopt, "C:\\Taktwerk\\Taktwerk.exe");
    EXPECT_EQ(state_.games_page.message, "Kein Programm im Vordergrund erkannt – nichts hinzugefügt.");
    finish_capture(state_, "C:\\Spiele\\Neu.exe", "C:\\Taktwerk\\Taktwerk.exe");
    // Two entries from SetUp plus Neu.exe; the call without a program added none.
    EXPECT_EQ(file().entries.size(), 3u);
    EXPECT_EQ(state_.games_page.list->entries.size(), 3u);
}

TEST_F(GamesPageTest, TimerTakesChangedFilesAndKeepsTheCopyOnErrors) {
    // The return value tells whether anything changed for the window. Here the game and the list
    // are the same as before, so it is false.
    EXPECT_FALSE(take_games_files(state_, std::nullopt, load_games()));
    EXPECT_TRUE(take_games_files(state_, ActiveGame{"Rennen", "c:\\spiele\\rennen.exe", 11}, load_games()));
    // Only name and path count, not the writer's process id.
    EXPECT_FALSE(take_games_files(state_, ActiveGame{"Rennen", "c:\\spiele\\rennen.exe", 12}, load_games()));
    // Opens a slot of the second entry, which the shorter list below no longer has. The open slot
    // must then be dropped, or it would point past the end of the list.
    click_slot(state_, 1, 0, {""});
    GamesList shorter;
    shorter.entries = {entry("Rennen", "C:\\Spiele\\Rennen.exe")};
    // Passes the current game back in, so the changed list alone accounts for the result.
    EXPECT_TRUE(take_games_files(state_, state_.header.active_game, shorter));
    EXPECT_EQ(state_.games_page.list->entries.size(), 1u);
    EXPECT_FALSE(state_.games_page.open_slot);
    // A failed load is not an empty list: it reports no change and the last good copy stays.
    EXPECT_FALSE(take_games_files(state_, state_.header.active_game, fail(std::string("kaputt"))));
    EXPECT_EQ(state_.games_page.list->entries.size(), 1u);
}

TEST_F(GamesPageTest, SuggestionsShowHideAndAdd) {
    int scans = 0;
    // The two kinds of suggestion: Delta names its program, Gamma has none and must ask for it
    // through the choose callback.
    const std::vector<StoreSuggestion> found = {
        {"Delta", "E:\\Epic\\Delta", "E:\\Epic\\Delta\\delta.exe", kEpic},
        {"Gamma", "S:\\steamapps\\common\\Gamma", std::nullopt, kSteam},
    };
    const auto scan = [&] {
        ++scans;
        return found;
    };
    toggle_suggestions(state_, scan);
    EXPECT_EQ(state_.games_page.suggestions, found);
    EXPECT_EQ(state_.games_page.message, "2 Vorschläge aus Steam und Epic gelesen – nichts wird geändert.");
    toggle_suggestions(state_, scan);  // hides; the message stays
    EXPECT_FALSE(state_.games_page.suggestions);
    // Hiding must not read the libraries again; only showing does.
    EXPECT_EQ(scans, 1);
    // An empty result still counts as shown: suggestions holds an empty list rather than no value,
    // and that makes the page paint its notice.
    toggle_suggestions(state_, [] { return std::vector<StoreSuggestion>(); });
    // Nothing found is said once, where the list would stand.
    state_.page = Page::Games;
    RecordingPainter painted;
    paint_page(painted, state_, 1200, 820);
    EXPECT_EQ(std::ranges::count_if(painted.ops(),
                                    [](const DrawOp& op) {
                                        return op.text.find("Keine Steam- oder Epic-Bibliothek") != std::string::npos;
                                    }),
              1);
    state_.page = Page::Overview;
    // Puts the two suggestions in place directly, replacing the empty result of the last scan.
    state_.games_page.suggestions = found;

    const std::string own = "C:\\Taktwerk\\Taktwerk.exe";
    const auto nothing_exists = [](const std::string&) { return false; };
    const auto everything_exists = [](const std::string&) { return true; };
    std::optional<std::string> chosen;
    // Fails if it is called for Delta, whose program is already known. An empty chosen plays a
    // cancelled dialog.
    const auto choose = [&](const StoreSuggestion& s) {
        EXPECT_EQ(s.name, "Gamma");
        return chosen;
    };
    // A known program is checked for existence before it is added; if it is missing, the message
    // names the path and the file keeps its two entries.
    add_suggestion(state_, 0, choose, nothing_exists, own);
    EXPECT_EQ(state_.games_page.message, "Startprogramm nicht gefunden: E:\\Epic\\Delta\\delta.exe");
    EXPECT_EQ(file().entries.size(), 2u);
    add_suggestion(state_, 1, choose, everything_exists, own);  // dialog cancelled
    EXPECT_EQ(file().entries.size(), 2u);

    add_suggestion(state_, 0, choose, everything_exists, own);
    chosen = "S:\\steamapps\\common\\Gamma\\gamma.exe";
    add_suggestion(state_, 1, choose, everything_exists, own);
    add_suggestion(state_, 2, choose, everything_exists, own);  // no such suggestion
    const GamesList now = file();
    // Two entries from SetUp plus one each for Delta and Gamma, appended in the order they were
    // added. The ASSERT guards the index access below.
    ASSERT_EQ(now.entries.size(), 4u);
    EXPECT_EQ(now.entries[2].name, "Delta");
    EXPECT_EQ(now.entries[3].name, "Gamma");
    EXPECT_EQ(now.entries[3].path, *chosen);
    EXPECT_TRUE(state_.games_page.suggestions);  // the list stays shown
}

TEST_F(GamesPageTest, DrawsEntriesSlotsAndTheOpenList) {
    state_.page = Page::Games;
    // Set in the window's copy alone, not in the file, because painting reads the copy.
    state_.games_page.list->entries[0].gpu[0] = "rx7900.xml";
    state_.header.active_game = ActiveGame{"Rennen", "c:\\spiele\\rennen.exe"};
    click_slot(state_, 0, 0, {"", "rx7900.xml", "leise.xml"});
    RecordingPainter p;
    // Painting also fills slot_anchor and the hit areas in the state, so the checks on them must
    // come after this call.
    paint_page(p, state_, 1200, 820);

    const DrawOp* profile = find_text(p, "rx7900.xml");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->colour, palette::kPaleAccent);
    const DrawOp* ai = find_text(p, "GPU-2 · Bus 7 · läuft KI");
    ASSERT_TRUE(ai);
    EXPECT_EQ(ai->colour, palette::kWarning);
    EXPECT_TRUE(find_text(p, "GPU-3"));  // no card, no bus
    EXPECT_TRUE(find_text(p, "aktiv"));
    // The list hangs 48 below its slot and offers "unverändert" first.
    ASSERT_TRUE(state_.games_page.slot_anchor);
    std::vector<HitEntry> options;
    std::ranges::copy_if(state_.pointer.hits, std::back_inserter(options),
                         [](const HitEntry& e) { return e.target.kind == hit_kind::kGameSlotEntry; });
    // One hit area per option passed to click_slot, the empty one included.
    ASSERT_EQ(options.size(), 3u);
    // The first row starts 4 below the upper edge of the list, which itself hangs 48 below the
    // anchor.
    EXPECT_FLOAT_EQ(options[0].rect.y, state_.games_page.slot_anchor->y + 48 + 4);
    // The list is drawn last: its "unverändert" is the last one.
    const auto last = std::ranges::find_if(p.ops().rbegin(), p.ops().rend(),
                                           [](const DrawOp& op) { return op.text == "unverändert"; });
    ASSERT_NE(last, p.ops().rend());
    EXPECT_EQ(last->colour, palette::kSecondaryText);

    // While the countdown runs both add buttons are off and the count shows.
    arm_capture(state_, 0);
    // Without clearing, texts from the first painting would still be found.
    p.clear();
    paint_page(p, state_, 1200, 820);
    EXPECT_TRUE(find_text(p,
                          "Vordergrund-Programm wird in 5 s übernommen – jetzt das Spiel in den Vordergrund "
                          "holen."));
    // A button that is off registers no hit area, so a click on it cannot start a second action
    // during the countdown.
    EXPECT_FALSE(std::ranges::any_of(state_.pointer.hits, [](const HitEntry& e) {
        return e.target.kind == hit_kind::kChooseProgram || e.target.kind == hit_kind::kForegroundProgram;
    }));
}

}  // namespace
}  // namespace tw
