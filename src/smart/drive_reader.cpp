/*
 * Collects one SmartInfo per drive by going from the route that needs no rights to those that do.
 * The plain queries run first, the elevated pass-through only when they gave no values, and the
 * reliability counters are merged last. The same SmartInfo travels through all steps, and its note
 * records where values came from or why they are missing.
 */
#include "smart/drive_reader.h"

#include "smart/reliability.h"
#include "smart/storage_layout.h"

namespace tw {
namespace {

// Calls one query and hands back the answer only when the call succeeded.
std::optional<Bytes> ask(OpenDrive& drive, std::uint32_t code, const Bytes& request, std::size_t answer_size,
                         unsigned long* error_out = nullptr) {
    IoAnswer answer = drive.control(code, request, answer_size);
    // Written on success too, as 0, so the caller's variable reflects this call.
    if (error_out != nullptr) *error_out = answer.error;
    if (answer.error != 0) return std::nullopt;
    return std::move(answer.bytes);
}

std::string missing_log_note(std::uint32_t bus_type, unsigned long error) {
    const std::string code = std::to_string(error);
    switch (bus_type) {
        case kBusUsb:
            return "von der USB-Brücke nicht geliefert (kein NVMe-Log; NVMe-Durchreichen und SAT "
                   "brauchen Admin)";
        case kBusSata: return "SATA-SMART ohne Admin nicht lesbar (Windows-Fehler " + code + ")";
        default: return "kein Gesundheitslog lesbar (Windows-Fehler " + code + ")";
    }
}

// Keeps identity and note; takes the decoded values.
void take_values(SmartInfo& info, SmartInfo values) {
    // The identity is moved out of info before info is overwritten. Whatever is not listed here,
    // such as limits, comes from the new values.
    values.model = std::move(info.model);
    values.serial = std::move(info.serial);
    values.note = std::move(info.note);
    values.drive_number = info.drive_number;
    values.bus_type = info.bus_type;
    info = std::move(values);
}

void read_without_rights(OpenDrive& drive, SmartInfo& info) {
    const DriveIdentity identity = [&] {
        const auto answer =
            ask(drive, storage::kIoctlStorageQueryProperty, device_descriptor_query(), kDeviceDescriptorBufferSize);
        return parse_device_descriptor(answer ? std::optional<ByteView>(*answer) : std::nullopt, info.drive_number);
    }();
    info.model = identity.model;
    info.serial = identity.serial;
    info.bus_type = identity.bus_type;

    const Bytes log_query = nvme_health_log_query();
    unsigned long error = 0;
    const auto log_answer = ask(drive, storage::kIoctlStorageQueryProperty, log_query, log_query.size(), &error);
    const auto values = log_answer ? health_from_query_answer(*log_answer) : std::nullopt;
    if (!values) {
        // error is 0 when the call succeeded but its answer could not be decoded; outside the USB
        // case the note then shows code 0.
        info.note = missing_log_note(info.bus_type, error);
        return;
    }
    // This must come before the limits are set, since it replaces the whole struct and would wipe
    // them.
    take_values(info, *values);
    const Bytes identify_query = nvme_identify_query();
    const auto identify = ask(drive, storage::kIoctlStorageQueryProperty, identify_query, identify_query.size());
    if (const auto limits = identify ? limits_from_identify_answer(*identify) : std::nullopt) {
        info.has_limits = true;
        info.warning_limit_c = limits->warning_c;
        info.critical_limit_c = limits->critical_c;
    }
}

std::optional<SmartInfo> read_elevated(OpenDrive& drive) {
    const Bytes pass_through = nvme_pass_through_request();
    if (const auto answer = ask(drive, storage::kIoctlStorageProtocolCommand, pass_through, pass_through.size())) {
        // An answer that arrives but does not decode is treated like a failed call, and the ATA
        // way is tried next.
        if (auto values = health_from_pass_through_answer(*answer)) return values;
    }
    const Bytes ata = ata_smart_read_request();
    if (const auto answer = ask(drive, storage::kIoctlAtaPassThrough, ata, ata.size()))
        return values_from_ata_answer(*answer);
    return std::nullopt;
}

void try_elevated(DriveAccess& drives, SmartInfo& info) {
    auto drive = drives.open(info.drive_number, DriveAccess::Rights::ReadWrite);
    if (!drive) {
        // The note already holds the reason from the query without rights, so the hint is
        // appended. Other open errors leave that note as it is.
        if (drive.error() == kErrorAccessDenied) info.note += " · " + std::string(kSmartNeedsAdminHint);
        return;
    }
    if (auto values = read_elevated(**drive)) {
        take_values(info, std::move(*values));
        info.note = "Werte über die USB-Brücke (NVMe-Durchreichen bzw. SAT)";
    } else if (info.bus_type == kBusUsb) {
        // Replaced rather than extended: the earlier USB note says that admin rights are needed,
        // which no longer fits after an elevated attempt.
        info.note = "von der USB-Brücke nicht geliefert (NVMe-Durchreichen und SAT ohne Erfolg)";
    } else {
        info.note += " · SAT-SMART liefert keine Werte";
    }
}

}  // namespace

std::vector<SmartInfo> read_all_drives(const SmartSources& sources, SmartDayState& day_state,
                                       const std::string& today) {
    const std::vector<ReliabilityRecord> counters = read_reliability_counters(sources.tools);
    std::vector<SmartInfo> drives;
    for (std::uint32_t number = 0; number < kDriveNumbers; ++number) {
        SmartInfo info;
        info.drive_number = number;
        {
            auto drive = sources.drives.open(number, DriveAccess::Rights::Query);
            // A number that cannot be opened is skipped and does not end the loop, because drive
            // numbers can have gaps.
            if (!drive) continue;
            read_without_rights(**drive, info);
        }  // closed before the drive is opened again with more rights
        if (info.kind == SmartKind::NoValues) try_elevated(sources.drives, info);
        if (info.has_written_total) {
            const auto today_gb = written_today(day_state, today, drive_key(info), info.tb_written);
            // The flag separates an unknown amount from a real zero, as both leave
            // written_today_gb at 0.
            info.has_written_today = today_gb.has_value();
            info.written_today_gb = today_gb.value_or(0);
        }
        merge_reliability(info, counters);
        drives.push_back(std::move(info));
    }
    return drives;
}

}  // namespace tw
