/*
 * Drives the CPU editor from its opening values through stepping, saving and discarding to its
 * painted panel. make_cpu_editor merges a profile, plan values and an overlay mode into rows, and
 * the later calls change or paint that same editor. Saving goes through a callback, so the tests
 * choose success or failure without touching a file. The steps in the second test build on each
 * other, so their order matters.
 */
#include "gui/cpu_profile_block.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "malen/recording_painter.h"
#include "support/panel_layout.h"

namespace tw {
namespace {

using ::testing::IsEmpty;

// The reference points into the editor's rows, so the editor must outlive it.
const CpuEditorRow& row(const CpuEditor& editor, std::string_view alias) {
    const auto found = std::ranges::find_if(editor.rows, [&](const CpuEditorRow& r) { return r.alias == alias; });
    if (found == editor.rows.end()) {
        ADD_FAILURE() << "no row " << alias;
        // Static, because the reference outlives this call; the test then goes on with a blank row
        // after the recorded failure.
        static const CpuEditorRow kMissing{};
        return kMissing;
    }
    return *found;
}

constexpr std::string_view kMaxGuid = "bc5038f7-23e0-4960-96da-33abaf5935ec";
constexpr std::string_view kBoostGuid = "be337238-0d82-4146-a960-4f3749d470c7";

TEST(CpuEditor, ValuesComeFromTheProfileThenThePlan) {
    // The maximum is 80 here and 100 in the plan, so reading 80 proves that the profile wins.
    // PERFBOOSTMODE is missing here and takes the plan's 2.
    const CpuProfile profile = {{"PROCTHROTTLEMAX", 80}, {"LEISTUNGSMODUS", 2}};
    const ProcessorValues plan = {{std::string(kMaxGuid), 100}, {std::string(kBoostGuid), 2}};
    const auto editor = make_cpu_editor(profile, plan, 1, false);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->rows.front().label, "Leistungsmodus (Energieplan-Overlay)");
    EXPECT_EQ(row(*editor, "LEISTUNGSMODUS").value, 2u);
    EXPECT_EQ(row(*editor, "PROCTHROTTLEMAX").value, 80u);
    EXPECT_EQ(row(*editor, "PROCTHROTTLEMAX").label, "Max. Zustand, alle Kerne %");
    EXPECT_EQ(row(*editor, "PERFBOOSTMODE").value, 2u);
    EXPECT_FALSE(row(*editor, "SCHEDPOLICY").set);
    // Class-1 settings only on a hybrid CPU.
    EXPECT_TRUE(std::ranges::none_of(editor->rows, [](const CpuEditorRow& r) { return r.alias.ends_with("1"); }));
    EXPECT_EQ(make_cpu_editor(profile, plan, 1, true)->rows.size(), 11u);
    EXPECT_EQ(cpu_editor_changes(*editor), 0u);

    // Without CPU.xml the plan and the overlay fill in; without both nothing opens.
    const auto from_plan = make_cpu_editor(fail(std::string("fehlt")), plan, 0, false);
    EXPECT_EQ(row(*from_plan, "LEISTUNGSMODUS").value, 0u);
    // Overlay mode 0 is a real value; the set flag tells it from a row without one.
    EXPECT_TRUE(row(*from_plan, "LEISTUNGSMODUS").set);
    EXPECT_EQ(row(*from_plan, "PROCTHROTTLEMAX").value, 100u);
    // Overlay mode 1 alone is not enough to open the editor.
    EXPECT_FALSE(make_cpu_editor(fail(std::string("fehlt")), fail(std::string("kein Plan")), 1, false));
}

TEST(CpuEditor, StepsSaveAndDiscard) {
    auto editor = make_cpu_editor(CpuProfile{{"PROCTHROTTLEMAX", 97}}, fail(std::string("kein Plan")), 1, false);
    ASSERT_TRUE(editor);
    // An unknown alias gives rows.size(), which is no valid row, so pass only aliases the editor
    // has.
    const auto index = [&](std::string_view alias) {
        return static_cast<std::size_t>(
            std::ranges::find_if(editor->rows, [&](const CpuEditorRow& r) { return r.alias == alias; }) -
            editor->rows.begin());
    };
    // 97 + 5 would be 102.
    step_cpu_row(*editor, index("PROCTHROTTLEMAX"), true);  // maximum 100: by 5, stops at 100
    EXPECT_EQ(row(*editor, "PROCTHROTTLEMAX").value, 100u);
    step_cpu_row(*editor, index("PERFBOOSTMODE"), true);  // maximum 6: by 5, and now set
    EXPECT_EQ(row(*editor, "PERFBOOSTMODE").value, 5u);
    step_cpu_row(*editor, index("SCHEDPOLICY"), true);  // maximum 5: by 1
    step_cpu_row(*editor, index("SCHEDPOLICY"), false);
    step_cpu_row(*editor, index("SCHEDPOLICY"), false);  // stays at 0, and is set
    EXPECT_EQ(row(*editor, "SCHEDPOLICY").value, 0u);
    EXPECT_TRUE(row(*editor, "SCHEDPOLICY").set);
    // Five steps touched three rows. SCHEDPOLICY counts although it ended at 0, because it was
    // unset before.
    EXPECT_EQ(cpu_editor_changes(*editor), 3u);

    // A refused write must keep the edits, so that the user can save again.
    const auto refuse = [](const CpuProfile&) -> Status { return fail("CPU.xml nicht schreibbar"); };
    EXPECT_FALSE(save_cpu_editor(*editor, refuse));
    EXPECT_EQ(editor->message, "CPU.xml nicht schreibbar");
    EXPECT_EQ(cpu_editor_changes(*editor), 3u);

    CpuProfile written;
    const auto status = save_cpu_editor(*editor, [&](const CpuProfile& p) -> Status {
        written = p;
        return {};
    });
    EXPECT_EQ(status, "CPU.xml gespeichert: 3 Einstellung(en). „Anwenden …“ schreibt sie in den Energieplan.");
    // The overlay mode 1 given at opening is not in here: saving does not turn it into a profile
    // entry.
    EXPECT_EQ(written, (CpuProfile{{"PERFBOOSTMODE", 5}, {"PROCTHROTTLEMAX", 100}, {"SCHEDPOLICY", 0}}));
    EXPECT_EQ(cpu_editor_changes(*editor), 0u);
    EXPECT_TRUE(editor->message.empty());

    step_cpu_row(*editor, index("PERFBOOSTMODE"), true);
    // Goes back to the saved 5, not to the unset row the editor opened with: a successful save
    // moves the baseline.
    discard_cpu_edits(*editor);
    EXPECT_EQ(row(*editor, "PERFBOOSTMODE").value, 5u);
    EXPECT_EQ(cpu_editor_changes(*editor), 0u);
}

// Every row's controls stay inside the panel and apart from the next row's,
// also where the window is narrow.
TEST(CpuEditorPanel, ControlsStayInsideAndApart) {
    auto editor = make_cpu_editor(CpuProfile{{"PROCTHROTTLEMAX", 80}}, fail(std::string("kein Plan")), 1, true);
    ASSERT_TRUE(editor);
    // A changed row and a message are painted too, so their space is part of the check.
    step_cpu_row(*editor, 0, true);
    editor->message = "CPU.xml nicht geschrieben";
    for (const float panel_w : {1400.0f, 700.0f, 552.0f}) {
        SCOPED_TRACE(panel_w);
        RecordingPainter p;
        HitList hits;
        p.set_hits(&hits, std::nullopt);
        const float height = paint_cpu_editor(p, *editor, 100, panel_w) - 12;
        // Without this, a panel that registered no controls could pass the layout check.
        ASSERT_GE(hits.size(), editor->rows.size());
        EXPECT_THAT(panel_layout_faults(hits, p.ops(), {24, 100, panel_w, height}), IsEmpty());
    }
}

}  // namespace
}  // namespace tw
