// The tray's one-second recorder under Wine against the simulated driver:
// the shared history block as the window maps it, "strom.json", and the
// temperature alarms and verdict that the recorder and timer 3 drive.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "adl_sim/adl_sim.h"
#include "base/own_windows.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "base/wide_win.h"
#include "e2e/card_sandbox_win.h"
#include "e2e/taktwerk_run_win.h"
#include "strom/electricity.h"
#include "support/sim_driver.h"
#include "support/smart_fixture.h"
#include "verlauf/history_block_win.h"
#include "verlauf/history_csv.h"

namespace tw::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The window's view of the block: read-only, the exact layout.
class MappedBlock {
public:
    // Opens an existing block and never creates one, so without a tray mapped() stays false. While
    // an object of this class lives, it keeps the block alive even after the tray has ended.
    MappedBlock() {
        mapping_.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, kHistoryBlockName));
        if (mapping_) view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, kHistoryBlockBytes));
    }
    bool mapped() const { return static_cast<bool>(view_); }
    // Takes a byte offset, not a word index, and copies afresh from shared memory on each call, so
    // two calls can differ while the tray writes. mapped() must be true first; the offset is not
    // checked.
    std::uint32_t word(std::size_t byte_offset) const {
        std::uint32_t value = 0;
        std::memcpy(&value, static_cast<const char*>(view_.get()) + byte_offset, 4);
        return value;
    }
    const unsigned char* bytes() const { return static_cast<const unsigned char*>(view_.get()); }
    // Returns the raw bits, not a float, so that the NaN of an absent reading can be compared too:
    // NaN is unequal to itself.
    std::uint32_t newest_bits(std::size_t series) const {
        // Word 12 holds the next slot to write, so the newest is the one before it. Adding 3599
        // avoids going below zero: next 5 gives 4, next 0 gives 3599.
        const std::uint32_t newest = (word(12) + 3599) % 3600;
        // After the 64-byte header each series has its 3600 values in one piece. Series 1, slot 4
        // lies at 64 + (3600 + 4) * 4 = 14480.
        return word(64 + (series * 3600 + newest) * 4);
    }

private:
    // Declared before the view, so it is destroyed after it: first the view is unmapped, then the
    // handle closed.
    UniqueHandle mapping_;
    UniqueView view_;
};

// Keeps empty fields, so column numbers stay right where a reading is absent: "a;;b" gives "a", ""
// and "b". Quotes get no special treatment.
std::vector<std::string> fields_of(const std::string& row) {
    // Starts with one field, so back() is valid from the first character on and an empty row gives
    // one empty field.
    std::vector<std::string> fields(1);
    for (char c : row) {
        if (c == ';') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The first ten characters of the time stamp are the date, in the form the counters use for their
// day.
std::string today() {
    return format_time_stamp(local_now()).substr(0, 10);
}

// The block's name and the tray's window class are the same for all tests here, so a tray left
// running would be found by the next one. Tests that start a tray therefore end it with quit().
class Recorder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(write_one_card_scenario(sandbox_)); }
    std::string scenario_path() const { return card_scenario(sandbox_); }
    // Waits for one more start line than the log held before, so a second start in the same
    // sandbox is not mistaken for the first. It uses EXPECT because ASSERT cannot return a value;
    // callers check the pointer themselves.
    std::unique_ptr<RunningProgram> start_tray() const {
        const std::size_t starts = count_starts();
        auto tray = sandbox_.start({"--tray"}, {{adl_sim::kScenarioVariable, scenario_path()}});
        EXPECT_TRUE(tray && wait_until([&] { return count_starts() > starts; }, 20'000)) << log();
        return tray;
    }
    std::size_t count_starts() const {
        const std::string all = log();
        std::size_t found = 0;
        for (std::size_t at = all.find("  Tray gestartet"); at != std::string::npos;
             at = all.find("  Tray gestartet", at + 1)) {
            ++found;
        }
        return found;
    }
    // A file that does not exist yet reads as empty text, so polling can begin before the tray has
    // written anything.
    std::string log() const { return read_file(sandbox_.data_file("log.txt")).value_or(""); }
    std::string strom() const { return read_file(sandbox_.data_file("strom.json")).value_or(""); }
    // Posts and returns without waiting, so callers have to wait for the effect. The ASSERT leaves
    // this helper alone, not the calling test.
    static void post_to_tray(UINT message, WPARAM wparam) {
        HWND window = FindWindowW(tray_message::kWindowClass, nullptr);
        ASSERT_NE(window, nullptr);
        PostMessageW(window, message, wparam, 0);
    }
    static void quit(RunningProgram& tray) {
        post_to_tray(tray_message::kQuit, 0);
        EXPECT_EQ(tray.wait(10'000), 0ul);
    }

    TaktwerkSandbox sandbox_;
};

TEST_F(Recorder, WritesTheHistoryBlockTheWindowMaps) {
    auto tray = start_tray();
    ASSERT_NE(tray, nullptr);
    // mapped() is asked first because word() would read through a null view. Each poll opens the
    // block anew, as it may not exist at the first tries.
    ASSERT_TRUE(wait_until([] { return MappedBlock().mapped() && MappedBlock().word(20) >= 3; }, 15'000));
    std::uint32_t writer_id = 0;
    HistoryCopy copy;
    {
        // This scope has to end before the tray quits: an open view would keep the block alive and
        // the later wait for its end would fail.
        MappedBlock block;
        std::uint32_t written = 0;
        // Read the header between two writes of the tray.
        ASSERT_TRUE(wait_until(
            [&] {
                // The count is read before and after the other two words; if it is unchanged, they
                // belong together. With 4 written, next and filled are 4; with 3605 written, next
                // is 5 and filled stays at 3600.
                written = block.word(20);
                const std::uint32_t next = block.word(12), filled = block.word(16);
                return block.word(20) == written && next == written % 3600 && filled == std::min(written, 3600u);
            },
            5'000));
        // Literal numbers instead of the product's constants, so a changed layout fails here even
        // when the constants change along with it.
        EXPECT_EQ(block.word(0), 0x54575632u);
        EXPECT_EQ(block.word(4), 29u);
        EXPECT_EQ(block.word(8), 3600u);
        writer_id = block.word(32);
        EXPECT_NE(writer_id, 0u);
        // The writer's id takes bytes 32 to 35; the rest of the header up to the first value at 64
        // must be zero.
        for (std::size_t offset = 36; offset < 64; ++offset) EXPECT_EQ(block.bytes()[offset], 0) << offset;

        // The scenario's first card: hotspot 70, edge 55, 2450 MHz, 310 W, 12 %.
        const std::vector<std::pair<const char*, float>> card = {
            {"GPU1 Hotspot", 70}, {"GPU1 Temp", 55}, {"GPU1 Takt", 2450}, {"GPU1 Leistung", 310}, {"GPU1 Last", 12}};
        for (const auto& [series, value] : card) {
            // The scenario's readings are constant whole numbers, which a float holds exactly, so
            // it does not matter which second is the newest when this reads.
            EXPECT_EQ(block.newest_bits(*history_series_index(series)), std::bit_cast<std::uint32_t>(value)) << series;
        }
        for (const char* absent : {"GPU2 Hotspot", "GPU2 Leistung", "GPU3 Takt", "GPU3 VRAM"}) {
            EXPECT_EQ(block.newest_bits(*history_series_index(absent)), kQuietNanBits) << absent;
        }

        // The window's reader sees the same samples.
        EXPECT_TRUE(copy_new_history_from_block(copy));
        EXPECT_FALSE(copy.unavailable);
        // The reader comes after the count was taken, so it may hold more samples but not fewer.
        ASSERT_GE(copy.samples.size(), written);
        EXPECT_EQ(copy.samples[copy.samples.size() - 1][0], 70.0f);
    }  // the window's view closes, as after every copy

    quit(*tray);
    EXPECT_TRUE(wait_until([] { return !MappedBlock().mapped(); }, 5'000));  // gone with the tray
    EXPECT_TRUE(copy_new_history_from_block(copy));
    EXPECT_TRUE(copy.unavailable);

    auto again = start_tray();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(wait_until([] { return MappedBlock().mapped(); }, 15'000));
    // A restarted tray takes another id, by which a reader can tell a new block from the old one
    // going on.
    EXPECT_NE(MappedBlock().word(32), writer_id);
    quit(*again);
}

// "--verlauf-csv" against the running tray: one row per second of its hour,
// the values the window's reader sees; a target a spreadsheet holds open
// stays as it was.
TEST_F(Recorder, ExportsTheHourAsCsv) {
    // The space and the umlaut have to survive both the command line and the conversion to a wide
    // path.
    const std::string target = join_path(sandbox_.root(), "Verlauf Ä.csv");
    const TaktwerkRun without_tray = sandbox_.run({"--verlauf-csv", target});
    EXPECT_EQ(without_tray.exit_code, 1u);
    EXPECT_THAT(without_tray.output, HasSubstr("FEHLER: " + std::string(kNoHistoryText)));
    EXPECT_FALSE(file_exists(target));

    auto tray = start_tray();
    ASSERT_NE(tray, nullptr);
    // The test needs a good minute of real seconds, hence the long timeout.
    ASSERT_TRUE(wait_until([] { return MappedBlock().mapped() && MappedBlock().word(20) >= 62; }, 90'000));
    const TaktwerkRun run = sandbox_.run({"--verlauf-csv", target});
    // Copied after the export has ended, so this copy holds the exported seconds and perhaps a few
    // later ones.
    HistoryCopy copy;
    ASSERT_TRUE(copy_history_for_export(copy));
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Verlauf gespeichert: " + target + " ("));

    const std::string csv = read_file(target).value_or("");
    std::vector<std::string> rows;
    for (std::string_view line : split_lines(csv)) {
        if (!line.empty()) rows.emplace_back(line);
    }
    ASSERT_GE(rows.size(), 61u);
    // One card in the scenario; the drives the tray named follow.
    EXPECT_THAT(rows[0], StartsWith("\xEF\xBB\xBFZeit;GPU 1 Hotspot °C;GPU 1 Temperatur Kante °C;GPU 1 Takt MHz;"
                                    "GPU 1 VRAM GB;GPU 1 Leistung W;GPU 1 Last %;CPU Last %;CPU Takt GHz;Schreiben "
                                    "gesamt MB/s"));
    EXPECT_THAT(rows[0], Not(HasSubstr("GPU 2")));
    const std::size_t samples = rows.size() - 1;
    EXPECT_GE(copy.samples.size(), samples);  // the reader came a moment later
    EXPECT_LE(copy.samples.size(), samples + 3);
    // Row i and sample i are the same second because both start at the tray's first one. This
    // holds while the block is far from its 3600 seconds; after that the oldest would drop out
    // between export and copy.
    for (std::size_t i = 0; i < samples; ++i) {
        const std::vector<std::string> fields = fields_of(rows[i + 1]);
        ASSERT_GE(fields.size(), 7u) << rows[i + 1];
        // A reading that is not finite becomes an empty cell, not a zero or the text of a NaN.
        const auto field = [&](std::optional<std::size_t> series, int decimals) {
            const float value = copy.samples[i][*series];
            return std::isfinite(value) ? format_decimal_comma(value, decimals) : std::string();
        };
        EXPECT_EQ(fields[1], field(gpu_series(1, GpuMetric::hotspot), 0)) << i;
        EXPECT_EQ(fields[3], field(gpu_series(1, GpuMetric::clock), 0)) << i;
        EXPECT_EQ(fields[5], field(gpu_series(1, GpuMetric::power), 1)) << i;
    }
    EXPECT_EQ(fields_of(rows.back())[3], "2450");
    // The last two rows lie one second apart.
    const auto seconds_of = [](const std::string& row) { return std::stoi(row.substr(17, 2)); };
    // The remainder covers the turn of the minute: 59 is followed by 0.
    EXPECT_EQ((seconds_of(rows[rows.size() - 2]) + 1) % 60, seconds_of(rows.back()));

    // Open in a spreadsheet: shared for reading only.
    const std::string before = csv;
    {
        // Sharing for reading alone makes Windows refuse others write access and replacement of
        // the file while this handle is open.
        UniqueFileHandle held(CreateFileW(to_wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        const TaktwerkRun refused = sandbox_.run({"--verlauf-csv", target});
        EXPECT_EQ(refused.exit_code, 1u);
        EXPECT_THAT(refused.output,
                    HasSubstr("FEHLER: Verlauf nicht gespeichert (" + target + "): " + std::string(kFileInUseText)));
    }
    EXPECT_EQ(read_file(target).value_or(""), before);
    // The refused export must not leave a file under this name beside the target either.
    EXPECT_FALSE(file_exists(target + ".neu"));
    quit(*tray);
}

// A block under the same name in another layout (another version's tray):
// said so, nothing written.
TEST_F(Recorder, AnExportRefusesABlockOfAnotherLayout) {
    // No tray runs here; the test owns the block, so both handle and view have to live until the
    // export has ended.
    UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(kHistoryBlockBytes), kHistoryBlockName));
    ASSERT_TRUE(mapping);
    UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, kHistoryBlockBytes));
    ASSERT_TRUE(view);
    // A proper header comes first and then one word is changed, the series count at byte 4, so the
    // refusal rests on that word.
    init_history_header(static_cast<std::uint32_t*>(view.get()), 7);
    static_cast<std::uint32_t*>(view.get())[1] = kHistorySeries + 4;  // more series than this version knows
    const std::string target = join_path(sandbox_.root(), "v.csv");
    const TaktwerkRun run = sandbox_.run({"--verlauf-csv", target});
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_THAT(run.output, HasSubstr("FEHLER: Der laufende Tray führt den Verlauf in einem anderen Format"));
    EXPECT_FALSE(file_exists(target));
}

TEST_F(Recorder, KeepsTodaysCountersAndSavesThemOnLogOff) {
    ASSERT_TRUE(create_folders(sandbox_.data_folder()));
    // Day and month are the current ones, so the tray carries the totals on. The time lies far
    // back, so the first save shows as a changed time.
    const ElectricityCounters before{today(), today().substr(0, 7), "2000-01-01 00:00:00", 1.25, 3.5};
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("strom.json"), counters_json(before)));
    auto tray = start_tray();
    ASSERT_NE(tray, nullptr);

    // The first second saves the same totals with a new time.
    ASSERT_TRUE(wait_until([&] { return parse_counters(strom()).zeit != before.zeit; }, 10'000)) << strom();
    const ElectricityCounters first = parse_counters(strom());
    EXPECT_EQ(first.tag, before.tag);
    // Exact comparison works because 1.25 and 3.5 have exact binary forms and the first second
    // adds nothing to them.
    EXPECT_EQ(first.heute_kwh, 1.25);
    EXPECT_EQ(first.monat_kwh, 3.5);
    EXPECT_EQ(first.zeit.substr(0, 10), today());

    Sleep(3'000);  // a few seconds of the card's 310 W
    // TRUE says the session really is ending. The message is only posted here, so the tray goes on
    // running and is ended by quit() below.
    post_to_tray(WM_ENDSESSION, TRUE);
    ASSERT_TRUE(wait_until(
        [&] { return log().find("Tray: Abmelden/Herunterfahren – strom.json gesichert") != std::string::npos; },
        10'000))
        << log();
    const ElectricityCounters saved = parse_counters(strom());
    EXPECT_GT(saved.heute_kwh, 1.25);
    // 3,600,000 watt seconds make one kWh. 310 W for 30 s is about 0.0026 kWh, while the three
    // seconds slept add about 0.00026, which leaves room for a slow run.
    EXPECT_LT(saved.heute_kwh, 1.25 + 310.0 * 30 / 3'600'000);
    // Both totals must grow by the same amount, so their difference stays 2.25 apart from
    // rounding.
    EXPECT_NEAR(saved.monat_kwh - saved.heute_kwh, 3.5 - 1.25, 1e-9);
    quit(*tray);
}

TEST_F(Recorder, ReplacesADamagedFileOnlyOnceTheCountersHaveADay) {
    ASSERT_TRUE(create_folders(sandbox_.data_folder()));
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("strom.json"), "{\"tag\":\"2026-"));
    auto tray = start_tray();
    ASSERT_NE(tray, nullptr);
    // The tray must have recorded a few seconds by now, otherwise the untouched file below would
    // prove nothing.
    ASSERT_TRUE(wait_until([] { return MappedBlock().mapped() && MappedBlock().word(20) >= 3; }, 15'000));
    EXPECT_EQ(strom(), "{\"tag\":\"2026-");  // nothing to save before the first measured second

    quit(*tray);  // "Beenden" saves
    const std::string text = strom();
    const ElectricityCounters fresh = parse_counters(text);
    EXPECT_EQ(text, counters_json(fresh));  // whole and in its own form
    EXPECT_EQ(fresh.tag, today());
    EXPECT_GT(fresh.heute_kwh, 0);
    // Both totals begin at zero and get the same additions, so they are equal to the last bit.
    EXPECT_EQ(fresh.monat_kwh, fresh.heute_kwh);
}

// GPU hotspot steps scripted through the simulated driver, and a fresh
// "smart.json" with a hot, worn SSD that the monitoring tick judges.
TEST_F(Recorder, TemperatureAlarmsAndTheVerdictLog) {
    constexpr const char* kHotspot = "27";
    std::string smart = fresh_smart_json();
    // Raises the drive's temperature above the 82.85 °C threshold in the log line below. The
    // fixture must contain "41.85": if find misses it, replace throws.
    smart.replace(smart.find("41.85"), 5, "83.5");
    ASSERT_TRUE(create_folders(sandbox_.data_folder()));
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("smart.json"), smart));
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("smart-tag.json"), smart_day_file_of_today()));
    auto tray = start_tray();
    ASSERT_NE(tray, nullptr);
    // Rewrites the scenario file while the tray runs; the simulated driver then reports the new
    // value. Without a value the sensor's key is erased, so the reading is absent instead of zero.
    const auto hotspot = [&](std::optional<int> celsius) {
        auto scenario = adl_sim::read_scenario(scenario_path());
        ASSERT_TRUE(scenario);
        auto& sensors = (*scenario)["cards"][0]["sensors"];
        if (celsius) {
            sensors[kHotspot] = *celsius;
        } else {
            sensors.erase(kHotspot);
        }
        ASSERT_TRUE(adl_sim::write_scenario(scenario_path(), *scenario));
    };
    // Matches up to the line's end, so a longer message does not count. It searches the whole log,
    // so it does not check the order of the lines.
    const auto logged = [&](const std::string& line, unsigned long timeout_ms) {
        return wait_until([&] { return log().find("  Tray: " + line + "\n") != std::string::npos; }, timeout_ms);
    };
    // 100 lies above the threshold of 95 and 80 below it, so the two steps raise the alarm once
    // and clear it once.
    hotspot(100);
    EXPECT_TRUE(logged("Temperatur GPU 1 Hotspot: GRÜN → GELB bei 100 °C (Schwelle 95 °C)", 10'000)) << log();
    hotspot(80);
    EXPECT_TRUE(logged("Temperatur GPU 1 Hotspot: wieder GRÜN bei 80 °C", 10'000)) << log();
    // The sensor goes away here, but its log line is checked at the end, so that wait overlaps
    // with the one for the monitoring tick.
    hotspot(std::nullopt);

    // The second monitoring tick, 30 s after the start, judges and takes the SMART list.
    EXPECT_TRUE(logged("Temperatur SSD 0 Attrappe NVMe 2 TB: GRÜN → GELB bei 83.5 °C (Schwelle 82.85 °C)", 45'000))
        << log();
    const auto verdicts = [&] { return read_file(sandbox_.data_file("ueberwachung.log")).value_or(""); };
    // The worn drive raises the verdict and comes first.
    const std::string wear = "  GELB SSD-Verschleiß Attrappe NVMe 2 TB: 81 % verbraucht (GELB); ";
    EXPECT_TRUE(wait_until([&] { return verdicts().find(wear) != std::string::npos; }, 5'000)) << verdicts();
    EXPECT_TRUE(logged("Temperatur GPU 1 Hotspot: kein Messwert mehr – aus der Ampel genommen", 40'000)) << log();
    quit(*tray);
}

}  // namespace
}  // namespace tw::testing
