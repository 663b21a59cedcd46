/*
 * Checks the opening of ADLX, the lookup of a GPU by its slot and the cache that holds the opened
 * library, with FakeAdlx in place of the driver DLL. A connecting test sets failures or card data
 * on the fake, connects, then compares the result with exact texts and values. Ownership is
 * checked through live_objects, the fake's count of objects that still exist, so a library has to
 * go out of scope before a count of zero can be expected. The fake must outlive the libraries
 * opened from it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>

#include "adl/adlx_fake.h"
#include "adl/adlx_library.h"
#include "support/test_folder.h"

namespace tw {
namespace {

// Each case breaks one step of the start and expects the text for that step, with the raw result
// code in brackets where an ADLX call returned one.
TEST(AdlxOpen, FailureTextsAndNothingLeaked) {
    struct Case {
        const char* what;
        std::function<void(testing::FakeAdlx&)> setup;
        std::string missing_export;
        const char* error;
    };
    const Case cases[] = {
        {"no ADLXQueryFullVersion", {}, "ADLXQueryFullVersion", "ADLX-Funktionen fehlen"},
        {"no ADLXInitialize", {}, "ADLXInitialize", "ADLX-Funktionen fehlen"},
        {"version query fails", [](auto& f) { f.failures["ADLXQueryFullVersion"] = 3; }, "",
         "ADLX startet nicht (Fehler 3)"},
        {"start refused", [](auto& f) { f.failures["ADLXInitialize"] = adlx::kBadVersion; }, "",
         "ADLX startet nicht (Fehler 5)"},
        {"start without system", [](auto& f) { f.null_system = true; }, "", "ADLX startet nicht (Fehler 0)"},
        {"no tuning services", [](auto& f) { f.failures["GetGPUTuningServices"] = adlx::kNotSupported; }, "",
         "ADLX-Tuning-Dienst fehlt (Fehler 12)"},
        {"no GPU list", [](auto& f) { f.failures["GetGPUs"] = adlx::kAdlInitError; }, "",
         "ADLX-Kartenliste fehlt (Fehler 8)"},
    };
    for (const Case& c : cases) {
        testing::FakeAdlx fake;
        // Cases that only remove an export have no setup, and calling an empty std::function would
        // throw.
        if (c.setup) c.setup(fake);
        const SymbolLookup lookup = fake.exports(c.missing_export);
        {
            // The inner scope destroys the result before live_objects is read, so a count above
            // zero means the failed start kept a reference.
            const auto opened = connect_adlx(&lookup, {});
            ASSERT_FALSE(opened) << c.what;
            EXPECT_EQ(opened.error(), c.error) << c.what;
        }
        EXPECT_EQ(fake.live_objects, 0) << c.what;
    }
    // A null lookup stands for a DLL that was not found, which has its own text, unlike a DLL that
    // lacks an export.
    const auto no_dll = connect_adlx(nullptr, {});
    ASSERT_FALSE(no_dll);
    EXPECT_EQ(no_dll.error(), "ADLX nicht gefunden (amdadlx64.dll fehlt)");
}

TEST(AdlxOpen, StartsWithTheLibraryVersionAndKeepsOnlyTheGpus) {
    testing::FakeAdlx fake;
    fake.full_version = 0x0001000300000042;
    fake.gpus.resize(3);
    fake.gpus[0].name = std::string(600, 'A');  // longer than ADLX texts may be
    fake.gpus[2].name = "Radeon \xff\xfe Pro";  // not UTF-8
    fake.gpus[2].pnp = "PCI\\VEN_1002&DEV_73BF\\4&ABC&0&0008";
    fake.gpus[2].subsys = "23141458";
    fake.gpus[2].unique_id = 77;
    // Position 1 fails, so fake.gpus[2] arrives as adlx->gpus[1] in the checks below.
    fake.failing_gpu_positions = {1};
    {
        const auto adlx = fake.connect();
        ASSERT_TRUE(adlx) << adlx.error();
        EXPECT_EQ(fake.initialized_with, 0x0001000300000042u);
        ASSERT_EQ(adlx->gpus.size(), 2u);  // the entry whose At failed is skipped
        EXPECT_EQ(adlx->gpus[0].name, std::string(512, 'A'));
        // Each of the two invalid bytes becomes its own U+FFFD, which is EF BF BD in UTF-8.
        EXPECT_EQ(adlx->gpus[1].name, "Radeon \xEF\xBF\xBD\xEF\xBF\xBD Pro");
        EXPECT_EQ(adlx->gpus[1].pnp, "PCI\\VEN_1002&DEV_73BF\\4&ABC&0&0008");
        EXPECT_EQ(adlx->gpus[1].subsys, "23141458");
        EXPECT_EQ(adlx->gpus[1].unique_id, 77);
        // The list is released; the two GPUs and the tuning services stay.
        EXPECT_EQ(fake.live_objects, 3);
    }
    EXPECT_EQ(fake.live_objects, 0);
}

TEST(AdlxOpen, AlreadyStartedCountsAsStarted) {
    // A reload in the same process starts ADLX a second time.
    testing::FakeAdlx fake;
    // The fake treats this code as a success and still hands out the system object.
    fake.failures["ADLXInitialize"] = adlx::kAlreadyInitialized;
    const auto adlx = fake.connect();
    ASSERT_TRUE(adlx) << adlx.error();
    EXPECT_EQ(adlx->gpus.size(), 1u);
}

TEST(AdlxOpen, FailingIdentityGettersLeaveFieldsEmpty) {
    testing::FakeAdlx fake;
    // The 9 must not show up: the fake leaves the output alone when the getter fails, and the
    // field is expected to be 0.
    fake.gpus[0].unique_id = 9;
    fake.failures["UniqueId"] = adlx::kFail;
    const auto adlx = fake.connect();
    ASSERT_TRUE(adlx) << adlx.error();
    ASSERT_EQ(adlx->gpus.size(), 1u);
    EXPECT_EQ(adlx->gpus[0].unique_id, 0);
    EXPECT_EQ(adlx->gpus[0].subsys, "0E3A1DA2");
}

// Gives lower-case hex with a 0x prefix. It goes through an integer because the way streams print
// pointers differs between standard libraries.
std::string hex_pointer(const void* pointer) {
    std::ostringstream text;
    text << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(pointer);
    return text.str();
}

TEST(AdlxOpen, DebugLinesOnlyWithAdlxDebug) {
    testing::FakeAdlx fake;
    fake.gpus.resize(2);
    fake.failing_gpu_positions = {1};
    std::string printed;
    const AdlxPrint print = [&](std::string_view text) { printed += text; };
    {
        // The variable may be set where the tests run, so it is unset for this block.
        testing::ScopedEnvironment unset("ADLX_DEBUG", std::nullopt);
        ASSERT_TRUE(fake.connect(print));
        EXPECT_EQ(printed, "");
    }
    testing::ScopedEnvironment set("ADLX_DEBUG", "1");
    const auto adlx = fake.connect(print);
    ASSERT_TRUE(adlx);
    ASSERT_EQ(adlx->gpus.size(), 1u);
    // The size line counts both positions although only one GPU is kept. The failed At shows kFail
    // as 3 and a null pointer.
    EXPECT_EQ(printed,
              "ADLX Listengroesse 2\nAt(0) -> 0 " + hex_pointer(adlx->gpus[0].gpu.get()) + "\nAt(1) -> 3 0x0\n");
}

TEST(AdlxFindGpu, SlotBetweenSecondAndThirdBackslash) {
    struct Case {
        const char* pnp;
        const char* slot;
    };
    const Case cases[] = {
        {"PCI\\VEN_1002&DEV_744C\\6&1A2B3C4D&0&00000019", "6&1A2B3C4D&0&00000019"},
        {"PCI\\VEN_1002&DEV_744C\\6&1A2B&0&19\\more", "6&1A2B&0&19"},
        {"PCI\\VEN_1002&DEV_744C\\", ""},
        {"PCI\\VEN_1002&DEV_744C", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(adlx_slot(c.pnp), c.slot) << c.pnp;

    AdlxLibrary adlx;
    for (const char* pnp : {"PCI\\VEN_1002\\4&AAA&0&0008", "PCI\\VEN_1002",
                            "PCI\\VEN_1002&DEV_744C\\6&1A2B3C4D&0&00000019", "PCI\\OTHER\\6&1a2b3c4d&0&00000019"}) {
        adlx.gpus.push_back(AdlxGpu{.pnp = pnp});
    }
    // Turns the result into an index. The subtraction is valid because a match points into
    // adlx.gpus; -1 stands for no match.
    const auto found = [&](const char* slot) -> int {
        GpuCard card;
        card.slot = slot;
        const AdlxGpu* gpu = find_adlx_gpu(adlx, card);
        return gpu == nullptr ? -1 : static_cast<int>(gpu - adlx.gpus.data());
    };
    EXPECT_EQ(found("4&AAA&0&0008"), 0);
    EXPECT_EQ(found("6&1a2b3c4d&0&00000019"), 2);  // ASCII case ignored, first match wins
    // The beginning of a slot is not enough for a match.
    EXPECT_EQ(found("4&AAA&0"), -1);
    EXPECT_EQ(found(""), -1);  // no slot matches nothing, not a PNP without one
}

class AdlxCacheTest : public ::testing::Test {
protected:
    // The opener captures this, so it has to be removed before the fixture is destroyed.
    void TearDown() override { set_adlx_opener(nullptr); }

    void install_fake_opener() {
        set_adlx_opener([this]() -> Result<AdlxLibrary> {
            // Counted before the refusal, so failed attempts are included in opened_.
            ++opened_;
            if (refuse_) return fail("ADLX nicht gefunden (amdadlx64.dll fehlt)");
            return fake_.connect();
        });
    }

    testing::FakeAdlx fake_;
    int opened_ = 0;
    bool refuse_ = false;
};

TEST_F(AdlxCacheTest, OpensOnceAndReopensOnReload) {
    EXPECT_EQ(cached_adlx(), nullptr);  // no opener: ADLX unavailable
    install_fake_opener();
    const auto first = cached_adlx();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cached_adlx(), first);
    EXPECT_EQ(opened_, 1);

    const auto reloaded = cached_adlx(true);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, first);
    EXPECT_EQ(opened_, 2);
    EXPECT_EQ(cached_adlx(), reloaded);
    // A holder of the old library can still use it; it is released with it.
    EXPECT_EQ(fake_.live_objects, 4);
    EXPECT_EQ(first->gpus.size(), 1u);
}

TEST_F(AdlxCacheTest, StaysEmptyWhileOpeningFails) {
    refuse_ = true;
    install_fake_opener();
    EXPECT_EQ(cached_adlx(), nullptr);
    EXPECT_EQ(cached_adlx(), nullptr);
    EXPECT_EQ(opened_, 2);  // an empty cache tries again
    refuse_ = false;
    EXPECT_NE(cached_adlx(), nullptr);
    refuse_ = true;
    EXPECT_EQ(cached_adlx(true), nullptr);  // a failed reload leaves nothing stale
    // The failed reload also has to let go of the library opened before it.
    EXPECT_EQ(fake_.live_objects, 0);
}

}  // namespace
}  // namespace tw
