// The ADLX face of the simulated AMD driver, in-process: the product's own
// ADLX binding and raw vtable calls against it, over the card state that the
// ADL face reads and writes too.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "adl/adlx_library.h"
#include "adl/adlx_ref.h"
#include "adl/adlx_tuning.h"
#include "adl/gpu_cards.h"
#include "adl/tuning.h"
#include "adl_sim/adl_sim.h"
#include "support/sim_driver.h"

namespace tw {
namespace {

using adl_sim::RecordedWrite;
using adl_sim::WriteSource;
using nlohmann::json;
using testing::SimulatedDriver;

// Five cards: two RX 7900 XTX (the first rounds its maximum clock to 5 MHz),
// an RX 6900 XT, an RX 580 without Overdrive 8 and an NVIDIA card.
json five_cards() {
    // Loads the scenario afresh on each call, so a test can edit its copy without changing what
    // another test or the static start values below see.
    return testing::load_test_json("e2e/daten/karten.json");
}

// A missing library yields no lookup and is passed on as a null pointer, so the product's own
// message for that case gets tested instead of a crash here. The lookup is a local, so its address
// is valid just for the duration of the connect call.
Result<AdlxLibrary> open_adlx(const std::string& path) {
    const auto lookup = adl_sim::load_adlx_library(path);
    return connect_adlx(lookup ? &*lookup : nullptr, {});
}

// Uses EXPECT because a gtest ASSERT cannot leave a function that returns a value. A failed
// listing is recorded and becomes an empty vector, which callers then notice through a size check
// or through card_on_bus throwing.
std::vector<GpuCard> adl_cards(const AdlLibrary& adl) {
    const auto cards = list_cards(adl, {});
    EXPECT_TRUE(cards) << (cards ? "" : cards.error());
    return cards ? *cards : std::vector<GpuCard>{};
}

// The result refers into the vector passed in. Callers that pass the temporary from adl_cards must
// copy the card within the same statement, as the tests do with a plain GpuCard; a stored
// reference would dangle.
const GpuCard& card_on_bus(const std::vector<GpuCard>& cards, int bus) {
    for (const GpuCard& card : cards) {
        if (card.bus == bus) return card;
    }
    // There is no card to return a reference to, so this throws; gtest reports an escaped
    // exception as a failure of the running test.
    throw std::runtime_error("no card on bus " + std::to_string(bus));
}

// Builds the record expected for one ADLX setter call. The entries pair an index in the card's
// value list with the requested value, before any rounding, and a refused call is described the
// same way with its error code as the result.
RecordedWrite adlx_write(const char* method, std::vector<adl_sim::WrittenEntry> entries, int result = adlx::kOk,
                         int adapter_index = 0) {
    return {adapter_index, result, std::move(entries), WriteSource::Adlx, method};
}

// The first card's values, which are also its factory defaults.
const std::vector<int> kStartValues = five_cards()["cards"][0]["od8_current"].get<std::vector<int>>();

// A full value set inside the first card's limits; 2603 MHz is rounded.
const Werte kWritten{.takt_min = 600,
                     .takt_max = 2603,
                     .spannung = 1100,
                     .vram_max = 2000,
                     .leistung = 10,
                     .tdc = 5,
                     .luefter = {{35, 25}, {45, 35}, {55, 45}, {65, 55}, {90, 100}},
                     .zero_rpm = false};

// What writing kWritten sends, in the binding's order, to the card's first adapter.
const std::vector<RecordedWrite> kWrittenRecords = {
    adlx_write("SetGPUMaxFrequency", {{0, 2603}}),
    adlx_write("SetGPUMinFrequency", {{1, 600}}),
    adlx_write("SetGPUVoltage", {{37, 1100}}),
    adlx_write("SetGPUMaxFrequency", {{0, 2603}}),
    adlx_write("SetMaxVRAMFrequency", {{8, 2000}}),
    adlx_write("SetPowerLimit", {{9, 10}}),
    adlx_write("SetTDCLimit", {{47, 5}}),
    adlx_write("SetFanTuningStates",
               {{19, 35}, {20, 25}, {21, 45}, {22, 35}, {23, 55}, {24, 45}, {25, 65}, {26, 55}, {27, 90}, {28, 100}}),
    adlx_write("SetZeroRPMState", {{15, 0}}),
};

// Checks the order and identity of the listed GPUs first, then the pairing with ADL's cards, which
// has to hold for two cards of the same model.
TEST(AdlxSim, ProductBindingListsTheAmdCardsAndPairsThemWithAdl) {
    SimulatedDriver driver(five_cards());
    const auto adlx = open_adlx(driver.path());
    ASSERT_TRUE(adlx) << adlx.error();
    const json scenario = five_cards();
    ASSERT_EQ(adlx->gpus.size(), 4u);  // the NVIDIA card is not ADLX's
    for (std::size_t i = 0; i < adlx->gpus.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(adlx->gpus[i].name, scenario["cards"][i]["name"].get<std::string>());
        EXPECT_EQ(adlx->gpus[i].pnp, scenario["cards"][i]["pnp"].get<std::string>());
        // The expected ids count from 1 in list order, so the GPU at position 0 has id 1 and the
        // one at position 3 has id 4.
        EXPECT_EQ(adlx->gpus[i].unique_id, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(adlx->gpus[2].subsys, "0E3A1458");

    // Both 7900 XTX share device and subsystem: only the PCI slot tells them apart.
    const auto adl = driver.connect();
    ASSERT_TRUE(adl) << adl.error();
    const std::vector<GpuCard> cards = adl_cards(*adl);
    ASSERT_EQ(cards.size(), 4u);
    for (const GpuCard& card : cards) {
        // The scenario entry is looked up by bus number, not by position, so the check does not
        // depend on ADL and ADLX listing the cards in the same order.
        const AdlxGpu* gpu = find_adlx_gpu(*adlx, card);
        ASSERT_NE(gpu, nullptr) << card.bus;
        for (const auto& entry : scenario["cards"]) {
            if (entry["bus"] == card.bus) {
                EXPECT_EQ(gpu->pnp, entry["pnp"].get<std::string>());
            }
        }
    }
}

TEST(AdlxSim, ProductWritesLandInTheValuesAdlReadsAndEndFactoryState) {
    SimulatedDriver driver(five_cards());
    // The live-object count takes no driver path, so it is compared with a baseline taken before
    // ADLX is opened. The block below ends the binding's lifetime before the final comparison;
    // with the binding still open its references would count as leaks.
    const int objects_before = adl_sim::adlx_live_objects();
    {
        const auto adlx = open_adlx(driver.path());
        ASSERT_TRUE(adlx) << adlx.error();
        const AdlxGpu& gpu = adlx->gpus.at(0);

        const auto start = read_werte(*adlx, gpu);
        ASSERT_TRUE(start) << start.error();
        const Werte factory{.takt_min = 500,
                            .takt_max = 2500,
                            .spannung = 1150,
                            .vram_max = 2500,
                            .leistung = 0,
                            .tdc = 0,
                            .luefter = {{40, 20}, {50, 35}, {60, 50}, {70, 65}, {80, 80}},
                            .zero_rpm = true};
        // Both sides are compared as text, so a mismatch shows the values in readable form.
        EXPECT_EQ(werte_text(*start), werte_text(factory));
        EXPECT_EQ(factory_state(*adlx, gpu), FactoryState::AtFactory);

        ASSERT_TRUE(write_werte(*adlx, gpu, kWritten));
        // The record keeps the requested 2603 MHz, not the stored clock. The maximum clock appears
        // twice, before the minimum and again after the voltage, so a change to the binding's
        // write order or to that repetition fails here.
        EXPECT_EQ(adl_sim::recorded_writes(driver.path()).value(), kWrittenRecords);
        std::vector<int> expected = kStartValues;
        // Positions in the card's value list: 0 and 1 are maximum and minimum clock, 8 memory
        // clock, 9 power limit, 15 Zero RPM, 37 voltage, 47 TDC. From 19 to 28 the five fan points
        // alternate temperature and speed. The clock is 2605 because 2603 / 5 = 520.6 rounds to
        // 521, and 521 * 5 = 2605.
        for (const auto& [index, value] : std::vector<std::pair<int, int>>{{0, 2605},
                                                                           {1, 600},
                                                                           {8, 2000},
                                                                           {9, 10},
                                                                           {15, 0},
                                                                           {19, 35},
                                                                           {20, 25},
                                                                           {21, 45},
                                                                           {22, 35},
                                                                           {23, 55},
                                                                           {24, 45},
                                                                           {25, 65},
                                                                           {26, 55},
                                                                           {27, 90},
                                                                           {28, 100},
                                                                           {37, 1100},
                                                                           {47, 5}}) {
            expected[static_cast<std::size_t>(index)] = value;
        }
        EXPECT_EQ(adl_sim::current_values(driver.path(), 0).value(), expected);
        // The second 7900 XTX starts with the same values, so comparing with the start values
        // proves that the write stayed on one card.
        EXPECT_EQ(adl_sim::current_values(driver.path(), 1).value(), kStartValues);

        // ADL reads what ADLX wrote, rounding included, and ADLX reads it back rounded.
        const auto adl = driver.connect();
        ASSERT_TRUE(adl) << adl.error();
        const GpuCard card = card_on_bus(adl_cards(*adl), 3);
        const auto through_adl = read_tuning(*adl, card);
        ASSERT_TRUE(through_adl) << through_adl.error();
        // Compares the whole list, so a write that disturbed an index outside the ones set above
        // would show up too.
        EXPECT_EQ(through_adl->values.values, expected);
        const auto read_back = read_werte(*adlx, gpu);
        ASSERT_TRUE(read_back) << read_back.error();
        Werte rounded = kWritten;
        rounded.takt_max = 2605;
        EXPECT_EQ(werte_text(*read_back), werte_text(rounded));
        EXPECT_EQ(factory_state(*adlx, gpu), FactoryState::Changed);
        // The factory flag is kept per card: the write to the first card must leave its twin
        // reported as untouched.
        EXPECT_EQ(factory_state(*adlx, adlx->gpus.at(1)), FactoryState::AtFactory);

        // A driver restart, then an ADL write, then ADLX's own reset.
        ASSERT_TRUE(adl_sim::reset_to_factory(driver.path(), 0));
        // The binding opened before the reset is still in use here, so this also shows that it
        // reads the current card state and does not answer from values it saw earlier.
        EXPECT_EQ(factory_state(*adlx, gpu), FactoryState::AtFactory);
        EXPECT_EQ(werte_text(read_werte(*adlx, gpu).value()), werte_text(factory));
        // Sets the power limit to 5 through ADL. ADLX must then report the card as changed
        // although no ADLX setter ran since the reset, because both faces share one card state.
        ASSERT_TRUE(write_tuning(*adl, card, {{9, 5}}));
        EXPECT_EQ(factory_state(*adlx, gpu), FactoryState::Changed);
        // A borrowed pointer: get() adds no reference, so it must not be released here and is good
        // as long as the binding holds the services. Vtable calls take the object itself as first
        // argument.
        adlx::GpuTuningServices* services = adlx->tuning.get();
        ASSERT_EQ(services->vtbl->ResetToFactory(services, gpu.gpu.get()), adlx::kOk);
        EXPECT_EQ(factory_state(*adlx, gpu), FactoryState::AtFactory);
        EXPECT_EQ(adl_sim::current_values(driver.path(), 0).value(), kStartValues);
        // A reset is recorded as one write without entries, even though it puts the whole value
        // list back.
        EXPECT_EQ(adl_sim::recorded_writes(driver.path()).value().back(), adlx_write("ResetToFactory", {}));
    }
    EXPECT_EQ(adl_sim::adlx_live_objects(), objects_before) << "references left behind";
}

TEST(AdlxSim, RecordedWritesNameTheirFaceAndAdlOnesKeepTheirFormat) {
    SimulatedDriver driver(five_cards());
    const auto adl = driver.connect();
    ASSERT_TRUE(adl) << adl.error();
    const GpuCard card = card_on_bus(adl_cards(*adl), 10);  // the 6900 XT, adapter index 4
    // This ADL write comes first on purpose: it becomes record 0, and the ADLX records follow it
    // in the same list.
    ASSERT_TRUE(write_tuning(*adl, card, {{8, 2100}}));
    const auto adlx = open_adlx(driver.path());
    ASSERT_TRUE(adlx) << adlx.error();
    const AdlxGpu* gpu = find_adlx_gpu(*adlx, card);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(read_werte(*adlx, *gpu).value().vram_max, 2100);

    // Reading the full set and changing one field keeps the other values as they are, but
    // write_werte still sends a setter call for the rest, which is why the power limit is not the
    // next record.
    Werte werte = read_werte(*adlx, *gpu).value();
    werte.leistung = -5;
    ASSERT_TRUE(write_werte(*adlx, *gpu, werte));
    const auto through_adl = read_tuning(*adl, card);
    ASSERT_TRUE(through_adl);
    EXPECT_EQ(through_adl->values.at(9), -5);

    const json writes = adl_sim::read_scenario(driver.path()).value()["writes"];
    // Record 0 is the ADL write. The ADLX calls follow as 1 maximum clock, 2 minimum clock, 3
    // voltage, 4 maximum clock again, 5 memory clock and 6 power limit, so seven records are the
    // least needed to look at index 6.
    ASSERT_GE(writes.size(), 7u);
    // JSON equality is exact, so an extra \"source\" or \"method\" key in an ADL record would fail
    // here. The ADLX record below must carry both.
    EXPECT_EQ(writes[0], json::parse(R"({"adapter_index": 4, "result": 0,
                                         "entries": [{"index": 8, "value": 2100}]})"));
    EXPECT_EQ(writes[6], json::parse(R"({"adapter_index": 4, "result": 0, "source": "adlx",
                                         "method": "SetPowerLimit",
                                         "entries": [{"index": 9, "value": -5}]})"));
}

TEST(AdlxSim, LibrarySwitchesGiveTheProductsTexts) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string error;
    };
    // Each edit switches off or fails one step of connecting, in the order the product takes them.
    // The injected code must reappear in the message: a refused ADLXInitialize with 8 gives
    // \"Fehler 8\".
    const Case cases[] = {
        {"no library", [](json& s) { s["adlx"]["library_missing"] = true; },
         "ADLX nicht gefunden (amdadlx64.dll fehlt)"},
        {"no ADLXInitialize", [](json& s) { s["adlx"]["missing_functions"] = {"ADLXInitialize"}; },
         "ADLX-Funktionen fehlen"},
        {"start refused", [](json& s) { s["adlx"]["fail"] = {{"ADLXInitialize", 8}}; },
         "ADLX startet nicht (Fehler 8)"},
        {"version refused", [](json& s) { s["adlx"]["fail"] = {{"ADLXQueryFullVersion", 5}}; },
         "ADLX startet nicht (Fehler 5)"},
        {"no tuning services", [](json& s) { s["adlx"]["fail"] = {{"GetGPUTuningServices", 12}}; },
         "ADLX-Tuning-Dienst fehlt (Fehler 12)"},
        {"no GPU list", [](json& s) { s["adlx"]["fail"] = {{"GetGPUs", 3}}; }, "ADLX-Kartenliste fehlt (Fehler 3)"},
    };
    for (const Case& c : cases) {
        // A new driver for each case keeps the edits from piling up; an earlier failure would
        // otherwise stop the connection before the step under test is reached.
        SimulatedDriver driver(five_cards());
        driver.change(c.edit);
        const auto adlx = open_adlx(driver.path());
        ASSERT_FALSE(adlx) << c.name;
        EXPECT_EQ(adlx.error(), c.error) << c.name;
        EXPECT_TRUE(driver.connect()) << c.name << ": ADL is not affected";
    }

    testing::TestFolder folder;
    // A scenario path without a file still yields a library, but one that fails to start. The
    // expected text is therefore the start error with code 3 and not the one for a missing
    // library.
    const auto unreadable = open_adlx(folder.file("fehlt.json"));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), "ADLX startet nicht (Fehler 3)");

    // "Already initialised" counts as success; a missing extra export is no loss.
    SimulatedDriver driver(five_cards());
    // Three conditions at once, none of which may stop the connection: the start answers 2, an
    // export the product does not need is absent, and there are no cards. The result is a success
    // with an empty GPU list.
    driver.change([](json& s) {
        s["adlx"]["fail"] = {{"ADLXInitialize", 2}};
        s["adlx"]["missing_functions"] = {"ADLXQueryVersion"};
        s["no_adapters"] = true;
    });
    const auto adlx = open_adlx(driver.path());
    ASSERT_TRUE(adlx) << adlx.error();
    EXPECT_TRUE(adlx->gpus.empty());
}

using SupportQuestion = decltype(&adlx::GpuTuningServicesVtbl::IsSupportedManualGFXTuning);

// Asks the four support questions through pointers to vtable members, so one loop covers them. The
// answers come back in the order graphics, memory, fan, power, which the callers' expected vectors
// rely on.
std::vector<bool> support_answers(const AdlxLibrary& adlx, const AdlxGpu& gpu) {
    using Vtbl = adlx::GpuTuningServicesVtbl;
    std::vector<bool> answers;
    for (SupportQuestion question : {&Vtbl::IsSupportedManualGFXTuning, &Vtbl::IsSupportedManualVRAMTuning,
                                     &Vtbl::IsSupportedManualFanTuning, &Vtbl::IsSupportedManualPowerTuning}) {
        // Starts at a value that is neither 0 nor 1, so an answer the driver failed to write
        // cannot pass for a yes.
        adlx::Bool yes = 7;
        EXPECT_EQ((adlx.tuning->vtbl->*question)(adlx.tuning.get(), gpu.gpu.get(), &yes), adlx::kOk);
        answers.push_back(yes == 1);
    }
    return answers;
}

TEST(AdlxSim, TuningInterfacesCanBeTakenAwayOnePerCard) {
    // Must stay in the same order as the questions in support_answers, because the loop index
    // picks both the interface taken away and the answer expected to be false.
    const char* const interfaces[] = {"IADLXManualGraphicsTuning2", "IADLXManualVRAMTuning2", "IADLXManualFanTuning",
                                      "IADLXManualPowerTuning"};
    for (std::size_t i = 0; i < std::size(interfaces); ++i) {
        SCOPED_TRACE(interfaces[i]);
        SimulatedDriver driver(five_cards());
        driver.change([&](json& s) { s["cards"][0]["adlx"]["unavailable"] = {interfaces[i]}; });
        const auto adlx = open_adlx(driver.path());
        ASSERT_TRUE(adlx) << adlx.error();
        std::vector<bool> expected(4, true);
        expected[i] = false;
        EXPECT_EQ(support_answers(*adlx, adlx->gpus[0]), expected);
        const auto werte = read_werte(*adlx, adlx->gpus[0]);
        // One missing interface makes the whole read fail; no partly filled value set is returned.
        // The message names the interface.
        ASSERT_FALSE(werte);
        EXPECT_EQ(werte.error(), std::string(interfaces[i]) + " nicht verfügbar (ADLX 12)");
        EXPECT_TRUE(read_werte(*adlx, adlx->gpus[1])) << "the other card keeps it";
    }

    // A card without Overdrive 8 offers none of them.
    SimulatedDriver driver(five_cards());
    const auto adlx = open_adlx(driver.path());
    ASSERT_TRUE(adlx) << adlx.error();
    EXPECT_EQ(support_answers(*adlx, adlx->gpus[3]), std::vector<bool>(4, false));
}

TEST(AdlxSim, CardSwitchesShowThroughTheProduct) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* error;                 // of writing kWritten; empty: it works
        std::vector<std::string> methods;  // recorded, in order
        std::function<void(const AdlxLibrary&, const std::string&)> check;
    };
    // The calls write_werte makes before it gets to the fan curve. Cases that stop at the TDC
    // limit or at the curve expect exactly this list.
    const std::vector<std::string> up_to_power = {"SetGPUMaxFrequency", "SetGPUMinFrequency",  "SetGPUVoltage",
                                                  "SetGPUMaxFrequency", "SetMaxVRAMFrequency", "SetPowerLimit",
                                                  "SetTDCLimit"};
    const Case cases[] = {
        {"four fan-curve points",
         [](json& s) {
             // Indexes 27 and 28 are temperature and speed of the fifth fan point (19 + 2 * 4 =
             // 27). With their limits zeroed the card has four points. Writing the five-point
             // profile then fails after the clocks and power limits were sent, so no fan setter is
             // recorded.
             s["cards"][0]["od8_limits"][27] = {0, 0, 0, 0};
             s["cards"][0]["od8_limits"][28] = {0, 0, 0, 0};
         },
         "Lüfterkurve hat 4 Punkte, Profil 5", up_to_power,
         [](const AdlxLibrary& adlx, const std::string&) {
             EXPECT_EQ(read_werte(adlx, adlx.gpus[0]).value().luefter.size(), 4u);
         }},
        {"TDC refused", [](json& s) { s["adlx"]["fail"] = {{"SetTDCLimit", 3}}; },
         "Leistungsgrenze setzen: ADLX-Fehler 0/3", up_to_power,
         [](const AdlxLibrary&, const std::string& path) {
             // The refused call is recorded with the requested 5 and the failure code, while the
             // stored TDC below stays 0. The power limit sent just before stays at 10: a failed
             // write is not rolled back. The message shows both results, 0 for the power limit and
             // 3 for the TDC.
             EXPECT_EQ(adl_sim::recorded_writes(path).value().back(),
                       adlx_write("SetTDCLimit", {{47, 5}}, adlx::kFail));
             const std::vector<int> now = adl_sim::current_values(path).value();
             EXPECT_EQ(now[47], 0);
             EXPECT_EQ(now[9], 10);
         }},
        {"without a TDC limit",
         [](json& s) { s["cards"][0]["od8_limits"][47] = {0, 0, 0, 0}; },
         "",
         {"SetGPUMaxFrequency", "SetGPUMinFrequency", "SetGPUVoltage", "SetGPUMaxFrequency", "SetMaxVRAMFrequency",
          "SetPowerLimit", "SetFanTuningStates", "SetZeroRPMState"},
         [](const AdlxLibrary& adlx, const std::string&) {
             // A card without the limit reads back with no TDC value at all. Writing a set that
             // does contain one still succeeds and merely leaves out SetTDCLimit, as the method
             // list of this case shows.
             EXPECT_FALSE(read_werte(adlx, adlx.gpus[0]).value().tdc.has_value());
         }},
        {"values read back differently",
         [](json& s) { s["cards"][0]["adlx"]["read_offset"] = {{"37", -50}, {"19", 3}}; },
         "",
         {},
         [](const AdlxLibrary& adlx, const std::string& path) {
             // The offsets apply to reading alone: 1150 - 50 gives a voltage of 1100 and 40 + 3
             // gives a first temperature of 43, while the stored voltage remains 1150.
             const Werte read = read_werte(adlx, adlx.gpus[0]).value();
             EXPECT_EQ(read.spannung, 1100);
             EXPECT_EQ(read.luefter[0].temperature_c, 43);
             EXPECT_EQ(adl_sim::current_values(path).value()[37], 1150);
         }},
        {"changed before the start",
         [](json& s) { s["cards"][0]["at_factory"] = false; },
         "",
         {},
         [](const AdlxLibrary& adlx, const std::string&) {
             // The flag comes from the scenario here, not from a write, and the values themselves
             // are still the start values.
             EXPECT_EQ(factory_state(adlx, adlx.gpus[0]), FactoryState::Changed);
             EXPECT_EQ(factory_state(adlx, adlx.gpus[1]), FactoryState::AtFactory);
         }},
        {"ADLX's own PNP string",
         [](json& s) {
             s["cards"][0]["adlx"]["pnp"] = "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&2d6c6e6&0&00000019";
         },
         "",
         {},
         [](const AdlxLibrary& adlx, const std::string&) {
             EXPECT_EQ(adlx.gpus[0].pnp, "PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8\\6&2d6c6e6&0&00000019");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDriver driver(five_cards());
        driver.change(c.edit);
        const auto adlx = open_adlx(driver.path());
        ASSERT_TRUE(adlx) << adlx.error();
        // An empty method list marks a case that only reads, so nothing is written and the error
        // text is not looked at.
        if (!c.methods.empty()) {
            const Status written = write_werte(*adlx, adlx->gpus[0], kWritten);
            // Success is mapped to an empty text, which lets one comparison serve both the working
            // and the failing cases.
            EXPECT_EQ(written ? "" : written.error(), c.error);
            std::vector<std::string> methods;
            const auto writes = adl_sim::recorded_writes(driver.path()).value();
            for (const RecordedWrite& w : writes) methods.push_back(w.method);
            EXPECT_EQ(methods, c.methods);
        }
        // Runs after the write, so the checks of writing cases see the card as the write left it.
        c.check(*adlx, driver.path());
    }
}

// ---- raw calls, for what the product's binding never does ----

struct Exports {
    // The pointers start as null, so start can tell which exports were found before it calls one.
    adlx::QueryFullVersionFn query_full_version = nullptr;
    adlx::QueryVersionFn query_version = nullptr;
    adlx::InitializeFn initialize = nullptr;
    adlx::InitializeFn initialize_incompatible = nullptr;
    adlx::TerminateFn terminate = nullptr;
};

// The function type is deduced from the field passed in, so name and field must belong together;
// the cast would hide a mismatch. A missing export is recorded as a failure and leaves the field
// null.
template <class Fn>
void resolve(const SymbolLookup& lookup, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(lookup(name));
    EXPECT_NE(out, nullptr) << name;
}

// A fresh load, started, with the tuning services and every GPU.
struct Started {
    // The system is a plain pointer without a reference of its own, whereas services and GPUs are
    // held by counted references. Dropping this struct releases those but does not terminate the
    // library; a test that needs that calls terminate itself.
    Exports api;
    std::uint64_t version = 0;
    adlx::System* system = nullptr;
    AdlxRef<adlx::GpuTuningServices> services;
    std::vector<AdlxRef<adlx::Gpu>> gpus;
};

// May return partly filled after a failure, so callers check the system pointer and the number of
// GPUs before using them.
Started start(const std::string& path) {
    Started s;
    const auto lookup = adl_sim::load_adlx_library(path);
    if (!lookup) {
        ADD_FAILURE() << "ADLX reported missing";
        return s;
    }
    resolve(*lookup, "ADLXQueryFullVersion", s.api.query_full_version);
    resolve(*lookup, "ADLXQueryVersion", s.api.query_version);
    resolve(*lookup, "ADLXInitialize", s.api.initialize);
    resolve(*lookup, "ADLXInitializeWithIncompatibleDriver", s.api.initialize_incompatible);
    resolve(*lookup, "ADLXTerminate", s.api.terminate);
    // The other exports are not needed for starting, so their absence is reported by resolve but
    // does not end the start.
    if (!s.api.query_full_version || !s.api.initialize) return s;
    EXPECT_EQ(s.api.query_full_version(&s.version), adlx::kOk);
    EXPECT_EQ(s.api.initialize(s.version, &s.system), adlx::kOk);
    if (s.system == nullptr) return s;
    EXPECT_EQ(s.system->vtbl->GetGPUTuningServices(s.system, s.services.put()), adlx::kOk);
    AdlxRef<adlx::GpuList> list;
    EXPECT_EQ(s.system->vtbl->GetGPUs(s.system, list.put()), adlx::kOk);
    if (!list) return s;
    // The list is local and released on return, while the GPUs taken from it keep their own
    // references. After a start the live objects are therefore the services and the GPUs, without
    // the list.
    for (std::uint32_t i = 0; i < list->vtbl->Size(list.get()); ++i) {
        AdlxRef<adlx::Gpu> gpu;
        EXPECT_EQ(list->vtbl->At_GPUList(list.get(), i, gpu.put()), adlx::kOk);
        s.gpus.push_back(std::move(gpu));
    }
    return s;
}

using TuningGetter = decltype(&adlx::GpuTuningServicesVtbl::GetManualGFXTuning);

// Fetches a tuning interface in its general form and queries it for the specific one. The
// identifier has to match the template type, because the result comes back untyped. Both are the
// same object with two references; the general one is dropped on return. The result is empty if a
// step failed.
template <class Specific>
AdlxRef<Specific> tuning(const Started& s, std::size_t gpu, TuningGetter getter, const adlx::WideChar* iid) {
    AdlxRef<adlx::Interface> generic;
    EXPECT_EQ((s.services->vtbl->*getter)(s.services.get(), s.gpus.at(gpu).get(), generic.put()), adlx::kOk);
    AdlxRef<Specific> specific;
    if (generic) {
        EXPECT_EQ(generic->vtbl->QueryInterface(generic.get(), iid, specific.put_void()), adlx::kOk);
        EXPECT_EQ(static_cast<void*>(generic.get()), static_cast<void*>(specific.get()));
    }
    return specific;
}

AdlxRef<adlx::ManualGraphicsTuning2> graphics(const Started& s, std::size_t gpu) {
    return tuning<adlx::ManualGraphicsTuning2>(s, gpu, &adlx::GpuTuningServicesVtbl::GetManualGFXTuning,
                                               adlx::kIidManualGraphicsTuning2);
}
AdlxRef<adlx::ManualFanTuning> fan(const Started& s, std::size_t gpu) {
    return tuning<adlx::ManualFanTuning>(s, gpu, &adlx::GpuTuningServicesVtbl::GetManualFanTuning,
                                         adlx::kIidManualFanTuning);
}
AdlxRef<adlx::ManualPowerTuning> power(const Started& s, std::size_t gpu) {
    return tuning<adlx::ManualPowerTuning>(s, gpu, &adlx::GpuTuningServicesVtbl::GetManualPowerTuning,
                                           adlx::kIidManualPowerTuning);
}

// Hands out the card's curve as a list that can be edited freely; the card changes only when the
// list is given to SetFanTuningStates.
AdlxRef<adlx::ManualFanTuningStateList> fan_states(const AdlxRef<adlx::ManualFanTuning>& fan) {
    AdlxRef<adlx::ManualFanTuningStateList> list;
    EXPECT_EQ(fan->vtbl->GetFanTuningStates(fan.get(), list.put()), adlx::kOk);
    return list;
}

TEST(AdlxSim, RefusesFaultyCallsLikeAStrictDriver) {
    SimulatedDriver driver(five_cards());
    // Takes the TDC limit away from the first card so that its TDC calls can be refused as
    // unsupported. The second card serves as the source of a foreign fan curve.
    driver.change([](json& s) { s["cards"][0]["od8_limits"][47] = {0, 0, 0, 0}; });
    const Started s = start(driver.path());
    ASSERT_NE(s.system, nullptr);
    ASSERT_EQ(s.gpus.size(), 4u);
    const auto gfx = graphics(s, 0);
    const auto fan0 = fan(s, 0);
    const auto fan1 = fan(s, 1);
    const auto power0 = power(s, 0);
    ASSERT_TRUE(gfx && fan0 && fan1 && power0);
    const auto list1 = fan_states(fan1);
    ASSERT_TRUE(list1);
    adlx::Gpu* gpu = s.gpus[0].get();
    adlx::GpuTuningServices* services = s.services.get();
    adlx::System* system = s.system;
    adlx::Bool yes = 0;
    std::int32_t error_index = 0;
    // This pointer and no_gpu below start out non-null on purpose. If the failing calls did not
    // clear them, the null checks after the loop would see the old values.
    void* untyped = &yes;
    adlx::Gpu* no_gpu = s.gpus[1].get();

    const struct {
        const char* call;
        std::function<adlx::ResultCode()> run;
        adlx::ResultCode expected;
    } cases[] = {
        {"version into null", [&] { return s.api.query_full_version(nullptr); }, adlx::kInvalidArgs},
        {"start into null", [&] { return s.api.initialize(s.version, nullptr); }, adlx::kInvalidArgs},
        {"GPU list into null", [&] { return system->vtbl->GetGPUs(system, nullptr); }, adlx::kInvalidArgs},
        {"GPU beyond the list",
         [&] {
             // The list holds four GPUs, so index 4 is the first one past its end.
             AdlxRef<adlx::GpuList> list;
             system->vtbl->GetGPUs(system, list.put());
             return list->vtbl->At_GPUList(list.get(), 4, &no_gpu);
         },
         adlx::kInvalidArgs},
        {"interface the GPU lacks", [&] { return gpu->vtbl->QueryInterface(gpu, adlx::kIidManualFanTuning, &untyped); },
         adlx::kUnknownInterface},
        {"interface into null", [&] { return gpu->vtbl->QueryInterface(gpu, adlx::kIidGpu, nullptr); },
         adlx::kInvalidArgs},
        {"factory state without a GPU", [&] { return services->vtbl->IsAtFactory(services, nullptr, &yes); },
         adlx::kInvalidArgs},
        {"factory state of something else",
         [&] { return services->vtbl->IsAtFactory(services, reinterpret_cast<adlx::Gpu*>(gfx.get()), &yes); },
         adlx::kInvalidObject},
        {"range into null", [&] { return gfx->vtbl->GetGPUMaxFrequencyRange(gfx.get(), nullptr); }, adlx::kInvalidArgs},
        {"clock above the maximum", [&] { return gfx->vtbl->SetGPUMaxFrequency(gfx.get(), 3001); }, adlx::kInvalidArgs},
        {"clock below the minimum", [&] { return gfx->vtbl->SetGPUMinFrequency(gfx.get(), 499); }, adlx::kInvalidArgs},
        {"TDC the card lacks", [&] { return power0->vtbl->SetTDCLimit(power0.get(), 5); }, adlx::kNotSupported},
        {"TDC range the card lacks",
         [&] {
             adlx::IntRange range{};
             return power0->vtbl->GetTDCLimitRange(power0.get(), &range);
         },
         adlx::kNotSupported},
        {"Zero-RPM neither on nor off", [&] { return fan0->vtbl->SetZeroRPMState(fan0.get(), 2); }, adlx::kInvalidArgs},
        {"fan states into null", [&] { return fan0->vtbl->GetFanTuningStates(fan0.get(), nullptr); },
         adlx::kInvalidArgs},
        {"fan curve of another card",
         [&] { return fan0->vtbl->IsValidFanTuningStates(fan0.get(), list1.get(), &error_index); }, adlx::kInvalidArgs},
        {"a GPU as fan-curve point",
         [&] { return list1->vtbl->Add_Back(list1.get(), reinterpret_cast<adlx::Interface*>(gpu)); },
         adlx::kInvalidArgs},
        {"target fan speed, which no card has", [&] { return fan0->vtbl->SetTargetFanSpeed(fan0.get(), 1500); },
         adlx::kNotSupported},
    };
    // The calls run in table order, and the records expected further down depend on that order.
    for (const auto& each : cases) EXPECT_EQ(each.run(), each.expected) << each.call;

    EXPECT_EQ(no_gpu, nullptr) << "a failed At leaves no stale pointer";
    EXPECT_EQ(untyped, nullptr) << "a failed QueryInterface leaves no stale pointer";
    // The refused Add_Back must not have lengthened the list.
    EXPECT_EQ(list1->vtbl->Size(list1.get()), 5u);
    EXPECT_EQ(adl_sim::current_values(driver.path()).value(), kStartValues);
    // Refused setters that carried a value leave a record with the requested value and their error
    // code. The failed reads, the curve check and the unsupported target fan speed leave none,
    // hence four records.
    EXPECT_EQ(adl_sim::recorded_writes(driver.path()).value(),
              (std::vector<RecordedWrite>{
                  adlx_write("SetGPUMaxFrequency", {{0, 3001}}, adlx::kInvalidArgs),
                  adlx_write("SetGPUMinFrequency", {{1, 499}}, adlx::kInvalidArgs),
                  adlx_write("SetTDCLimit", {{47, 5}}, adlx::kNotSupported),
                  adlx_write("SetZeroRPMState", {{15, 2}}, adlx::kInvalidArgs),
              }));
}

TEST(AdlxSim, FanCurveIsCheckedPointByPointAndSetWhole) {
    SimulatedDriver driver(five_cards());
    // The even indexes from 20 to 28 are the speeds of the five fan points. Rounding them to 10
    // must also appear as the step of the reported speed range, while the temperature step stays
    // 1.
    driver.change([](json& s) {
        for (const char* speed : {"20", "22", "24", "26", "28"}) s["cards"][0]["round_to"][speed] = 10;
    });
    const Started s = start(driver.path());
    const auto fan0 = fan(s, 0);
    ASSERT_TRUE(fan0);

    adlx::IntRange speed{}, temperature{};
    ASSERT_EQ(fan0->vtbl->GetFanTuningRanges(fan0.get(), &speed, &temperature), adlx::kOk);
    EXPECT_EQ(std::vector<int>({speed.minValue, speed.maxValue, speed.step}), std::vector<int>({0, 100, 10}));
    EXPECT_EQ(std::vector<int>({temperature.minValue, temperature.maxValue, temperature.step}),
              std::vector<int>({25, 100, 1}));

    using Edit = std::function<void(adlx::ManualFanTuningStateList*)>;
    // Returns the list's own point, not a copy: a change made through it is seen by the next call
    // for the same index. That is why the edits below can call it twice, once for the vtable and
    // once for the object argument.
    const auto point = [](adlx::ManualFanTuningStateList* list, std::uint32_t index) {
        AdlxRef<adlx::ManualFanTuningState> state;
        EXPECT_EQ(list->vtbl->At_ManualFanTuningStateList(list, index, state.put()), adlx::kOk);
        return state;
    };
    // The error index counts from 0, with -1 for a valid curve. A curve one point short fails at
    // 4, the first index missing, and one with a sixth point fails at 5, the first index too many.
    const struct {
        const char* change;
        bool empty_list;
        Edit edit;
        std::int32_t error_index;
    } cases[] = {
        {"the current curve", false, [](auto*) {}, -1},
        {"an empty list as handed out", true, [](auto*) {}, 0},
        {"point 3 above full speed", false,
         [&](auto* list) { point(list, 2)->vtbl->SetFanSpeed(point(list, 2).get(), 101); }, 2},
        {"point 5 below its temperature", false,
         [&](auto* list) { point(list, 4)->vtbl->SetTemperature(point(list, 4).get(), 24); }, 4},
        {"a point missing", false, [](auto* list) { list->vtbl->Remove_Back(list); }, 4},
        {"a point too many", false,
         [&](auto* list) { list->vtbl->Add_Back_ManualFanTuningStateList(list, point(list, 0).get()); }, 5},
    };
    for (const auto& each : cases) {
        AdlxRef<adlx::ManualFanTuningStateList> list;
        ASSERT_EQ(each.empty_list ? fan0->vtbl->GetEmptyFanTuningStates(fan0.get(), list.put())
                                  : fan0->vtbl->GetFanTuningStates(fan0.get(), list.put()),
                  adlx::kOk);
        each.edit(list.get());
        // Starts at a value that no case expects, so the check must write the index in the valid
        // case as well.
        std::int32_t error_index = 99;
        const adlx::ResultCode valid = fan0->vtbl->IsValidFanTuningStates(fan0.get(), list.get(), &error_index);
        EXPECT_EQ(error_index, each.error_index) << each.change;
        EXPECT_EQ(valid, each.error_index == -1 ? adlx::kOk : adlx::kInvalidArgs) << each.change;
        if (each.error_index != -1) {
            // Setting has to refuse whatever the check refuses, without applying the points that
            // were fine.
            EXPECT_EQ(fan0->vtbl->SetFanTuningStates(fan0.get(), list.get()), adlx::kInvalidArgs) << each.change;
        }
    }
    EXPECT_EQ(adl_sim::current_values(driver.path()).value(), kStartValues);
    // Five of the six curves are invalid and each was sent once to SetFanTuningStates. The check
    // alone records nothing, and the valid current curve was not set.
    EXPECT_EQ(adl_sim::recorded_writes(driver.path()).value().size(), 5u) << "refusals recorded";

    // Applied whole, each speed rounded to its step.
    auto list = fan_states(fan0);
    for (std::uint32_t i = 0; i < 5; ++i) {
        // Asks for 33, 43, 53, 63 and 73 percent. These are off the step of 10 yet accepted, and
        // are stored as 30, 40, 50, 60 and 70.
        point(list.get(), i)->vtbl->SetFanSpeed(point(list.get(), i).get(), 33 + 10 * i);
    }
    ASSERT_EQ(fan0->vtbl->SetFanTuningStates(fan0.get(), list.get()), adlx::kOk);
    const std::vector<int> now = adl_sim::current_values(driver.path()).value();
    // The end iterator is exclusive, so this covers indexes 19 to 28. The temperatures keep their
    // start values of 40 to 80 between the new speeds.
    EXPECT_EQ(std::vector<int>(now.begin() + 19, now.begin() + 29),
              (std::vector<int>{40, 30, 50, 40, 60, 50, 70, 60, 80, 70}));
    const auto read = fan_states(fan0);
    std::int32_t speed_now = 0;
    // Read from a newly fetched list, since the edited one would only show what was requested, 73.
    point(read.get(), 4)->vtbl->GetFanSpeed(point(read.get(), 4).get(), &speed_now);
    EXPECT_EQ(speed_now, 70);
}

TEST(AdlxSim, StartTerminateAndReferencesFollowTheLibrarysRules) {
    SimulatedDriver driver(five_cards());
    const int objects_before = adl_sim::adlx_live_objects();
    Started s = start(driver.path());
    ASSERT_NE(s.system, nullptr);
    // The number packs four 16-bit parts: 0001, 0004, 0000 and 006E, which is 110 in decimal. The
    // text form below spells out the same version as 1.4.0.110.
    EXPECT_EQ(s.version, 0x000100040000006EULL);
    const char* version_text = nullptr;
    EXPECT_EQ(s.api.query_version(&version_text), adlx::kOk);
    EXPECT_STREQ(version_text, "1.4.0.110");

    adlx::System* again = nullptr;
    // A second start is answered with its own code but still delivers the running system, so the
    // caller can go on with it.
    EXPECT_EQ(s.api.initialize_incompatible(s.version, &again), adlx::kAlreadyInitialized);
    EXPECT_EQ(again, s.system);

    // Each interface handed out holds one reference, QueryInterface adds one.
    EXPECT_EQ(adl_sim::adlx_live_objects(), objects_before + 5);  // services, 4 GPUs
    adlx::Gpu* gpu = s.gpus[0].get();
    void* same = nullptr;
    ASSERT_EQ(gpu->vtbl->QueryInterface(gpu, adlx::kIidInterface, &same), adlx::kOk);
    EXPECT_EQ(same, static_cast<void*>(gpu));
    // The reference in s.gpus makes one and the QueryInterface above a second, so Acquire reports
    // 3. The two releases give back exactly these two extra references and leave the one that
    // s.gpus will release later.
    EXPECT_EQ(gpu->vtbl->Acquire(gpu), 3);
    EXPECT_EQ(gpu->vtbl->Release(gpu), 2);
    EXPECT_EQ(gpu->vtbl->Release(gpu), 1);
    const char* name = nullptr;
    ASSERT_EQ(gpu->vtbl->Name(gpu, &name), adlx::kOk);
    EXPECT_STREQ(name, "AMD Radeon RX 7900 XTX");

    std::uint32_t megabytes = 0;
    // While the library runs this call is merely unsupported. The same call after terminating
    // gives a different code, which shows that the stopped state is checked first.
    EXPECT_EQ(s.system->vtbl->TotalSystemRAM(s.system, &megabytes), adlx::kNotSupported);

    // Terminating with objects held orphans them; they stay releasable.
    EXPECT_EQ(s.api.terminate(), adlx::kOrphanObjects);
    EXPECT_EQ(gpu->vtbl->Name(gpu, &name), adlx::kTerminated);
    EXPECT_EQ(s.system->vtbl->TotalSystemRAM(s.system, &megabytes), adlx::kTerminated);
    // A null target is an invalid argument while the library runs, but here the terminated state
    // takes precedence over checking arguments.
    EXPECT_EQ(s.system->vtbl->GetGPUs(s.system, nullptr), adlx::kTerminated);
    EXPECT_EQ(s.api.terminate(), adlx::kTerminated);
    adlx::System* restarted = nullptr;
    ASSERT_EQ(s.api.initialize(s.version, &restarted), adlx::kOk);
    EXPECT_EQ(restarted, s.system) << "the system is a singleton";
    // Restarting does not revive old objects. Code that starts the library again has to fetch its
    // GPUs and services anew.
    EXPECT_EQ(gpu->vtbl->Name(gpu, &name), adlx::kTerminated) << "objects of the last start";
    // Releasing must work for objects orphaned by the earlier terminate. Only after that is the
    // count back at the baseline, and the terminate below can answer kOk instead of reporting
    // orphans.
    s.gpus.clear();
    s.services.reset();
    EXPECT_EQ(adl_sim::adlx_live_objects(), objects_before);
    EXPECT_EQ(s.api.terminate(), adlx::kOk);

    // Versions: its own major version, up to its own build.
    for (const auto& [version, expected] :
         std::vector<std::pair<std::uint64_t, adlx::ResultCode>>{{0x0002000000000000ULL, adlx::kBadVersion},
                                                                 {0x000100040000006FULL, adlx::kBadVersion},
                                                                 {0x0001000300000000ULL, adlx::kOk}}) {
        adlx::System* system = nullptr;
        EXPECT_EQ(s.api.initialize(version, &system), expected) << std::hex << version;
        EXPECT_EQ(system != nullptr, expected == adlx::kOk);
        // Stops the library again after a successful start. Otherwise a later round would be
        // answered as already initialised instead of having its version judged.
        if (system != nullptr) {
            EXPECT_EQ(s.api.terminate(), adlx::kOk);
        }
    }
}

}  // namespace
}  // namespace tw
