// The window's actions in-process: a data folder of its own, the simulated
// driver and system tools, and a host that answers the boxes and the file
// dialog the way a test says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <numeric>

#include "base/log.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "energie/cpu_plan.h"
#include "gui/card_actions.h"
#include "gui/cpu_profile_block.h"
#include "gui/frame_actions.h"
#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/smart_task_button.h"
#include "gui/window_actions.h"
#include "malen/recording_painter.h"
#include "profil/assignment.h"
#include "profil/compare_apply.h"
#include "sicherheitsnetz/safety_net_file.h"
#include "support/held_back_profile.h"
#include "support/sim_driver.h"
#include "support/simulated_tools.h"

namespace tw {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One message the window raised, kept in the order the boxes appeared. The question flag separates
// ask() from tell(), so a test can check that a notice did not demand an answer.
struct Box {
    std::string text;
    std::string title;
    BoxIcon icon;
    bool question;
};

// Stands in for the real window: each call is recorded and answered from values the test sets
// beforehand. Answers are used up front to back, one per question, so a test that clicks several
// actions lists them in click order.
class ScriptedHost : public WindowHost {
public:
    bool ask(std::string_view text, std::string_view title, BoxIcon icon) override {
        boxes.push_back({std::string(text), std::string(title), icon, true});
        // Runs after the box is recorded and before an answer is taken, which lets a test act
        // while the question is still open. A question raised from inside this callback would take
        // the front answer first.
        if (on_box) on_box();
        // A question the test did not script marks the test as failed but lets it run on.
        // Answering no sends the action down its declining path.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void tell(std::string_view text, std::string_view title, BoxIcon icon) override {
        boxes.push_back({std::string(text), std::string(title), icon, false});
    }
    std::optional<std::string> choose_file(std::string_view title, const std::vector<FileFilter>&,
                                           const std::string&) override {
        dialog_titles.emplace_back(title);
        // The file stays set after it is handed out, so later dialogs return it again until the
        // test changes it. Without a value the dialog counts as cancelled.
        return chosen_file;
    }
    std::optional<std::string> choose_new_file(std::string_view title, const std::vector<FileFilter>&,
                                               const std::string&, const std::string& file_name) override {
        dialog_titles.emplace_back(title);
        proposed_names.push_back(file_name);
        return new_file;
    }
    void show_now() override {
        if (on_show) on_show();
    }
    void pause_card_refresh() override { refresh_paused = true; }
    void resume_card_refresh() override { refresh_paused = false; }
    void start_animation() override { ++animations; }
    // The clock stands still, so any time span measured with it comes out as 0 and no test depends
    // on real time.
    double monotonic_s() override { return 100; }

    std::deque<bool> answers;
    std::optional<std::string> new_file;
    std::vector<std::string> proposed_names;
    std::vector<Box> boxes;
    std::optional<std::string> chosen_file;
    std::vector<std::string> dialog_titles;
    std::function<void()> on_box;
    std::function<void()> on_show;
    bool refresh_paused = false;
    int animations = 0;
};

// The value editor's card; remembers what was written.
class RecordingCard : public EditorCard {
public:
    // Holds a reference to the caller's list, because the card itself sits in a unique_ptr handed
    // to the code under test. The record of writes has to outlive it, so the list must live longer
    // than any card.
    explicit RecordingCard(std::vector<Werte>& writes) : writes_(writes) {}
    Status write(const Werte& werte) override {
        writes_.push_back(werte);
        holds_ = werte;
        return {};
    }
    Result<Werte> read() override {
        // Gives back the last written values, so a read after a write matches it exactly. Before
        // the first write there is nothing to return and reading fails.
        if (holds_) return *holds_;
        return fail("nie geschrieben");
    }

private:
    std::vector<Werte>& writes_;
    std::optional<Werte> holds_;
};

// Four simulated cards (the first a 7900 XTX that takes "leise.xml", the
// third another model) and the window's state of them.
class WindowActionsTest : public ::testing::Test {
protected:
    // The profile files are put in place before fill_profiles() runs, and that call comes last
    // because it works on the cards just added to the state. The tests rely on the card order from
    // here: index 0 takes "leise.xml", index 2 is the other model.
    void SetUp() override {
        ASSERT_TRUE(testing::place_test_profiles({"leise.xml", "zu-hoch.xml", "polaris.xml"}));
        // An export with a full fan curve, for the value editor.
        ASSERT_TRUE(
            copy_file(join_path(join_path(join_path(TAKTWERK_TEST_DATA, "profil"), "fixtures"), "profile_utf16.xml"),
                      profile("kurve.xml")));
        adl_ = *driver_.connect();
        const auto cards = *list_cards(adl_, {});
        state_ = make_window_state({}, cards.size());
        for (const GpuCard& card : cards) state_.cards.push_back({card});
        fill_profiles(state_);
    }

    // Saves the assignment and then fills the profiles again, so that the window's state follows
    // what was saved. The ASSERT inside only leaves this helper; the calling test goes on after a
    // failure.
    void assign(std::size_t card, const std::string& file) {
        ASSERT_TRUE(set_assignment(state_.cards[card].card, file));
        fill_profiles(state_);
    }
    // Goes through the same click() dispatch for every action. The second field of the target is
    // fixed at 0, so an action that distinguishes sub-targets gets the first one, for instance the
    // step down in the value editor.
    void click_on(std::uint8_t kind, std::size_t index = 0, std::size_t index2 = 0) {
        click(context_, HitTarget{kind, 0, index, index2});
    }
    std::size_t driver_writes() const { return adl_sim::recorded_writes(driver_.path())->size(); }
    std::string profile(const std::string& name) const { return join_path(app_paths::profile_folder(), name); }

    testing::TestFolder root_;
    // Members are built from top to bottom and destroyed in reverse, so the order matters. The
    // folder must exist before the variable can point to it, and the variable is set before the
    // driver, the tools and the state are created.
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
    testing::SimulatedDriver driver_{testing::load_test_json("e2e/daten/karten.json")};
    testing::SimulatedTools tools_;
    AdlLibrary adl_;
    WindowState state_;
    ScriptedHost host_;
    std::vector<Werte> editor_writes_;
    // Comes last because it refers to the state, the host, the driver library and the tools above
    // it. The editor factory ignores which card it is given and makes a new RecordingCard each
    // time; all of them write into editor_writes_, so the count there covers the whole test.
    WindowContext context_{
        state_, host_, {&adl_, &tools_, [this](const GpuCard&) {
                            return Result<std::unique_ptr<EditorCard>>(std::make_unique<RecordingCard>(editor_writes_));
                        }}};
};

// Compares the sorted table with the full run 0 to kLastKind. With a last kind of 3 the table has
// to be {0, 1, 2, 3}: {0, 1, 3} lacks a handler, {0, 1, 1, 2, 3} has one twice, and both differ
// from the expected list.
TEST(WindowClickTable, EveryHitKindHasExactlyOneHandler) {
    std::vector<std::uint8_t> kinds = handled_hit_kinds();
    std::ranges::sort(kinds);
    std::vector<std::uint8_t> all(hit_kind::kLastKind + 1);
    std::iota(all.begin(), all.end(), std::uint8_t{0});
    EXPECT_EQ(kinds, all);
}

TEST_F(WindowActionsTest, ApplyAsksFirstAndReportsEveryAssignedCard) {
    click_on(hit_kind::kApply);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, kNoProfileAssigned);
    EXPECT_FALSE(host_.boxes[0].question);

    assign(0, "leise.xml");
    assign(3, "zu-hoch.xml");
    // Declining must leave no trace: the question is shown, yet the driver has no write and the
    // card keeps its status None.
    host_.answers = {false};
    click_on(hit_kind::kApply);
    EXPECT_EQ(host_.boxes.back().text, apply_question(state_.cards));
    EXPECT_EQ(driver_writes(), 0u);
    EXPECT_EQ(state_.cards[0].status, CardStatus::None);

    // While the cards load, the window shows them loading and the 2-s
    // refresh stays off.
    std::vector<CardStatus> shown;
    bool paused_while_shown = false;
    // Takes a snapshot of all card statuses at each show_now(). Four cards and four expected
    // entries below also prove that the window was shown exactly once during the load.
    host_.on_show = [&] {
        for (const CardView& view : state_.cards) shown.push_back(view.status);
        paused_while_shown = host_.refresh_paused;
    };
    host_.answers = {true};
    click_on(hit_kind::kApply);
    EXPECT_EQ(shown,
              (std::vector<CardStatus>{CardStatus::Loading, CardStatus::None, CardStatus::None, CardStatus::Loading}));
    EXPECT_TRUE(paused_while_shown);
    EXPECT_FALSE(host_.refresh_paused);
    EXPECT_EQ(driver_writes(), 1u);  // the second card's profile is refused before writing
    EXPECT_EQ(state_.cards[0].status, CardStatus::Done);
    // The driver's rounding is reported, not treated as an error: the profile asks for 2603, the
    // driver settles on 2605, and the card still ends as Done.
    EXPECT_EQ(state_.cards[0].status_text, "OK – leise.xml geladen, Treiber rundet: GPU-Takt max 2603→2605");
    EXPECT_EQ(state_.cards[3].status, CardStatus::Failed);
    EXPECT_THAT(state_.cards[3].status_text, StartsWith("FEHLER – nicht gesetzt – Lüfter P3 Temp = 105 °C"));
    const std::vector<std::string_view> lines = split_lines(state_.overview.log.text);
    // The heading comes first, the first card's result second and the log path last. One line of
    // the panel is then looked up in the log file to show that both received the same report.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(std::string(lines[0]), StartsWith("Anwenden "));
    EXPECT_EQ(lines[1], card_label(state_.cards[0].card, 1) + " (SUBSYS " + state_.cards[0].card.subsys +
                            "): " + state_.cards[0].status_text);
    EXPECT_EQ(lines[4], "Protokoll: " + log_path());
    EXPECT_THAT(read_file(log_path()).value_or(""), HasSubstr(std::string(lines[2])));
}

// A profile held back after crashes: the card says so with the reason, the
// user's own "Anwenden" still loads it (noted in the panel, not the log), and
// "Wieder freigeben" gives it back to the tray.
TEST_F(WindowActionsTest, AHeldBackProfileIsShownLoadedOnRequestAndReleased) {
    assign(0, "leise.xml");
    const GpuCard card = state_.cards[0].card;
    // The comparison is passed along so that the reason can name what stands out. Here that is
    // 2603 against the default 2500, a difference of 103 or 4.12 %, shown as +4 %.
    ASSERT_TRUE(testing::hold_back_after_two_crashes(card, "leise.xml", compare(adl_, card, "leise.xml")));
    (void)refresh_cards(context_);
    const std::string reason =
        "leise.xml: 2 Treiber-Abstürze kurz nach dem Laden (14:00, 14:07). Auffällig: GPU-Takt max 2603 MHz (Standard "
        "2500, +4 %)";
    ASSERT_EQ(state_.cards[0].lock, reason);
    EXPECT_EQ(card_status_label(state_.cards[0]).label, "Gesperrt nach Absturz");

    host_.answers = {true};
    click_on(hit_kind::kApply);
    EXPECT_THAT(host_.boxes.back().text,
                HasSubstr(": leise.xml (nach Treiber-Abstürzen gesperrt – wird trotzdem geladen)\n"));
    // The hold applies to automatic loading only, so the confirmed click still reaches the driver
    // with one write.
    EXPECT_EQ(driver_writes(), 1u);
    EXPECT_THAT(state_.overview.log.text,
                HasSubstr("\n    Hinweis: leise.xml bleibt für das automatische Laden gesperrt"));
    EXPECT_THAT(read_file(log_path()).value_or(""), ::testing::Not(HasSubstr("gesperrt")));

    click_on(hit_kind::kReleaseProfile, 0);
    EXPECT_EQ(state_.cards[0].lock, std::nullopt);
    EXPECT_EQ(state_.cards[0].status_text,
              "Freigegeben: SUBSYS 0E3A1DA2 – leise.xml wird wieder automatisch geladen – die Überwachung lädt es "
              "beim nächsten Durchgang");
    // The log entry ends right after "geladen", as the line break in the expected text shows. The
    // remark about the next pass of the monitoring appears only in the card's status.
    EXPECT_THAT(read_file(log_path()).value_or(""),
                HasSubstr("Freigegeben: SUBSYS 0E3A1DA2 – leise.xml wird wieder automatisch geladen\n"));
    // Opened anew by the user's load.
    EXPECT_TRUE(load_safety_net().cards.at(card_key(card)).probation);
}

// A card the tray leaves alone (another program keeps changing it): the card
// says so and "Wieder laden" asks the tray for that card by its number.
TEST_F(WindowActionsTest, ACardTheTrayLeavesAloneIsTakenBackOnRequest) {
    assign(1, "leise.xml");
    // A bit mask with one bit per card, counted from index 0: 0b10 has bit 1 set and so means
    // cards[1]. The services below capture it by reference, so changing it later changes what the
    // next refresh reads.
    std::uint32_t left_alone = 0b10;
    std::vector<std::size_t> asked;
    context_.services.cards_left_alone = [&] { return left_alone; };
    context_.services.take_card_back = [&](std::size_t number) {
        asked.push_back(number);
        return true;
    };
    EXPECT_TRUE(refresh_cards(context_));
    EXPECT_FALSE(state_.cards[0].left_alone);
    ASSERT_TRUE(state_.cards[1].left_alone);
    EXPECT_EQ(card_status_label(state_.cards[1]).label, "Anderes Programm stellt um");

    click_on(hit_kind::kTakeCardBack, 1);
    // Index 1 in the window is card number 2 for the tray, since its numbers start at 1. Mixing up
    // the two would take back the wrong card.
    EXPECT_EQ(asked, std::vector<std::size_t>{2});
    EXPECT_EQ(state_.cards[1].status_text, "Die Überwachung lädt das Profil wieder");
    // The mask is cleared here in place of the tray, and the refresh that follows carries the
    // change into the card's state.
    left_alone = 0;
    (void)refresh_cards(context_);
    EXPECT_FALSE(state_.cards[1].left_alone);

    context_.services.take_card_back = [](std::size_t) { return false; };  // the tray has ended
    click_on(hit_kind::kTakeCardBack, 1);
    EXPECT_EQ(state_.cards[1].status_text, "Der Tray läuft nicht");
}

// "Verlauf speichern …": the window's copy of the hour as CSV, whole or not
// at all; without a history only the reason.
TEST_F(WindowActionsTest, SavingTheHistoryWritesTheWindowsCopy) {
    click_on(hit_kind::kSaveHistory);
    // Without data the reason is told and the file dialog never opens, so nobody picks a name for
    // a file that cannot be written.
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, kNoHistoryText);
    EXPECT_TRUE(host_.dialog_titles.empty());

    HistoryCopy& history = state_.readings.history;
    history.has_data = true;
    // Each sample is emptied before one value is set, so the other series stay blank. That is why
    // the row reads ";;2480;;;;" below, with empty cells around the clock. The series lookup
    // counts graphics cards from 1.
    for (float clock : {2480.0f, 2500.0f}) {
        HistoryValues& values = history.samples.append();
        values = empty_history_values();
        values[*gpu_series(1, GpuMetric::clock)] = clock;
    }
    host_.new_file = join_path(root_.path(), "Verlauf Ä.csv");
    click_on(hit_kind::kSaveHistory);
    ASSERT_EQ(host_.proposed_names.size(), 1u);
    EXPECT_THAT(host_.proposed_names[0], StartsWith("Taktwerk-Verlauf "));
    const std::string csv = read_file(*host_.new_file).value_or("");
    EXPECT_THAT(csv, StartsWith("\xEF\xBB\xBFZeit;GPU 1 Hotspot °C;"));
    EXPECT_THAT(csv, HasSubstr(";;2480;;;;"));
    EXPECT_THAT(csv, HasSubstr(";;2500;;;;"));
    // One heading line and two samples make three line ends. The two samples also give the "(2
    // Sekunden)" in the panel.
    EXPECT_EQ(std::ranges::count(csv, '\n'), 3);
    EXPECT_EQ(state_.overview.log.text, "Verlauf gespeichert: " + *host_.new_file + " (2 Sekunden)");

    host_.new_file = join_path(join_path(root_.path(), "fehlt"), "v.csv");  // no such folder
    click_on(hit_kind::kSaveHistory);
    ASSERT_EQ(host_.boxes.size(), 2u);
    EXPECT_THAT(host_.boxes[1].text, StartsWith("Verlauf nicht gespeichert (" + *host_.new_file + "): "));
    EXPECT_FALSE(file_exists(*host_.new_file));

    // An empty result from the dialog means cancelled: the number of boxes stays at 2, so neither
    // an error nor a notice is raised.
    host_.new_file.reset();  // cancelled
    click_on(hit_kind::kSaveHistory);
    EXPECT_EQ(host_.boxes.size(), 2u);
}

TEST_F(WindowActionsTest, ACardActionIgnoresClicksThatArriveWhileItsBoxIsOpen) {
    assign(0, "leise.xml");
    // Clicks "compare" from within the open apply question. Apply itself is answered with no, so a
    // "Vergleich" entry in the panel could come only from this nested click.
    host_.on_box = [&] { click_on(hit_kind::kCompare); };
    host_.answers = {false};
    click_on(hit_kind::kApply);
    EXPECT_THAT(state_.overview.log.text, ::testing::Not(HasSubstr("Vergleich")));
    // Removing the callback and repeating the same click shows that the comparison works once no
    // box is open. Otherwise the missing entry above would prove nothing.
    host_.on_box = nullptr;
    click_on(hit_kind::kCompare);
    EXPECT_THAT(state_.overview.log.text, StartsWith("Vergleich "));
    EXPECT_EQ(driver_writes(), 0u);  // comparing changes nothing
}

TEST_F(WindowActionsTest, ChoosingAProfileAssignsItOrSaysWhyNot) {
    // Cancelled: nothing.
    click_on(hit_kind::kChooseProfile, 0);
    EXPECT_EQ(host_.dialog_titles, std::vector<std::string>{chooser_title(state_.cards[0].card, 1)});
    EXPECT_EQ(state_.cards[0].status, CardStatus::None);

    // Another card model's export: the card says why, and a warning box.
    host_.chosen_file = profile("leise.xml");
    click_on(hit_kind::kChooseProfile, 2);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].title, kProfileMismatchTitle);
    EXPECT_EQ(host_.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(state_.cards[2].status, CardStatus::Failed);
    EXPECT_EQ(state_.cards[2].status_text, host_.boxes[0].text);
    EXPECT_EQ(state_.cards[2].assigned, 0u);

    // The host still holds "leise.xml" from the refused attempt, so the same file is now offered
    // to a card it fits.
    click_on(hit_kind::kChooseProfile, 0);
    EXPECT_EQ(state_.cards[0].status, CardStatus::Note);
    EXPECT_THAT(state_.cards[0].status_text, StartsWith("Profil zugeordnet: leise.xml"));
    // The assigned value counts from 1 and 0 stands for no profile. It has to be checked before
    // the subtraction, since 0 − 1 would wrap around for an unsigned index.
    ASSERT_NE(state_.cards[0].assigned, 0u);
    EXPECT_EQ(state_.cards[0].profiles[state_.cards[0].assigned - 1], "leise.xml");
}

TEST_F(WindowActionsTest, TheProfileListRefusesAnotherModelsExportAndRemovesAnAssignment) {
    // Turns a file name into its place in the card's list. Entry 0 removes the assignment, so the
    // files start at 1: the file at index 2 of the list is entry 3. A name that is not found gives
    // one past the last entry.
    const auto entry_of = [&](const std::string& file) {
        const auto& files = state_.cards[2].profiles;
        return static_cast<std::size_t>(std::ranges::find(files, file) - files.begin()) + 1;
    };
    click_on(hit_kind::kProfileField, 2);
    click_on(hit_kind::kCardProfileEntry, 2, entry_of("leise.xml"));
    ASSERT_EQ(host_.boxes.size(), 1u);
    // The refusal text is optional. The placeholder "(passt)" makes the comparison fail with a
    // readable message should the two models count as matching.
    EXPECT_EQ(host_.boxes[0].text,
              other_card_refusal("leise.xml", "744C", state_.cards[2].card.dev).value_or("(passt)"));
    EXPECT_EQ(state_.cards[2].assigned, 0u);

    assign(0, "leise.xml");
    click_on(hit_kind::kProfileField, 0);
    click_on(hit_kind::kCardProfileEntry, 0, 0);
    EXPECT_EQ(state_.cards[0].assigned, 0u);
    EXPECT_EQ(state_.cards[0].status_text, kNoProfileStatus);
    // Looks the card up in freshly loaded settings, which shows that the assignment is gone from
    // what was saved and not just from the window's state.
    EXPECT_FALSE(profile_of_card(state_.cards[0].card, {state_.cards[0].card}, load_settings()));
}

TEST_F(WindowActionsTest, TheValueEditorWritesOnlyAfterYesAndNamesTheOutcome) {
    click_on(hit_kind::kEditValues, 0);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, kEditorNeedsProfile);
    EXPECT_FALSE(state_.overview.editor);

    assign(0, "kurve.xml");
    click_on(hit_kind::kEditValues, 0);
    ASSERT_TRUE(state_.overview.editor) << host_.boxes.back().text;
    EXPECT_TRUE(section_expanded(state_, 0));
    // Row 1 is the maximum GPU clock, as the question text and takt_max below confirm. Its
    // starting value is kept because the question has to name the old value after the step has
    // changed the row.
    const std::int32_t before = state_.overview.editor->rows[1].value;
    click_on(hit_kind::kEditorStep, 1);  // sub 0: one step down
    EXPECT_EQ(state_.overview.editor->focus, 1u);
    EXPECT_LT(state_.overview.editor->rows[1].value, before);

    host_.answers = {false};
    click_on(hit_kind::kEditorApply);
    EXPECT_THAT(host_.boxes.back().text, HasSubstr("GPU-Takt max: " + std::to_string(before)));
    // Stepping changed only the editor's row. Until the question is answered with yes, nothing
    // reaches the card.
    EXPECT_TRUE(editor_writes_.empty());

    host_.answers = {true};
    click_on(hit_kind::kEditorApply);
    ASSERT_EQ(editor_writes_.size(), 1u);
    EXPECT_EQ(editor_writes_[0].takt_max, state_.overview.editor->rows[1].value);
    EXPECT_EQ(state_.cards[0].status, CardStatus::Done);
    EXPECT_THAT(state_.cards[0].status_text, StartsWith("OK – kurve.xml gespeichert, Sicherung kurve.vor-"));
    EXPECT_EQ(state_.overview.log.text,
              "Bearbeiten " + card_label(state_.cards[0].card, 1) + ": " + state_.cards[0].status_text);

    // Without the card's tuning interface nothing is written.
    context_.services.editor_card = [](const GpuCard&) -> Result<std::unique_ptr<EditorCard>> {
        return fail("ADLX (AMD-Tuning-Schnittstelle) nicht verfügbar");
    };
    // Another step gives the still open editor a new change to apply. The write count staying at 1
    // then shows that the failure came before any write.
    click_on(hit_kind::kEditorStep, 1);
    host_.answers = {true};
    click_on(hit_kind::kEditorApply);
    EXPECT_EQ(editor_writes_.size(), 1u);
    EXPECT_EQ(state_.cards[0].status, CardStatus::Failed);
    EXPECT_EQ(state_.cards[0].status_text, "FEHLER – ADLX (AMD-Tuning-Schnittstelle) nicht verfügbar");

    // The same button closes the editor when it is already open for this card.
    click_on(hit_kind::kEditValues, 0);
    EXPECT_FALSE(state_.overview.editor);
}

TEST_F(WindowActionsTest, TheOpenedEditorGlidesIntoViewWithinASecond) {
    assign(0, "kurve.xml");
    // A short view: the editor opens below the card, out of sight.
    const auto paint = [&] {
        RecordingPainter p;
        paint_page(p, state_, 1200, 600);
    };
    paint();
    ASSERT_EQ(state_.scrolling.offset, 0);
    click_on(hit_kind::kEditValues, 0);
    ASSERT_TRUE(state_.overview.editor);
    double now_ms = 0;
    paint();
    // Plays the animation in steps of 16 ms until it reports that nothing moves any more. The step
    // at 1088 ms is the last one allowed, the next at 1104 ms fails; without this limit an
    // animation that never ends would hang the test.
    while (animation_step(state_, now_ms += 16)) {
        paint();
        ASSERT_LT(now_ms, 1100) << "nach einer Sekunde noch in Bewegung";
    }
    paint();
    // The panel's extent: its rows and buttons as the last paint hit-tested them.
    float panel_top = std::numeric_limits<float>::max();
    float panel_bottom = 0;
    for (const auto& [target, rect] : state_.pointer.hits) {
        // The range check relies on the editor's hit kinds being numbered without a gap from
        // kEditorStep to kEditorToProfile.
        if (target.kind < hit_kind::kEditorStep || target.kind > hit_kind::kEditorToProfile) continue;
        panel_top = std::min(panel_top, rect.y);
        panel_bottom = std::max(panel_bottom, rect.y + rect.height);
    }
    ASSERT_GT(panel_bottom, 0.0f) << "kein Bearbeiten-Feld gemalt";
    const float top = state_.scrolling.offset;
    const float bottom = top + state_.scrolling.viewport_height;
    EXPECT_GE(panel_top, top);
    // A panel taller than the view cannot be shown whole, so then only its top edge has to be
    // visible.
    if (panel_bottom - panel_top < state_.scrolling.viewport_height) {
        EXPECT_LE(panel_bottom, bottom);
    }
    EXPECT_GT(top, 0);
    EXPECT_FALSE(state_.scrolling.reveal_panel);
}

TEST_F(WindowActionsTest, QuestionsAnsweredNoChangeNothing) {
    const nlohmann::json tasks_before = tools_.schtasks();
    // One answer for each of the three clicks, in order. The task list is compared as a whole with
    // its copy from before, so any task added, removed or changed would show.
    host_.answers = {false, false, false};
    click_on(hit_kind::kCpuAutostart);
    EXPECT_EQ(state_.overview.cpu_profile.status, kCpuCancelled);
    EXPECT_FALSE(cpu_autostart());
    click_on(hit_kind::kCpuApply);
    EXPECT_EQ(state_.overview.cpu_profile.status, kCpuCancelled);
    click_on(hit_kind::kSmartTask);
    EXPECT_EQ(host_.boxes.back().text, kSmartQuestion);
    EXPECT_TRUE(tools_.elevated_calls.empty());
    EXPECT_EQ(tools_.schtasks(), tasks_before);
}

TEST_F(WindowActionsTest, AnAutostartThatCannotSwitchIsLoggedAndShown) {
    state_.header.autostart = AutostartState::Off;
    tools_.missing.insert("schtasks");
    click_on(hit_kind::kAutostart);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].icon, BoxIcon::Error);
    // The log line below is compared with this box's text, which would also match if both were
    // empty, so the text has to be checked first.
    EXPECT_FALSE(host_.boxes[0].text.empty());
    EXPECT_EQ(state_.overview.log.text, "Autostart: FEHLER – " + host_.boxes[0].text);
}

TEST_F(WindowActionsTest, KeysActOnlyWhereThereIsSomethingToMove) {
    EXPECT_FALSE(press_key(state_, WindowKey::Escape));  // no list open
    EXPECT_FALSE(press_key(state_, WindowKey::Tab));     // no editor
    click_on(hit_kind::kProfileField, 0);
    ASSERT_TRUE(state_.overview.open_card_list);
    EXPECT_TRUE(press_key(state_, WindowKey::Escape));
    EXPECT_FALSE(state_.overview.open_card_list);

    assign(0, "kurve.xml");
    click_on(hit_kind::kEditValues, 0);
    ASSERT_TRUE(state_.overview.editor);
    // Focus wraps at both ends: stepping back from row 0 reaches the last row, and two steps
    // forward lead through row 0 to row 1.
    EXPECT_TRUE(press_key(state_, WindowKey::BackTab));
    EXPECT_EQ(state_.overview.editor->focus, kEditorRows - 1);
    EXPECT_TRUE(press_key(state_, WindowKey::Tab));
    EXPECT_TRUE(press_key(state_, WindowKey::Tab));
    EXPECT_EQ(state_.overview.editor->focus, 1u);
    const std::int32_t before = state_.overview.editor->rows[1].value;
    EXPECT_TRUE(press_key(state_, WindowKey::Down));
    EXPECT_LT(state_.overview.editor->rows[1].value, before);
}

TEST_F(WindowActionsTest, ThePriceFieldTakesCharactersOnlyWhileItIsEdited) {
    // Before the field is clicked the character is not taken, and the false return tells the
    // caller so.
    EXPECT_FALSE(type_char(state_, U'3'));
    click_on(hit_kind::kPriceField);
    EXPECT_TRUE(state_.settings_page.editing_price);
    EXPECT_TRUE(type_char(state_, U'3'));
    EXPECT_EQ(state_.settings_page.draft.price_text, "3");
    click_on(hit_kind::kHelp);  // any other click ends the input
    EXPECT_FALSE(state_.settings_page.editing_price);
    EXPECT_EQ(host_.boxes.back().title, kHelpTitle);
}

}  // namespace
}  // namespace tw
