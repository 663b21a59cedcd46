// Applying through the newer driver interface under Wine, with both
// simulated libraries in System32 over one card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "adl_sim/adl_sim.h"
#include "base/paths.h"
#include "base/system.h"
#include "e2e/taktwerk_run_win.h"
#include "support/sim_driver.h"

namespace tw::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every test gets its own sandbox and scenario. SetUp loads the scenario into memory and places
// the export in the sandbox; the scenario file reaches the disk in use_adlx, so that call must
// come before the first program run.
class AdlxApply : public ::testing::Test {
protected:
    void SetUp() override {
        scenario_ = load_test_json("../testing/demo/szenario.json");
        ASSERT_FALSE(scenario_.is_null());
        const std::string demo = join_path(join_path(parent_path(TAKTWERK_TEST_DATA), "testing"), "demo");
        ASSERT_TRUE(copy_file(join_path(demo, "Leise-7900XTX.xml"), join_path(sandbox_.root(), "Leise.xml")));
    }

    TaktwerkRun run(const std::vector<std::string>& args) const {
        return sandbox_.run(args, {{adl_sim::kScenarioVariable, scenario_path()}});
    }
    std::string scenario_path() const { return join_path(sandbox_.root(), "szenario.json"); }
    // An absent log reads as empty text, so a check that some word is missing also holds when no
    // log was written.
    std::string log() const { return read_file(sandbox_.data_file("log.txt")).value_or(""); }

    void use_adlx(const nlohmann::json& adlx) {
        // Replaces the whole "adlx" section, so settings from an earlier call do not linger.
        scenario_["adlx"] = adlx;
        ASSERT_TRUE(adl_sim::write_scenario(scenario_path(), scenario_));
    }

    // The assignment has to succeed before "--anwenden" has a profile to load. A failed ASSERT
    // returns from this helper but not from the calling test, and applied_ then keeps its default
    // value.
    void assign_and_apply(const nlohmann::json& adlx) {
        use_adlx(adlx);
        const TaktwerkRun assigned = run({"--zuordnen", "0E3A1DA2", join_path(sandbox_.root(), "Leise.xml")});
        ASSERT_EQ(assigned.exit_code, 0u) << assigned.output;
        applied_ = run({"--anwenden"});
        EXPECT_EQ(applied_.exit_code, 0u) << applied_.output;
    }

    // Which of the two faces changed the card.
    std::vector<adl_sim::WriteSource> write_sources() const {
        // Holds each source once, in order of first use: several writes through one face give one
        // entry. Unreadable records give an empty list.
        std::vector<adl_sim::WriteSource> sources;
        const auto writes = adl_sim::recorded_writes(scenario_path());
        if (!writes) return sources;
        for (const auto& write : *writes) {
            if (std::ranges::find(sources, write.source) == sources.end()) sources.push_back(write.source);
        }
        return sources;
    }

    TaktwerkSandbox sandbox_;
    nlohmann::json scenario_;
    TaktwerkRun applied_;
};

// What the export sets, as the ADL face reads it back.
const char* kLoadedValues =
    "  Eingestellt: Takt 500–2400 MHz · VRAM max 2500 MHz · Spannung max 1080 mV · Leistung -10 %\n";

TEST_F(AdlxApply, LoadsThroughAdlxAndReadsBackThroughAdl) {
    assign_and_apply(nlohmann::json::object());
    EXPECT_THAT(applied_.output, HasSubstr("OK – Leise.xml geladen über ADLX (Benutzerdefiniert: ja)\n"));
    // Comparing the whole list also shows that no recorded write came from the ADL face.
    EXPECT_EQ(write_sources(), std::vector{adl_sim::WriteSource::Adlx});
    EXPECT_THAT(run({"--lesen"}).output, HasSubstr(kLoadedValues));
    EXPECT_THAT(log(), Not(HasSubstr("Rückfall ADL")));
}

TEST_F(AdlxApply, FailingAdlxFallsBackToAdl) {
    // The failing call breaks the ADLX load, yet the helper still expects exit code 0 because the
    // ADL load takes over. The read-back must show the same values as after a load through ADLX.
    assign_and_apply({{"fail", {{"SetTDCLimit", 3}}}});
    EXPECT_THAT(log(), HasSubstr("  ADLX-Laden fehlgeschlagen ("));
    EXPECT_THAT(log(), HasSubstr("), Rückfall ADL\n"));
    EXPECT_THAT(applied_.output, HasSubstr("OK – Leise.xml geladen (17 Werte)\n"));
    EXPECT_THAT(run({"--lesen"}).output, HasSubstr(kLoadedValues));
}

TEST_F(AdlxApply, WithoutAdlxThereIsNoFallbackLine) {
    assign_and_apply({{"library_missing", true}});
    EXPECT_THAT(applied_.output, HasSubstr("OK – Leise.xml geladen (17 Werte)\n"));
    EXPECT_EQ(write_sources(), std::vector{adl_sim::WriteSource::Adl});
    // An absent library is not logged as a failed load: the log does not mention ADLX at all.
    EXPECT_THAT(log(), Not(HasSubstr("ADLX")));
}

TEST_F(AdlxApply, DiagnosticsListTheGpuWithSupportAndValues) {
    // The diagnostics run without any assignment, so writing the scenario is enough.
    use_adlx(nlohmann::json::object());
    const TaktwerkRun diagnostics = run({"--adlx"});
    EXPECT_EQ(diagnostics.exit_code, 0u);
    EXPECT_EQ(diagnostics.output,
              "ADLX-GPU 1: AMD Radeon RX 7900 XTX · PNP "
              "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&2D6C6E6&0&00000019 · SUBSYS 0E3A1DA2 · UniqueId 1\n"
              "   Werkseinstellung: ja · Auto nein · Preset nein · Takt ja · VRAM ja · Lüfter ja · Leistung ja\n"
              "   takt_min=500 takt_max=2500 spannung=1150 vram_max=2500 leistung=0 tdc=0 "
              "luefter=[40°C/20% 50°C/35% 60°C/50% 70°C/65% 80°C/80%] zero_rpm=an\n");
}

}  // namespace
}  // namespace tw::testing
