#include "adl/adlx_tuning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "adl/adlx_fake.h"
#include "adl/adlx_reports.h"
#include "base/app_paths.h"
#include "base/system.h"
#include "profil/assignment.h"
#include "support/export_fixture.h"
#include "support/test_folder.h"

namespace tw {
namespace {

using testing::full_export;

using Writes = std::vector<std::string>;

// What a full write of profile_werte() sends, in order.
const Writes kGraphicsWrites = {"SetGPUMaxFrequency 2600", "SetGPUMinFrequency 500",
                                "SetGPUVoltage 1100", "SetGPUMaxFrequency 2600"};
const Writes kVramWrites = {"SetMaxVRAMFrequency 1250"};
const Writes kPowerWrites = {"SetPowerLimit 15", "SetTDCLimit 10"};
const Writes kFanWrites = {"SetFanTuningStates 30/20 50/35 70/55 85/75 95/100",
                           "SetZeroRPMState 1"};

Writes joined(std::initializer_list<Writes> parts) {
    Writes all;
    for (const Writes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}


Werte profile_werte() {
    return *werte_from_profile(full_export());
}

GpuCard card() {
    GpuCard card;
    card.dev = "744c";
    card.subsys = "0E3A1DA2";
    card.slot = "6&1a2b3c4d&0&00000019";
    card.bus = 3;
    return card;
}

using testing::FakeGpu;

// One fake driver with one GPU; every test ends with no reference leaked.
class AdlxTuningTest : public ::testing::Test {
  protected:
    void SetUp() override { reopen(); }
    void TearDown() override {
        set_adlx_opener(nullptr);
        library_.reset();
        EXPECT_EQ(fake_.live_objects, 0) << "ADLX references leaked";
    }

    void reopen() {
        library_.reset();
        auto opened = fake_.connect();
        ASSERT_TRUE(opened) << opened.error();
        library_.emplace(std::move(*opened));
    }
    // A fresh card and record for one case of a table.
    void reset_fake(const std::map<std::string, adlx::ResultCode>& failures = {}) {
        fake_.gpus[0] = testing::FakeGpu{};
        fake_.failures = failures;
        fake_.writes.clear();
    }
    const AdlxLibrary& adlx() const { return *library_; }
    const AdlxGpu& gpu() const { return library_->gpus.at(0); }
    FakeGpu& fake_gpu() { return fake_.gpus[0]; }

    testing::FakeAdlx fake_;
    std::optional<AdlxLibrary> library_;
};
TEST_F(AdlxTuningTest, WritesEverythingInOrderAndReadsItBack) {
    ASSERT_TRUE(write_werte(adlx(), gpu(), profile_werte()));
    EXPECT_EQ(fake_.writes, joined({kGraphicsWrites, kVramWrites, kPowerWrites, kFanWrites}));
    const auto read = read_werte(adlx(), gpu());
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(werte_match(profile_werte(), *read)) << werte_text(*read);
}

TEST_F(AdlxTuningTest, OutOfRangeValuesAreAllNotedAndNothingIsWritten) {
    struct Case {
        std::function<void(Werte&)> change;
        const char* error;
        Writes writes;
    };
    const Case cases[] = {
        {[](Werte& w) {
             w.takt_min = 3100;
             w.spannung = 1300;
         },
         "GPU-Takt min 3100 außerhalb 500–3000; Spannung 1300 außerhalb 700–1200",
         {}},
        {[](Werte& w) {
             w.takt_min = 499;
             w.takt_max = 3001;
             w.spannung = 699;
         },
         "GPU-Takt min 499 außerhalb 500–3000; GPU-Takt max 3001 außerhalb 500–3000; "
         "Spannung 699 außerhalb 700–1200",
         {}},
        {[](Werte& w) { w.takt_max = 400; }, "GPU-Takt max 400 außerhalb 500–3000", {}},
        // VRAM is checked in its own step, after the clocks are set.
        {[](Werte& w) { w.vram_max = 1501; }, "VRAM-Takt 1501 außerhalb 1000–1500",
         kGraphicsWrites},
    };
    for (const Case& c : cases) {
        reset_fake();
        Werte werte = profile_werte();
        c.change(werte);
        const Status written = write_werte(adlx(), gpu(), werte);
        ASSERT_FALSE(written) << c.error;
        EXPECT_EQ(written.error(), c.error);
        EXPECT_EQ(fake_.writes, c.writes) << c.error;
    }
    // The edges of a range are inside it.
    reset_fake();
    Werte edges = profile_werte();
    edges.takt_min = 500;
    edges.takt_max = 3000;
    edges.spannung = 1200;
    edges.vram_max = 1000;
    EXPECT_TRUE(write_werte(adlx(), gpu(), edges));
}

TEST_F(AdlxTuningTest, AFailingStepEndsTheWriteAfterTheStepsBeforeIt) {
    struct Case {
        std::map<std::string, adlx::ResultCode> failures;
        std::function<void(FakeGpu&)> card;
        const char* error;
        Writes writes;
    };
    const Case cases[] = {
        {{{"GetGPUVoltageRange", 12}}, {}, "GPU-Takt/Spannung setzen: ADLX-Fehler 12", {}},
        {{{"SetGPUMinFrequency", 3}},
         {},
         "GPU-Takt/Spannung setzen: ADLX-Fehler 3",
         {"SetGPUMaxFrequency 2600", "SetGPUMinFrequency 500"}},
        {{{"SetGPUVoltage", 13}},
         {},
         "GPU-Takt/Spannung setzen: ADLX-Fehler 13",
         {"SetGPUMaxFrequency 2600", "SetGPUMinFrequency 500", "SetGPUVoltage 1100"}},
        {{{"GetManualVRAMTuning", 12}},
         {},
         "IADLXManualVRAMTuning2 nicht verfügbar (ADLX 12)",
         kGraphicsWrites},
        {{{"SetMaxVRAMFrequency", 3}},
         {},
         "VRAM-Takt setzen: ADLX-Fehler 3",
         joined({kGraphicsWrites, kVramWrites})},
        {{{"QueryInterface IADLXManualPowerTuning", 6}},
         {},
         "IADLXManualPowerTuning: Dienst liefert nichts (ADLX 6)",
         joined({kGraphicsWrites, kVramWrites})},
        // Both power calls are made; the message carries both results.
        {{{"SetPowerLimit", 12}},
         {},
         "Leistungsgrenze setzen: ADLX-Fehler 12/0",
         joined({kGraphicsWrites, kVramWrites, kPowerWrites})},
        {{{"SetTDCLimit", 4}},
         {},
         "Leistungsgrenze setzen: ADLX-Fehler 0/4",
         joined({kGraphicsWrites, kVramWrites, kPowerWrites})},
        {{{"GetFanTuningStates", 3}},
         {},
         "Lüfterkurve lesen: ADLX-Fehler 3",
         joined({kGraphicsWrites, kVramWrites, kPowerWrites})},
        {{},
         [](FakeGpu& g) { g.values.luefter.pop_back(); },
         "Lüfterkurve hat 4 Punkte, Profil 5",
         joined({kGraphicsWrites, kVramWrites, kPowerWrites})},
        {{{"SetTemperature", 4}},
         {},
         "Lüfterkurve setzen: ADLX-Fehler 4 (Punkt 0)",
         joined({kGraphicsWrites, kVramWrites, kPowerWrites})},
        {{{"IsValidFanTuningStates", 4}},
         {},
         "Lüfterkurve setzen: ADLX-Fehler 4 (Punkt 2)",
         joined({kGraphicsWrites, kVramWrites, kPowerWrites})},
        {{{"SetFanTuningStates", 3}},
         {},
         "Lüfterkurve setzen: ADLX-Fehler 3 (Punkt -1)",
         joined({kGraphicsWrites, kVramWrites, kPowerWrites, {kFanWrites[0]}})},
    };
    fake_.invalid_fan_point = 2;
    for (const Case& c : cases) {
        reset_fake(c.failures);
        if (c.card)
            c.card(fake_gpu());
        const Status written = write_werte(adlx(), gpu(), profile_werte());
        ASSERT_FALSE(written) << c.error;
        EXPECT_EQ(written.error(), c.error);
        EXPECT_EQ(fake_.writes, c.writes) << c.error;
    }
}

TEST_F(AdlxTuningTest, OptionalWritesFollowTheSetAndTheCard) {
    struct Case {
        const char* what;
        std::function<void(Werte&, FakeGpu&)> change;
        Writes power;
        Writes fan;
    };
    const Case cases[] = {
        {"no TDC in the set",
         [](Werte& w, FakeGpu&) { w.tdc.reset(); },
         {"SetPowerLimit 15"},
         kFanWrites},
        {"card without TDC",
         [](Werte&, FakeGpu& g) { g.tdc_supported = false; },
         {"SetPowerLimit 15"},
         kFanWrites},
        {"Zero-RPM off",
         [](Werte& w, FakeGpu&) { w.zero_rpm = false; },
         kPowerWrites,
         {kFanWrites[0], "SetZeroRPMState 0"}},
        {"Zero-RPM left unchanged",
         [](Werte& w, FakeGpu&) { w.zero_rpm.reset(); },
         kPowerWrites,
         {kFanWrites[0]}},
        {"card without Zero-RPM",
         [](Werte&, FakeGpu& g) { g.zero_rpm_supported = false; },
         kPowerWrites,
         {kFanWrites[0]}},
        {"no fan curve: neither curve nor Zero-RPM",
         [](Werte& w, FakeGpu&) { w.luefter.clear(); },
         kPowerWrites,
         {}},
    };
    for (const Case& c : cases) {
        reset_fake();
        Werte werte = profile_werte();
        c.change(werte, fake_gpu());
        ASSERT_TRUE(write_werte(adlx(), gpu(), werte)) << c.what;
        EXPECT_EQ(fake_.writes, joined({kGraphicsWrites, kVramWrites, c.power, c.fan})) << c.what;
    }
    // A refused Zero-RPM switch does not fail the write.
    reset_fake({{"SetZeroRPMState", 3}});
    EXPECT_TRUE(write_werte(adlx(), gpu(), profile_werte()));
}

TEST_F(AdlxTuningTest, ReadIgnoresFailingGettersButNotMissingInterfaces) {
    struct Case {
        std::map<std::string, adlx::ResultCode> failures;
        std::function<void(FakeGpu&)> card;
        std::function<void(Werte&)> expected;  // applied to the card's values
    };
    const Case cases[] = {
        {{{"GetGPUVoltage", 3}}, {}, [](Werte& w) { w.spannung = 0; }},
        {{{"GetTDCLimit", 3}}, {}, [](Werte& w) { w.tdc.reset(); }},
        {{}, [](FakeGpu& g) { g.tdc_supported = false; }, [](Werte& w) { w.tdc.reset(); }},
        {{{"IsSupportedTDCLimit", 3}}, {}, [](Werte& w) { w.tdc.reset(); }},
        {{{"GetFanTuningStates", 3}}, {}, [](Werte& w) { w.luefter.clear(); }},
        {{{"At_ManualFanTuningStateList", 3}}, {}, [](Werte& w) { w.luefter.clear(); }},
        {{{"GetZeroRPMState", 3}}, {}, [](Werte& w) { w.zero_rpm.reset(); }},
        {{},
         [](FakeGpu& g) { g.zero_rpm_supported = false; },
         [](Werte& w) { w.zero_rpm.reset(); }},
    };
    for (const Case& c : cases) {
        reset_fake(c.failures);
        fake_gpu().values = profile_werte();
        if (c.card)
            c.card(fake_gpu());
        Werte expected = fake_gpu().values;
        c.expected(expected);
        const auto read = read_werte(adlx(), gpu());
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(werte_text(*read), werte_text(expected));
    }
    for (const auto& [failure, error] : std::map<std::string, std::string>{
             {"GetManualGFXTuning", "IADLXManualGraphicsTuning2 nicht verfügbar (ADLX 12)"},
             {"GetManualFanTuning", "IADLXManualFanTuning nicht verfügbar (ADLX 12)"},
             {"QueryInterface IADLXManualVRAMTuning2",
              "IADLXManualVRAMTuning2: Dienst liefert nichts (ADLX 12)"}}) {
        reset_fake({{failure, adlx::kNotSupported}});
        const auto read = read_werte(adlx(), gpu());
        ASSERT_FALSE(read) << failure;
        EXPECT_EQ(read.error(), error);
    }
}

TEST_F(AdlxTuningTest, ApplyAnswersWhetherTheCardIsCustomised) {
    const auto applied = apply_profile_through_adlx(adlx(), card(), full_export(), "leise.xml");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(*applied, "leise.xml geladen über ADLX (Benutzerdefiniert: ja)");

    reset_fake({{"IsAtFactory", adlx::kFail}});
    const auto unknown = apply_profile_through_adlx(adlx(), card(), full_export(), "leise.xml");
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_EQ(*unknown, "leise.xml geladen über ADLX (Benutzerdefiniert: nein)");
}

TEST_F(AdlxTuningTest, ApplyIgnoresWhatTheProfileLeavesOut) {
    // The card reports a TDC and a Zero-RPM state the profile does not set.
    AdrenalinProfile without = full_export();
    without.features[3].states.pop_back();  // TDC
    without.features[5].enabled = "false";  // Zero-RPM
    fake_gpu().values.tdc = 33;
    const auto applied = apply_profile_through_adlx(adlx(), card(), without, "p.xml");
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(fake_.writes,
              joined({kGraphicsWrites, kVramWrites, {"SetPowerLimit 15"}, {kFanWrites[0]}}));
}

TEST_F(AdlxTuningTest, ApplyRefusals) {
    struct Case {
        const char* what;
        std::function<void(GpuCard&, AdrenalinProfile&, FakeGpu&)> change;
        std::string error;
        bool writes;
    };
    const Case cases[] = {
        {"another model", [](GpuCard& c, auto&, auto&) { c.dev = "73BF"; },
         "p.xml: Profil gehört zu einer anderen Karte", false},
        {"slot unknown to ADLX", [](GpuCard& c, auto&, auto&) { c.slot = "4&AAA&0&0008"; },
         "Karte in ADLX nicht gefunden.", false},
        {"value missing", [](auto&, AdrenalinProfile& p, auto&) { p.features[3].states.clear(); },
         "Profil: Wert 3/0 fehlt", false},
        {"write fails", [](auto&, auto&, FakeGpu& g) { g.values.luefter.resize(4); },
         "Lüfterkurve hat 4 Punkte, Profil 5", true},
        {"driver rounds the maximum clock",
         [](auto&, auto&, FakeGpu& g) { g.takt_max_rounding_mhz = -2; },
         "p.xml: nach dem Setzen weichen Werte ab (soll takt_min=500 takt_max=2600 "
         "spannung=1100 vram_max=1250 leistung=15 tdc=10 "
         "luefter=[30°C/20% 50°C/35% 70°C/55% 85°C/75% 95°C/100%] zero_rpm=an, "
         "ist takt_min=500 takt_max=2598 spannung=1100 vram_max=1250 leistung=15 tdc=10 "
         "luefter=[30°C/20% 50°C/35% 70°C/55% 85°C/75% 95°C/100%] zero_rpm=an)",
         true},
    };
    for (const Case& c : cases) {
        reset_fake();
        GpuCard target = card();
        AdrenalinProfile source = full_export();
        c.change(target, source, fake_gpu());
        const auto applied = apply_profile_through_adlx(adlx(), target, source, "p.xml");
        ASSERT_FALSE(applied) << c.what;
        EXPECT_EQ(applied.error(), c.error) << c.what;
        EXPECT_EQ(!fake_.writes.empty(), c.writes) << c.what;
    }
}

TEST_F(AdlxTuningTest, FactoryStateThroughTheCache) {
    EXPECT_EQ(factory_state(card()), FactoryState::Unknown);  // ADLX unavailable
    set_adlx_opener([this] { return fake_.connect(); });
    EXPECT_EQ(factory_state(card()), FactoryState::AtFactory);
    fake_gpu().at_factory = false;
    EXPECT_EQ(factory_state(card()), FactoryState::Changed);
    fake_.failures["IsAtFactory"] = adlx::kFail;
    EXPECT_EQ(factory_state(card()), FactoryState::Unknown);
    fake_.failures.clear();
    GpuCard elsewhere = card();
    elsewhere.slot = "4&AAA&0&0008";
    EXPECT_EQ(factory_state(elsewhere), FactoryState::Unknown);
}

TEST_F(AdlxTuningTest, DiagnosticsReport) {
    fake_gpu().values = profile_werte();
    fake_.failures["IsSupportedPresetTuning"] = adlx::kFail;
    const std::string first_gpu =
        "ADLX-GPU 1: AMD Radeon RX 7900 XTX · PNP "
        "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&1A2B3C4D&0&00000019 · SUBSYS 0E3A1DA2 "
        "· UniqueId 1\n"
        "   Werkseinstellung: ja · Auto ja · Preset ? · Takt ja · VRAM ja · Lüfter ja · "
        "Leistung ja\n";
    EXPECT_EQ(adlx_gpus_report(adlx()), first_gpu + "   " + werte_text(profile_werte()) + "\n");

    fake_.failures = {{"IsAtFactory", adlx::kFail}, {"GetManualPowerTuning", adlx::kNotSupported}};
    EXPECT_THAT(adlx_gpus_report(adlx()),
                ::testing::EndsWith("   Werkseinstellung: ? · Auto ja · Preset ja · Takt ja · "
                                    "VRAM ja · Lüfter ja · Leistung ja\n"
                                    "   IADLXManualPowerTuning nicht verfügbar (ADLX 12)\n"));
}

// The profile comes from the profile folder, as the apply engine stores it.
class AdlxProfileFolderTest : public AdlxTuningTest {
  protected:
    void SetUp() override {
        AdlxTuningTest::SetUp();
        ASSERT_TRUE(create_folders(app_paths::profile_folder()));
    }
    testing::TestFolder root_;
    testing::ScopedEnvironment env_{"TAKTWERK_INSTALL_WURZEL", root_.path()};
};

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
    const std::vector<GpuCard> cards = {other, card(), card()};
    SettingsStore store;
    store.set(card_key(card()), "leise.xml");
    store.set(card_key(other), "fehlt.xml");
    std::string missing_error = read_profile(profile_path("fehlt.xml")).error();

    // The first card's profile is missing; the two others share a key.
    EXPECT_EQ(adlx_apply_report(adlx(), cards, store),
              "GPU 1 · Bus 5 · PCIe ?: FEHLER " + missing_error + "\n" +
                  "GPU 2 · Bus 3 · PCIe ?: leise.xml geladen über ADLX (Benutzerdefiniert: ja)\n" +
                  "GPU 3 · Bus 3 · PCIe ?: leise.xml geladen über ADLX (Benutzerdefiniert: ja)\n");
    EXPECT_EQ(adlx_apply_report(adlx(), {card()}, SettingsStore{}), "");
}

}  // namespace
}  // namespace tw
