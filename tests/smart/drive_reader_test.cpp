/*
 * Checks which values are read from drives, and which note explains missing ones, with fake drives
 * and a fake PowerShell result. Each test sets the answers per drive number, and read() passes
 * them to read_all_drives with a fixed date. Values can come from the NVMe health log, from
 * pass-through or SAT requests that need write access, or from the Windows reliability counter.
 * state_ is passed along and updated by the call, which is how the amount written today is found.
 */
#include "smart/drive_reader.h"

#include <gtest/gtest.h>

#include "smart_bytes.h"
#include "smart_tools.h"

namespace tw {
namespace {

using Rights = DriveAccess::Rights;

// Expected at the end of a note when opening a drive with more rights was denied, but not after
// other errors.
constexpr const char* kHint =
    "SMART ohne Admin nicht lesbar – „SMART freischalten“ im Fenster richtet eine Aufgabe ein "
    "(eine UAC-Abfrage).";

// An error code of 0 marks success. Failures are written directly as {code, {}}.
IoAnswer ok(Bytes bytes) {
    return {0, std::move(bytes)};
}

Bytes health_answer(std::uint16_t temperature_k, std::uint8_t percent_used, std::uint64_t units_written) {
    testing::HealthLog log;
    log.temperature_k = temperature_k;
    log.percent_used = percent_used;
    log.units_written_low = units_written;
    log.power_on_hours = 100;
    return testing::protocol_answer(log.bytes(), 512);
}

class DriveReaderTest : public ::testing::Test {
protected:
    // The date equals the day stored in the tests' state, so a reading continues that day instead
    // of starting a new one. A second call in the same test sees the state left by the first.
    std::vector<SmartInfo> read() { return read_all_drives({tools_, drives_}, state_, "2026-03-14"); }
    testing::SmartTools tools_;
    testing::FakeDrives drives_;
    SmartDayState state_;
};

TEST_F(DriveReaderTest, NvmeWithoutRightsGivesFullValuesAndLimits) {
    testing::FakeDrive& nvme = drives_.drives[0];
    nvme.descriptor = testing::descriptor(kBusNvme, "", "Samsung SSD 990 PRO 2TB", "S7KH");
    nvme.health_log = ok(health_answer(318, 4, 20'000'000));  // 10.24 TB
    nvme.identify = ok(testing::protocol_answer(testing::identify_block(355, 358), 4096));
    // The state is keyed by serial number, which therefore has to match the descriptor. With 10.0
    // TB stored and 10.24 TB read, 0.24 TB or 240 GB were written today.
    state_ = {"2026-03-14", {{"S7KH", 10.0}}, {}};

    const auto drives = read();
    ASSERT_EQ(drives.size(), 1u);
    const SmartInfo& info = drives[0];
    EXPECT_EQ(info.model, "Samsung SSD 990 PRO 2TB");
    EXPECT_EQ(info.serial, "S7KH");
    EXPECT_EQ(info.bus_type, kBusNvme);
    EXPECT_EQ(info.kind, SmartKind::WithTemperature);
    // 318 K is 44.85 °C. The limits below are converted in the same way.
    EXPECT_DOUBLE_EQ(info.temperature_c, 318 - 273.15);
    EXPECT_EQ(info.percent_used, 4);
    EXPECT_TRUE(info.has_limits);
    EXPECT_DOUBLE_EQ(info.warning_limit_c, 355 - 273.15);
    EXPECT_DOUBLE_EQ(info.critical_limit_c, 358 - 273.15);
    EXPECT_TRUE(info.has_written_today);
    EXPECT_NEAR(info.written_today_gb, 240.0, 1e-9);
    EXPECT_EQ(info.note, "");
    // The new total replaces the stored one, so the next reading counts only what is written after
    // this one.
    EXPECT_DOUBLE_EQ(state_.last.at("S7KH"), 10.24);
    // Read without rights only: never opened for writing.
    for (const auto& [number, rights] : drives_.opened) EXPECT_EQ(rights, Rights::Query);
}

TEST_F(DriveReaderTest, WithoutRightsTheNoteSaysWhyAndTheCountersFillIn) {
    drives_.drives[0].descriptor = testing::descriptor(kBusSata, "", "CT1000MX500SSD1", "2210E6");
    drives_.drives[0].health_log = {50, {}};
    drives_.drives[0].write_open_error = kErrorAccessDenied;
    drives_.drives[1].descriptor = testing::descriptor(kBusUsb, "JMicron", "Tech", "");
    drives_.drives[1].health_log = {1, {}};
    drives_.drives[1].write_open_error = kErrorAccessDenied;
    drives_.drives[2].descriptor = testing::descriptor(kBusNvme, "", "", "");
    drives_.drives[2].health_log = {1117, {}};
    drives_.drives[2].write_open_error = 32;  // in use: the note stays as it is
    drives_.drives[4].query_open_error = 5;   // cannot be opened at all: not listed

    auto drives = read();
    // Drive 4 could not be opened even for a query, so it is left out instead of being listed with
    // a note.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].note, "SATA-SMART ohne Admin nicht lesbar (Windows-Fehler 50) · " + std::string(kHint));
    EXPECT_EQ(drives[1].note,
              "von der USB-Brücke nicht geliefert (kein NVMe-Log; NVMe-Durchreichen und SAT "
              "brauchen Admin) · " +
                  std::string(kHint));
    // The model is put together from vendor and product. If both are empty, the drive number is
    // used, as for drive 2 below.
    EXPECT_EQ(drives[1].model, "JMicron Tech");
    EXPECT_EQ(drives[2].note, "kein Gesundheitslog lesbar (Windows-Fehler 1117)");
    EXPECT_EQ(drives[2].model, "Platte 2");
    for (const SmartInfo& info : drives) EXPECT_EQ(info.kind, SmartKind::NoValues);

    // The reliability counter has the SATA drive's wear, temperature and hours.
    tools_.powershell = ToolRun{0, R"([{"DeviceId":0,"Wear":3,"Temperature":33,"PowerOnHours":4100}])", ""};
    drives = read();
    EXPECT_EQ(drives[0].kind, SmartKind::WithTemperature);
    EXPECT_EQ(drives[0].percent_used, 3);
    EXPECT_EQ(drives[0].power_on_hours, 4100u);
    EXPECT_EQ(drives[0].note, "Werte aus dem Windows-Zuverlässigkeitszähler (ohne Schreibmenge)");
    EXPECT_EQ(drives[1].kind, SmartKind::NoValues);
    // The counter gives no written amount, so nothing may be stored for the day.
    EXPECT_TRUE(state_.last.empty());
}

TEST_F(DriveReaderTest, ElevatedWaysInOrder) {
    testing::HealthLog log;
    log.temperature_k = 305;
    log.units_written_low = 4'000'000;
    // The request serves as the header of the answer, and the health log is copied in at byte 144.
    Bytes pass_through_answer = nvme_pass_through_request();
    const Bytes log_bytes = log.bytes();
    std::copy(log_bytes.begin(), log_bytes.end(), pass_through_answer.begin() + 144);
    // An ATA answer here is a 48-byte header followed by the SMART data. Attribute 194 is the
    // temperature, and 241 counts 512-byte sectors: 1,000,000,000 of them make 0.512 TB.
    Bytes ata_answer(48, 0);
    const Bytes sat = testing::smart_data({{194, 31}, {241, 1'000'000'000}});
    ata_answer.insert(ata_answer.end(), sat.begin(), sat.end());

    // 0: NVMe behind a USB bridge; 1: SATA bridge; 2: USB, nothing; 3: SATA, nothing.
    for (std::uint32_t n : {0u, 1u, 2u, 3u}) {
        drives_.drives[n].descriptor =
            testing::descriptor(n == 3 ? kBusSata : kBusUsb, "", "Box", "SN" + std::to_string(n));
    }
    drives_.drives[0].pass_through = ok(pass_through_answer);
    drives_.drives[1].ata = ok(ata_answer);
    // The stored totals are chosen for small differences: 2.048 - 2.0 TB gives 48 GB for drive 0,
    // and 0.512 - 0.5 TB gives 12 GB for drive 1.
    state_ = {"2026-03-14", {{"SN0", 2.0}, {"SN1", 0.5}}, {}};

    const auto drives = read();
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0].kind, SmartKind::WithTemperature);
    EXPECT_DOUBLE_EQ(drives[0].tb_written, 2.048);
    EXPECT_NEAR(drives[0].written_today_gb, 48, 1e-9);
    EXPECT_EQ(drives[0].note, "Werte über die USB-Brücke (NVMe-Durchreichen bzw. SAT)");
    EXPECT_EQ(drives[1].kind, SmartKind::WithTemperature);
    EXPECT_DOUBLE_EQ(drives[1].temperature_c, 31);
    EXPECT_NEAR(drives[1].written_today_gb, 12, 1e-9);
    EXPECT_EQ(drives[1].note, "Werte über die USB-Brücke (NVMe-Durchreichen bzw. SAT)");
    EXPECT_EQ(drives[1].model, "Box");
    EXPECT_EQ(drives[2].note, "von der USB-Brücke nicht geliefert (NVMe-Durchreichen und SAT ohne Erfolg)");
    EXPECT_EQ(drives[3].note, "SATA-SMART ohne Admin nicht lesbar (Windows-Fehler 50) · SAT-SMART liefert keine Werte");

    // A drive with values is opened once; the others a second time with rights.
    EXPECT_EQ(drives_.opened.size(), 16u + 4u);
}

TEST_F(DriveReaderTest, GarbageAnswersGiveValuesInRangeOrNone) {
    drives_.drives[0].descriptor = Bytes(1024, 0xFF);
    Bytes garbage(560, 0xFF);
    drives_.drives[0].health_log = ok(garbage);
    drives_.drives[0].identify = ok(Bytes(4144, 0xFF));
    // Far too short to hold a log at byte 144, so this way has to be given up without reading past
    // the end.
    drives_.drives[0].pass_through = ok(Bytes(2, 0xFF));
    drives_.drives[0].ata = ok(Bytes(100000, 0xFF));
    const auto drives = read();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].model, "Platte 0");  // every string offset points outside
    // Four bytes of FF are taken over as they are, so an unknown bus type must do no harm further
    // on.
    EXPECT_EQ(drives[0].bus_type, 0xFFFFFFFFu);
    // The SAT table holds only unknown ids: values, but all zero.
    EXPECT_EQ(drives[0].kind, SmartKind::NoTemperature);
    EXPECT_EQ(drives[0].percent_used, 0);
    // An amount that was not reported is marked as missing, so it cannot be mistaken for zero
    // bytes written.
    EXPECT_FALSE(drives[0].has_written_total);
    EXPECT_EQ(drives[0].note, "Werte über die USB-Brücke (NVMe-Durchreichen bzw. SAT)");
}

}  // namespace
}  // namespace tw
