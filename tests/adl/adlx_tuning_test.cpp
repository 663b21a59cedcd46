/*
 * Drives write_werte, read_werte, factory_state and adlx_gpus_report against the fixture's fake
 * driver, which logs setter calls as text and fails those named in its failures map. The tests
 * compare that log and the exact German error text, so call order and wording are both part of the
 * contract. Most tests walk a table of cases and reset the fake before each one, because SetUp
 * runs once per test, not once per case. TearDown then counts live references, so the early
 * returns forced here must release what they acquired too.
 */
#include "adl/adlx_tuning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "adl/adlx_reports.h"
#include "adl/adlx_tuning_fixture.h"

namespace tw {
namespace {

using testing::AdlxTuningTest;
using testing::card;
using testing::FakeGpu;
using testing::joined;
using testing::kFanWrites;
using testing::kGraphicsWrites;
using testing::kPowerWrites;
using testing::kVramWrites;
using testing::profile_werte;
using testing::Writes;

TEST_F(AdlxTuningTest, WritesEverythingInOrderAndReadsItBack) {
    ASSERT_TRUE(write_werte(adlx(), gpu(), profile_werte()));
    // The order is graphics, VRAM, power, fan. The failure tests below rely on it: a step that
    // fails leaves exactly the groups before it in the log.
    EXPECT_EQ(fake_.writes, joined({kGraphicsWrites, kVramWrites, kPowerWrites, kFanWrites}));
    const auto read = read_werte(adlx(), gpu());
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(werte_match(profile_werte(), *read)) << werte_text(*read);
}

// The three graphics values are checked together before the first setter, so one message lists the
// bad ones joined by "; " and the log stays empty. Each value is held against the card's range
// only: a minimum of 3100 is reported as outside 500–3000, not as being above the maximum of 2600.
TEST_F(AdlxTuningTest, OutOfRangeValuesAreAllNotedAndNothingIsWritten) {
    struct Case {
        std::function<void(Werte&)> change;
        const char* error;
        Writes writes;
    };
    // In the last case 1501 exceeds the VRAM limit of 1500, but the clocks and voltage have
    // already been sent and are not rolled back, hence kGraphicsWrites in the log.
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
        {[](Werte& w) { w.vram_max = 1501; }, "VRAM-Takt 1501 außerhalb 1000–1500", kGraphicsWrites},
    };
    for (const Case& c : cases) {
        reset_fake();
        Werte werte = profile_werte();
        c.change(werte);
        const Status written = write_werte(adlx(), gpu(), werte);
        // ASSERT rather than EXPECT, since error() on the next line only makes sense for a failed
        // Status.
        ASSERT_FALSE(written) << c.error;
        EXPECT_EQ(written.error(), c.error);
        EXPECT_EQ(fake_.writes, c.writes) << c.error;
    }
    // The edges of a range are inside it.
    reset_fake();
    Werte edges = profile_werte();
    // 500 and 3000 are the two ends of the GPU clock range, 1200 is the upper end for the voltage
    // and 1000 the lower end for VRAM.
    edges.takt_min = 500;
    edges.takt_max = 3000;
    edges.spannung = 1200;
    edges.vram_max = 1000;
    EXPECT_TRUE(write_werte(adlx(), gpu(), edges));
}

TEST_F(AdlxTuningTest, AFailingStepEndsTheWriteAfterTheStepsBeforeIt) {
    struct Case {
        std::map<std::string, adlx::ResultCode> failures;
        // May be empty; it changes the card for cases that a failing call cannot express.
        std::function<void(FakeGpu&)> card;
        const char* error;
        Writes writes;
    };
    // A setter that fails is still logged, so the refused call is the last entry: with
    // SetGPUMinFrequency failing, the log holds the maximum and the minimum, but no voltage. A
    // failing getter or range query adds nothing. Fan errors name the point concerned:
    // SetTemperature fails at once on point 0, while -1 means the finished curve was refused as a
    // whole.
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
        {{{"GetManualVRAMTuning", 12}}, {}, "IADLXManualVRAMTuning2 nicht verfügbar (ADLX 12)", kGraphicsWrites},
        {{{"SetMaxVRAMFrequency", 3}}, {}, "VRAM-Takt setzen: ADLX-Fehler 3", joined({kGraphicsWrites, kVramWrites})},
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
    // Makes the validity check report point 2 in the IsValidFanTuningStates case. Setting it once
    // is enough, because reset_fake does not touch this field.
    fake_.invalid_fan_point = 2;
    for (const Case& c : cases) {
        reset_fake(c.failures);
        // Must follow reset_fake, which replaces the whole FakeGpu and would undo the change.
        // Calling an empty std::function throws, hence the test.
        if (c.card) c.card(fake_gpu());
        const Status written = write_werte(adlx(), gpu(), profile_werte());
        ASSERT_FALSE(written) << c.error;
        EXPECT_EQ(written.error(), c.error);
        EXPECT_EQ(fake_.writes, c.writes) << c.error;
    }
}

// A value missing from the set and a feature missing on the card both skip the call without an
// error. Zero-RPM also hangs on the fan curve: with an empty curve it is not sent, although the
// set still asks for it.
TEST_F(AdlxTuningTest, OptionalWritesFollowTheSetAndTheCard) {
    struct Case {
        const char* what;
        std::function<void(Werte&, FakeGpu&)> change;
        Writes power;
        Writes fan;
    };
    const Case cases[] = {
        {"no TDC in the set", [](Werte& w, FakeGpu&) { w.tdc.reset(); }, {"SetPowerLimit 15"}, kFanWrites},
        {"card without TDC", [](Werte&, FakeGpu& g) { g.tdc_supported = false; }, {"SetPowerLimit 15"}, kFanWrites},
        {"Zero-RPM off",
         [](Werte& w, FakeGpu&) { w.zero_rpm = false; },
         kPowerWrites,
         {kFanWrites[0], "SetZeroRPMState 0"}},
        {"Zero-RPM left unchanged", [](Werte& w, FakeGpu&) { w.zero_rpm.reset(); }, kPowerWrites, {kFanWrites[0]}},
        {"card without Zero-RPM",
         [](Werte&, FakeGpu& g) { g.zero_rpm_supported = false; },
         kPowerWrites,
         {kFanWrites[0]}},
        {"no fan curve: neither curve nor Zero-RPM", [](Werte& w, FakeGpu&) { w.luefter.clear(); }, kPowerWrites, {}},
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
    // Still a success, unlike a refused fan curve, which ends the write with an error.
    EXPECT_TRUE(write_werte(adlx(), gpu(), profile_werte()));
}

// A value whose getter fails is left at its empty state: 0 for the plain voltage number, no value
// for the optionals, an empty list for the curve. An interface that cannot be obtained fails the
// whole read instead.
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
        {{}, [](FakeGpu& g) { g.zero_rpm_supported = false; }, [](Werte& w) { w.zero_rpm.reset(); }},
    };
    for (const Case& c : cases) {
        reset_fake(c.failures);
        fake_gpu().values = profile_werte();
        if (c.card) c.card(fake_gpu());
        // Copied from the card so that each case states only the one value that gets lost.
        Werte expected = fake_gpu().values;
        c.expected(expected);
        const auto read = read_werte(adlx(), gpu());
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(werte_text(*read), werte_text(expected));
    }
    // The message tells two failures apart: "nicht verfügbar" when the getter for the interface
    // fails, "Dienst liefert nichts" when QueryInterface does. The map iterates in key order,
    // which is harmless because each round resets the fake.
    for (const auto& [failure, error] : std::map<std::string, std::string>{
             {"GetManualGFXTuning", "IADLXManualGraphicsTuning2 nicht verfügbar (ADLX 12)"},
             {"GetManualFanTuning", "IADLXManualFanTuning nicht verfügbar (ADLX 12)"},
             {"QueryInterface IADLXManualVRAMTuning2", "IADLXManualVRAMTuning2: Dienst liefert nichts (ADLX 12)"}}) {
        reset_fake({{failure, adlx::kNotSupported}});
        const auto read = read_werte(adlx(), gpu());
        ASSERT_FALSE(read) << failure;
        EXPECT_EQ(read.error(), error);
    }
}

TEST_F(AdlxTuningTest, FactoryStateThroughTheCache) {
    EXPECT_EQ(factory_state(card()), FactoryState::Unknown);  // ADLX unavailable
    // The lambda captures this, so it must not outlive the test; TearDown removes it before the
    // leak count.
    set_adlx_opener([this] { return fake_.connect(); });
    EXPECT_EQ(factory_state(card()), FactoryState::AtFactory);
    fake_gpu().at_factory = false;
    // No reopening in between: the state is asked from the driver again on each call, not
    // remembered from the first answer.
    EXPECT_EQ(factory_state(card()), FactoryState::Changed);
    fake_.failures["IsAtFactory"] = adlx::kFail;
    EXPECT_EQ(factory_state(card()), FactoryState::Unknown);
    // Without this the next Unknown would come from the failing call and prove nothing about the
    // slot.
    fake_.failures.clear();
    GpuCard elsewhere = card();
    // Device and subsystem still match, so the slot alone keeps this card from being taken for the
    // fake GPU.
    elsewhere.slot = "4&AAA&0&0008";
    EXPECT_EQ(factory_state(elsewhere), FactoryState::Unknown);
}

// A support query that fails prints "?" instead of "ja", and the report carries on.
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

    // Assigning replaces the whole map, so the preset failure is gone and "Preset ja" returns.
    // "Leistung ja" stays even though the power interface cannot be obtained, because support is
    // asked separately; the read error takes the place of the line of values.
    fake_.failures = {{"IsAtFactory", adlx::kFail}, {"GetManualPowerTuning", adlx::kNotSupported}};
    EXPECT_THAT(adlx_gpus_report(adlx()),
                ::testing::EndsWith("   Werkseinstellung: ? · Auto ja · Preset ja · Takt ja · "
                                    "VRAM ja · Lüfter ja · Leistung ja\n"
                                    "   IADLXManualPowerTuning nicht verfügbar (ADLX 12)\n"));
}

}  // namespace
}  // namespace tw
