// Loading an export onto a card through the fake ADLX driver.
#include "profil/adlx_apply.h"

#include <gtest/gtest.h>

#include <functional>

#include "adl/adlx_tuning_fixture.h"
#include "base/app_paths.h"
#include "base/system.h"
#include "profil/assignment.h"
#include "support/export_fixture.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using testing::AdlxTuningTest;
using testing::card;
using testing::FakeGpu;
using testing::full_export;
using testing::joined;
using testing::kFanWrites;
using testing::kGraphicsWrites;
using testing::kVramWrites;

// The same export goes onto the same card twice, once with a readable factory state and once
// without. The apply must succeed both times, because that state only decides the answer in
// brackets.
TEST_F(AdlxTuningTest, ApplyAnswersWhetherTheCardIsCustomised) {
    const auto applied = apply_through_adlx(adlx(), card(), full_export(), "leise.xml");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(*applied, "leise.xml geladen über ADLX (Benutzerdefiniert: ja)");

    // With IsAtFactory failing, the customised state cannot be known. The text then falls back to
    // "nein" instead of turning a completed apply into an error.
    reset_fake({{"IsAtFactory", adlx::kFail}});
    const auto unknown = apply_through_adlx(adlx(), card(), full_export(), "leise.xml");
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_EQ(*unknown, "leise.xml geladen über ADLX (Benutzerdefiniert: nein)");
}

TEST_F(AdlxTuningTest, ApplyIgnoresWhatTheProfileLeavesOut) {
    // The card reports a TDC and a Zero-RPM state the profile does not set.
    AdrenalinProfile without = full_export();
    // Both edits go by position and so depend on the order in full_export(): features[3] is
    // FEATURE 3 with the TDC as its last STATE, and features[5] is the Zero-RPM feature.
    without.features[3].states.pop_back();  // TDC
    without.features[5].enabled = "false";  // Zero-RPM
    // The driver's own TDC of 33 must not count as a deviation when the values are read back,
    // since the profile asks for none.
    fake_gpu().values.tdc = 33;
    const auto applied = apply_through_adlx(adlx(), card(), without, "p.xml");
    ASSERT_TRUE(applied) << applied.error();
    // The whole list is compared, so order counts as well as content: graphics, VRAM, the power
    // limit, then just the first fan write. A TDC write or a later entry of kFanWrites would fail
    // here.
    EXPECT_EQ(fake_.writes, joined({kGraphicsWrites, kVramWrites, {"SetPowerLimit 15"}, {kFanWrites[0]}}));
}

// Each case spoils the card, the profile or the fake driver. The writes flag tells whether the
// driver had already been written to when the refusal came.
TEST_F(AdlxTuningTest, ApplyRefusals) {
    struct Case {
        const char* what;
        std::function<void(GpuCard&, AdrenalinProfile&, FakeGpu&)> change;
        std::string error;
        bool writes;
    };
    // The first three cases are refused before the first write. The last two surface only once
    // writing has begun: the fan curve has 4 points on the card against 5 in the profile, and a
    // rounding of -2 turns 2600 into 2598, which only the read-back can show.
    const Case cases[] = {
        {"another model", [](GpuCard& c, auto&, auto&) { c.dev = "73BF"; },
         "p.xml: Profil gehört zu einer anderen Karte", false},
        {"slot unknown to ADLX", [](GpuCard& c, auto&, auto&) { c.slot = "4&AAA&0&0008"; },
         "Karte in ADLX nicht gefunden.", false},
        {"value missing", [](auto&, AdrenalinProfile& p, auto&) { p.features[3].states.clear(); },
         "Profil: Wert 3/0 fehlt", false},
        {"write fails", [](auto&, auto&, FakeGpu& g) { g.values.luefter.resize(4); },
         "Lüfterkurve hat 4 Punkte, Profil 5", true},
        {"driver rounds the maximum clock", [](auto&, auto&, FakeGpu& g) { g.takt_max_rounding_mhz = -2; },
         "p.xml: nach dem Setzen weichen Werte ab (soll takt_min=500 takt_max=2600 "
         "spannung=1100 vram_max=1250 leistung=15 tdc=10 "
         "luefter=[30°C/20% 50°C/35% 70°C/55% 85°C/75% 95°C/100%] zero_rpm=an, "
         "ist takt_min=500 takt_max=2598 spannung=1100 vram_max=1250 leistung=15 tdc=10 "
         "luefter=[30°C/20% 50°C/35% 70°C/55% 85°C/75% 95°C/100%] zero_rpm=an)",
         true},
    };
    for (const Case& c : cases) {
        // The reset has to come before the change, because some cases edit the fake driver itself
        // and a later reset would undo that.
        reset_fake();
        GpuCard target = card();
        AdrenalinProfile source = full_export();
        c.change(target, source, fake_gpu());
        const auto applied = apply_through_adlx(adlx(), target, source, "p.xml");
        ASSERT_FALSE(applied) << c.what;
        EXPECT_EQ(applied.error(), c.error) << c.what;
        EXPECT_EQ(!fake_.writes.empty(), c.writes) << c.what;
    }
}

// The profile comes from the profile folder, as the apply engine stores it.
class AdlxProfileFolderTest : public AdlxTuningTest {
protected:
    // The environment variable is already set here, since members are constructed before SetUp
    // runs, so the folder is created below the test folder.
    void SetUp() override {
        AdlxTuningTest::SetUp();
        ASSERT_TRUE(create_folders(app_paths::profile_folder()));
    }
    // Declared before env_, whose initialiser needs root_.path(). Members are built in this order
    // and destroyed in reverse, so the folder outlives the variable that points to it.
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
};

// A profile without a TDC STATE and without a Zero-RPM feature, which must still load. In FEATURE
// 22 the even STATEs are temperatures and the odd ones speeds, so 0 and 1 give the point 30°C/20%.
constexpr const char* kProfileXml = R"(<?xml version="1.0" encoding="utf-8"?>
<PROFILE Name="Leise" Version="2">
  <GPU DevID="744C" RevID="C8" Name="Testkarte">
    <FEATURE ID="26" Enabled="true">
      <STATE ID="3" Value="500" Enabled="true"/>
      <STATE ID="4" Value="2600" Enabled="true"/>
    </FEATURE>
    <FEATURE ID="5" Enabled="true">
      <STATE ID="0" Value="1250" Enabled="true"/>
    </FEATURE>
    <FEATURE ID="12" Enabled="true">
      <STATE ID="0" Value="1100" Enabled="true"/>
    </FEATURE>
    <FEATURE ID="3" Enabled="true">
      <STATE ID="0" Value="15" Enabled="true"/>
    </FEATURE>
    <FEATURE ID="22" Enabled="true">
      <STATE ID="0" Value="30" Enabled="true"/>
      <STATE ID="1" Value="20" Enabled="true"/>
      <STATE ID="2" Value="50" Enabled="true"/>
      <STATE ID="3" Value="35" Enabled="true"/>
      <STATE ID="4" Value="70" Enabled="true"/>
      <STATE ID="5" Value="55" Enabled="true"/>
      <STATE ID="6" Value="85" Enabled="true"/>
      <STATE ID="7" Value="75" Enabled="true"/>
      <STATE ID="8" Value="95" Enabled="true"/>
      <STATE ID="9" Value="100" Enabled="true"/>
    </FEATURE>
  </GPU>
</PROFILE>
)";

TEST_F(AdlxProfileFolderTest, ConsoleApplyListsOnlyCardsWithAProfile) {
    ASSERT_TRUE(write_file_atomic(profile_path("leise.xml"), kProfileXml));
    GpuCard other = card();
    other.subsys = "23141458";
    other.slot = "4&AAA&0&0008";
    other.bus = 5;
    // The repeated card shows that the report goes by position in this list: both copies find the
    // one stored assignment and each gets its own numbered line.
    const std::vector<GpuCard> cards = {other, card(), card()};
    SettingsStore store;
    store.set(card_key(card()), "leise.xml");
    store.set(card_key(other), "fehlt.xml");
    // The expected message is taken from read_profile itself, because it includes the system's
    // error text, which differs between machines.
    std::string missing_error = read_profile(profile_path("fehlt.xml")).error();

    // The first card's profile is missing; the two others share a key.
    EXPECT_EQ(adlx_apply_report(adlx(), cards, store),
              "GPU 1 · Bus 5 · PCIe ?: FEHLER " + missing_error + "\n" +
                  "GPU 2 · Bus 3 · PCIe ?: leise.xml geladen über ADLX (Benutzerdefiniert: ja)\n" +
                  "GPU 3 · Bus 3 · PCIe ?: leise.xml geladen über ADLX (Benutzerdefiniert: ja)\n");
    // A card without an assignment is left out rather than reported as an error, so an empty store
    // gives an empty report.
    EXPECT_EQ(adlx_apply_report(adlx(), {card()}, SettingsStore{}), "");
}

}  // namespace
}  // namespace tw
