#pragma once
// One fake ADLX driver with one GPU, and what a full write sends to it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adl/adlx_fake.h"
#include "adl/adlx_library.h"
#include "adl/adlx_werte.h"
#include "adl/gpu_cards.h"

namespace tw::testing {

using Writes = std::vector<std::string>;

// What a full write of profile_werte() sends, in order.
inline const Writes kGraphicsWrites = {"SetGPUMaxFrequency 2600", "SetGPUMinFrequency 500", "SetGPUVoltage 1100",
                                       "SetGPUMaxFrequency 2600"};
inline const Writes kVramWrites = {"SetMaxVRAMFrequency 1250"};
inline const Writes kPowerWrites = {"SetPowerLimit 15", "SetTDCLimit 10"};
inline const Writes kFanWrites = {"SetFanTuningStates 30/20 50/35 70/55 85/75 95/100", "SetZeroRPMState 1"};

inline Writes joined(std::initializer_list<Writes> parts) {
    Writes all;
    for (const Writes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What the in-memory export of support/export_fixture.h turns into.
inline Werte profile_werte() {
    return {.takt_min = 500,
            .takt_max = 2600,
            .spannung = 1100,
            .vram_max = 1250,
            .leistung = 15,
            .tdc = 10,
            .luefter = {{30, 20}, {50, 35}, {70, 55}, {85, 75}, {95, 100}},
            .zero_rpm = true};
}

inline GpuCard card() {
    GpuCard card;
    card.dev = "744c";
    card.subsys = "0E3A1DA2";
    card.slot = "6&1a2b3c4d&0&00000019";
    card.bus = 3;
    return card;
}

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

}  // namespace tw::testing
