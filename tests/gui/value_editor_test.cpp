/*
 * Tests the editor that changes a card's tuning values and keeps them in its profile file: the
 * panel's layout, the row logic in memory, and applying to a card. Opening combines a profile, the
 * card's current values and the driver's limits into rows, where start is what the card holds,
 * value what the user wants and profile what the file holds. Steps move value; apply_value_editor
 * writes the card, saves what it reads back and keeps a backup of the old file. The apply tests
 * use the fake ADLX driver, or ScriptedCard for failures it cannot produce.
 */
#include "gui/value_editor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "adl/adlx_tuning_fixture.h"
#include "base/paths.h"
#include "base/system.h"
#include "malen/recording_painter.h"
#include "profil/adlx_apply.h"
#include "support/panel_layout.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using ::testing::IsEmpty;

std::string fixture(const std::string& name) {
    return join_path(join_path(join_path(TAKTWERK_TEST_DATA, "profil"), "fixtures"), name);
}

// What the UTF-8 fixture holds, flattened.
constexpr EditorValues kProfileValues = {500, 2600, 2500, 1100, -5, 40, 20, 55, 30, 70, 45, 85, 70, 95, 100};

// Clocks, voltage and power limit all differ from kProfileValues, so a test can tell which source
// a row came from. The last fan point, 95/100, is the same in both.
Werte card_werte() {
    return {.takt_min = 600,
            .takt_max = 2500,
            .spannung = 1150,
            .vram_max = 1250,
            .leistung = 0,
            .tdc = 0,
            .luefter = {{30, 20}, {50, 30}, {70, 50}, {85, 70}, {95, 100}},
            .zero_rpm = true};
}

// Builds a table of 75 limits with the given entries filled in, so an index must lie between 0 and
// 74. Settings not named keep a default entry, which the editor takes as having no limits.
TuningLimits limits_for(std::initializer_list<std::pair<int, TuningLimit>> entries) {
    TuningLimits limits;
    limits.entries.resize(75);
    for (const auto& [index, limit] : entries) limits.entries[static_cast<std::size_t>(index)] = limit;
    return limits;
}

// Returns a value, so it cannot use ASSERT_TRUE, which needs a void function. After a recorded
// failure the test goes on with an empty editor.
ValueEditor opened(const std::optional<Werte>& on_card = card_werte(), std::optional<TuningLimits> limits = {}) {
    auto editor = open_value_editor(0, "leise.xml", read_profile(fixture("profile_utf8.xml")), on_card, limits);
    EXPECT_TRUE(editor) << editor.error();
    return editor.value_or(ValueEditor{});
}

// Wherever the overview puts the panel, every control and text stays inside
// it and no two controls share a point: at full width the fan curve stands
// beside the values, below that width under them.
TEST(ValueEditorPanel, ControlsStayInsideAndApartAtEveryWidth) {
    ValueEditor editor = opened();
    ASSERT_TRUE(step_row(editor, 1, -1));
    editor.message = "FEHLER – Lüfterkurve abgelehnt";
    // kWideEditorWidth and one less sit on both sides of the switch between the two layouts.
    for (const float panel_w : {1400.0f, kWideEditorWidth, kWideEditorWidth - 1, 900.0f, 760.0f, 552.0f}) {
        SCOPED_TRACE(panel_w);
        RecordingPainter p;
        HitList hits;
        p.set_hits(&hits, std::nullopt);
        const float top = 100;
        // The painter returns 12 more than the panel's own height, which value_editor_layout
        // gives.
        const float height = paint_value_editor(p, editor, top, panel_w) - 12;
        EXPECT_EQ(height, value_editor_layout(panel_w).height);
        EXPECT_EQ(value_editor_layout(panel_w).wide, panel_w >= kWideEditorWidth);
        ASSERT_GE(hits.size(), 15u * 2);
        EXPECT_THAT(panel_layout_faults(hits, p.ops(), {24, top, panel_w, height}), IsEmpty());
    }
}

TEST(ValueEditor, RowsStartFromTheCardWithTheDriversLimits) {
    const ValueEditor editor = opened(card_werte(), limits_for({{od8::kGpuClockMax, {1, 500, 3000, 2500}},
                                                                {od8::kPowerLimit, {1, -10, 15, 0}},
                                                                {od8::kVoltageMax, {0, 700, 1200, 1150}},
                                                                {19, {1, 0, 0, 0}}}));
    ASSERT_EQ(editor.rows.size(), kEditorRows);
    const std::string labels[] = {editor.rows[0].label, editor.rows[4].label, editor.rows[13].label,
                                  editor.rows[14].label};
    EXPECT_EQ(labels[0], "GPU-Takt min");
    EXPECT_EQ(labels[1], "Leistungsgrenze");
    EXPECT_EQ(labels[2], "Lüfter P5 Temperatur");
    EXPECT_EQ(labels[3], "Lüfter P5 Drehzahl");
    for (std::size_t i = 0; i < kEditorRows; ++i) {
        EXPECT_EQ(editor.rows[i].value, editor.rows[i].start);
        EXPECT_EQ(editor.rows[i].profile, kProfileValues[i]) << i;
    }
    EXPECT_EQ(editor.rows[0].value, 600);
    EXPECT_EQ(editor.rows[6].value, 20);
    // changed_rows compares with start, differs_from_profile with the file, so an untouched editor
    // can have no changes and still differ.
    EXPECT_EQ(changed_rows(editor), 0u);
    EXPECT_TRUE(differs_from_profile(editor));

    struct Limits {
        std::size_t row;
        std::int32_t min, max;
        bool known;
    };
    // A limit with feature 0, or with min and max both 0, is no limit.
    const Limits expected[] = {{1, 500, 3000, true}, {4, -10, 15, true}, {3, 0, 100000, false},
                               {5, 0, 120, false},   {6, 0, 100, false}, {0, 0, 100000, false}};
    // Rows without a usable limit get a range by kind: 0 to 100000 for clocks and voltage, 0 to
    // 120 for temperatures, 0 to 100 for fan speeds.
    for (const Limits& l : expected) {
        EXPECT_EQ(editor.rows[l.row].min, l.min) << l.row;
        EXPECT_EQ(editor.rows[l.row].max, l.max) << l.row;
        EXPECT_EQ(editor.rows[l.row].limits_known, l.known) << l.row;
    }
}

TEST(ValueEditor, OpeningFallsBackAndRefuses) {
    // Without ADLX the profile's values are the card's; a fan curve the card
    // could not report comes from the profile, never as zeros.
    EXPECT_EQ(opened(std::nullopt).rows[1].start, 2600);
    Werte no_fan = card_werte();
    no_fan.luefter.clear();
    const ValueEditor editor = opened(no_fan);
    EXPECT_EQ(editor.rows[1].start, 2500);
    // 40 is the profile's first temperature; the card's would have been 30.
    EXPECT_EQ(editor.rows[5].start, 40);
    EXPECT_EQ(editor.rows[14].start, 100);

    const auto unreadable = open_value_editor(0, "weg.xml", fail(std::string("Datei fehlt")), card_werte(), {});
    EXPECT_EQ(unreadable.error(), "Profil „weg.xml“ lässt sich nicht lesen:\nDatei fehlt");
    AdrenalinProfile four_points = read_profile(fixture("profile_utf8.xml")).value();
    for (ProfileFeature& f : four_points.features) {
        // A curve point takes two states, so 8 states leave four of the five points.
        if (f.id == 22) f.states.resize(8);
    }
    const auto short_curve = open_value_editor(0, "p.xml", four_points, card_werte(), {});
    EXPECT_EQ(short_curve.error(), "Das Profil enthält keine vollständige Lüfterkurve (5 Punkte).");
}

TEST(ValueEditor, StepsCouplingAndLimits) {
    ValueEditor editor =
        opened(card_werte(),
               limits_for({{od8::kGpuClockMin, {1, 500, 3000, 500}}, {od8::kGpuClockMax, {1, 500, 3000, 2500}}}));
    // Row 0 stops at row 1's value.
    editor.step_index = 2;
    // A step is 50 MHz here: 38 of them cover 600 to 2500, and the rest change nothing. The row's
    // own limit is 3000, so the stop comes from row 1.
    for (int i = 0; i < 60; ++i) step_row(editor, 0, +1);
    EXPECT_EQ(editor.rows[0].value, 2500);
    EXPECT_FALSE(step_row(editor, 0, +1));
    // Lowering row 1 pulls row 0 down with it.
    for (int i = 0; i < 2; ++i) step_row(editor, 1, -1);
    // 2500 - 2 x 50 = 2400. Without the pull the minimum clock would end above the maximum.
    EXPECT_EQ(editor.rows[1].value, 2400);
    EXPECT_EQ(editor.rows[0].value, 2400);

    struct Step {
        std::size_t row;
        std::size_t step_index;
        int direction;
        std::int32_t expected;
    };
    // Percent and temperature rows move by 1 / 5 / 10, never past their limits.
    const Step steps[] = {{4, 2, +1, 10}, {4, 1, -1, 5}, {6, 0, -1, 19}, {14, 2, +1, 100}, {13, 1, +1, 100}};
    // The steps build on each other: row 4 goes from 0 to 10 and then back by 5. Row 14 already
    // stands at 100 and stays there; row 13 goes from 95 to 100.
    for (const Step& s : steps) {
        editor.step_index = s.step_index;
        step_row(editor, s.row, s.direction);
        EXPECT_EQ(editor.rows[s.row].value, s.expected) << s.row;
    }
    // Rows 0, 1, 4, 6 and 13; row 14 was stepped but did not move.
    EXPECT_EQ(changed_rows(editor), 5u);
    EXPECT_TRUE(editor_question(editor, "GPU 1")
                    .starts_with("Diese Änderungen jetzt auf GPU 1 setzen und im Profil „leise.xml“ speichern?\n\n•"));
    EXPECT_NE(editor_question(editor, "GPU 1").find("• Leistungsgrenze: 0 → 5 %\n"), std::string::npos);

    discard_edits(editor);
    EXPECT_EQ(changed_rows(editor), 0u);
    EXPECT_EQ(editor_question(editor, "GPU 1"), "");
    back_to_profile(editor);
    EXPECT_FALSE(differs_from_profile(editor));
}

TEST(ValueEditor, BackupNamesNeverRepeat) {
    // The stamp goes in front of the .xml ending, which is found in upper case too; a name without
    // that ending is kept whole. Two backups in one second get the same name here, and
    // apply_value_editor tells them apart.
    EXPECT_EQ(backup_name("Leise.XML", {2026, 12, 14, 9, 5, 3}), "Leise.vor-20261214-090503.xml");
    EXPECT_EQ(backup_name("a.b", {2026, 1, 2, 3, 4, 5}), "a.b.vor-20260102-030405.xml");
}

// The editor against the fake ADLX driver, with the export in a folder of its own.
class ValueEditorApply : public testing::AdlxTuningTest {
protected:
    // The base class goes first, before the opener hands out connections to fake_. The untouched
    // bytes are kept to prove later that a failed apply left the file alone.
    void SetUp() override {
        AdlxTuningTest::SetUp();
        set_adlx_opener([this] { return fake_.connect(); });
        ASSERT_TRUE(copy_file(fixture("profile_utf16.xml"), path()));
        original_ = read_file(path()).value();
    }
    std::string path() const { return folder_.file("leise.xml"); }
    // Takes whatever lies in the folder besides the profile itself, sorted so that the order of
    // the listing does not matter.
    std::vector<std::string> backups() const {
        std::vector<std::string> found;
        for (const std::string& name : files_in_folder(folder_.path())) {
            if (name != "leise.xml") found.push_back(name);
        }
        std::ranges::sort(found);
        return found;
    }
    // Reads the file again from disk and flattens it into row order, so index 1 is the maximum
    // clock, as in the editor's rows.
    EditorValues profile_now() const {
        const auto werte = werte_from_profile(read_profile(path()).value());
        return flatten_werte(werte.value()).value();
    }
    // Opened on the fake card, with the maximum clock raised by 10 MHz.
    ValueEditor edited() {
        auto card = find_editor_card(testing::card());
        EXPECT_TRUE(card) << card.error();
        auto editor = open_value_editor(0, "leise.xml", read_profile(path()), card->read().value(), std::nullopt);
        EXPECT_TRUE(editor) << editor.error();
        step_row(*editor, 1, +1);
        return *editor;
    }
    // Looks the card up anew. card has to outlive the call, since a mere pointer to it is passed;
    // a failed lookup goes in as an error for apply_value_editor to report.
    Result<std::string> apply(ValueEditor& editor) {
        auto card = find_editor_card(testing::card());
        return apply_value_editor(editor, path(), card ? Result<EditorCard*>(&*card) : fail(card.error()), kNow);
    }

    static constexpr LocalTime kNow{2026, 12, 14, 10, 15, 30};
    testing::TestFolder folder_;
    std::string original_;
};

TEST_F(ValueEditorApply, SavesWhatTheCardTookWithABackup) {
    ValueEditor editor = edited();
    const auto result = apply(editor);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "leise.xml gespeichert, Sicherung leise.vor-20261214-101530.xml");
    EXPECT_EQ(fake_gpu().values.takt_max, 2510);
    EXPECT_EQ(profile_now()[1], 2510);
    EXPECT_EQ(read_file(folder_.file("leise.vor-20261214-101530.xml")).value(), original_);
    // The UTF-16 export keeps its mark; only values changed.
    const std::string now = read_file(path()).value();
    EXPECT_TRUE(now.starts_with("\xFF\xFE"));
    // A successful apply moves start and profile to the new value, so the editor is settled
    // without being reopened.
    EXPECT_EQ(changed_rows(editor), 0u);
    EXPECT_FALSE(differs_from_profile(editor));

    // A second apply in the same second gets its own backup.
    step_row(editor, 1, +1);
    ASSERT_TRUE(apply(editor));
    EXPECT_EQ(backups(),
              (std::vector<std::string>{"leise.vor-20261214-101530-2.xml", "leise.vor-20261214-101530.xml"}));
}

TEST_F(ValueEditorApply, TheProfileKeepsWhatTheDriverRounded) {
    // The fake driver adds 3 MHz: 2510 asked for, 2513 read back. File and editor must take the
    // second number, or they would disagree with the card.
    fake_gpu().takt_max_rounding_mhz = 3;
    ValueEditor editor = edited();
    const auto result = apply(editor);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "leise.xml gespeichert (Treiber hat gerundet), Sicherung leise.vor-20261214-101530.xml");
    EXPECT_EQ(profile_now()[1], 2513);
    EXPECT_EQ(editor.rows[1].value, 2513);
}

TEST_F(ValueEditorApply, WithoutAdlxNothingIsTouched) {
    ValueEditor editor = edited();
    // Taken away after the editor was opened, so the lookup inside apply() is what fails.
    set_adlx_opener(nullptr);
    const auto result = apply(editor);
    EXPECT_EQ(result.error(), "ADLX (AMD-Tuning-Schnittstelle) nicht verfügbar");
    EXPECT_EQ(editor.message, result.error());
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(read_file(path()).value(), original_);
}

TEST_F(ValueEditorApply, ARefusedFanCurveAfterTheClocksIsUndone) {
    ValueEditor editor = edited();
    // The clocks are written before the fan curve, so the card has already changed when this call
    // fails; hence the check for 2500 below.
    fake_.failures = {{"SetFanTuningStates", adlx::kFail}};
    const auto result = apply(editor);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("vorherige Werte wiederhergestellt"), std::string::npos) << result.error();
    EXPECT_EQ(fake_gpu().values.takt_max, 2500);
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(read_file(path()).value(), original_);
    EXPECT_EQ(editor.rows[1].value, 2510);  // the user's edit stays for another try
}

// A card scripted for the paths the fake driver cannot take: a write that
// stops after the clocks and refuses every later one, or a fan curve that
// cannot be read back.
class ScriptedCard : public EditorCard {
public:
    explicit ScriptedCard(Werte holds) : holds_(std::move(holds)) {}
    // While stuck, the first write takes over the maximum clock and fails, as if it broke off
    // before the fan curve. Later writes fail without changing anything, so an attempt to restore
    // the old values fails too.
    Status write(const Werte& werte) override {
        if (!stuck) {
            holds_ = werte;
            return {};
        }
        if (writes_++ == 0) holds_.takt_max = werte.takt_max;
        return fail("Lüfterkurve abgelehnt");
    }
    Result<Werte> read() override {
        Werte read = holds_;
        if (fan_unreadable) read.luefter.clear();
        return read;
    }
    bool stuck = false;
    bool fan_unreadable = false;

private:
    Werte holds_;
    int writes_ = 0;
};

TEST_F(ValueEditorApply, AFanCurveThatCannotBeReadBackKeepsTheRequestedOne) {
    ValueEditor editor = edited();
    ScriptedCard card(fake_gpu().values);
    card.fan_unreadable = true;
    const auto result = apply_value_editor(editor, path(), &card, kNow);
    ASSERT_TRUE(result) << result.error();
    const EditorValues saved = profile_now();
    EXPECT_EQ(saved[1], 2510);
    EXPECT_EQ(saved[5], 30);
    EXPECT_EQ(saved[14], 100);
}

TEST_F(ValueEditorApply, ACardThatStaysChangedIsNamedAndTheBackupKept) {
    ValueEditor editor = edited();
    ScriptedCard card(fake_gpu().values);
    card.stuck = true;
    const auto result = apply_value_editor(editor, path(), &card, kNow);
    // The write stops at 2510 and the restore is refused, so the error names what the card now
    // holds. The backup stays although the profile is still the original.
    EXPECT_EQ(result.error(),
              "Lüfterkurve abgelehnt – Karte hält jetzt: GPU-Takt max 2510 MHz (Sicherung "
              "leise.vor-20261214-101530.xml bleibt)");
    EXPECT_EQ(backups(), (std::vector<std::string>{"leise.vor-20261214-101530.xml"}));
    EXPECT_EQ(read_file(path()).value(), original_);
    // start follows the card even after a failed apply, so the next comparison begins from what is
    // really set.
    EXPECT_EQ(editor.rows[1].start, 2510);
}

}  // namespace
}  // namespace tw
