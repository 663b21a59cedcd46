/*
 * Ties the safety net's in-memory state to its file on disk. A change goes through
 * update_safety_net, which loads the record, lets a callback alter it and writes it back under one
 * process lock, while a plain lookup only loads it. A profile's content is known by the hash of
 * its file's bytes, taken anew at each lookup, so an edited file no longer matches its old lock.
 * The guard at the end and the command-line release are built from these same steps.
 */
#include "sicherheitsnetz/safety_net_file.h"

#include "base/app_paths.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "profil/assignment.h"
#include "sicherheitsnetz/safety_net_texts.h"
#include "update/crypto.h"

namespace tw {
namespace {

constexpr const char* kFileName = "sicherheitsnetz.json";
// Longer than any read-change-write takes; a process that hangs with the
// lock must not stop the others for good.
constexpr unsigned kLockWaitMs = 10'000;

std::string file_path() {
    return app_paths::data_file(kFileName);
}

std::optional<std::string> fingerprint_of(const std::string& profile_file) {
    const auto bytes = read_file(profile_path(profile_file));
    if (!bytes) return std::nullopt;
    return crypto::sha256_hex(*bytes);
}

// Forgets the card's failures and locks; the profiles that were locked.
std::vector<std::string> release_card(const GpuCard& card) {
    std::vector<std::string> released;
    (void)update_safety_net([&](SafetyNet& net) {
        const auto found = net.cards.find(card_key(card));
        if (found == net.cards.end()) return false;
        // Taken before release() forgets the records. A card with one failure and no lock also
        // gives true, so the forgotten failure reaches the file although no profile is named.
        const bool any_content = !found->second.contents.empty();
        for (const ContentRecord& content : found->second.contents) {
            if (content.locked) released.push_back(content.profile_file);
        }
        release(net, card_key(card));
        return any_content;
    });
    return released;
}

}  // namespace

int probation_minutes(const SettingsStore& settings) {
    const auto text = settings.get("SICHERHEITSNETZ_MINUTEN");
    const auto minutes = text ? parse_int32(trim(*text)) : std::nullopt;
    // Out of range means the default, not the nearest limit: "0" and "500" both give 10, as do a
    // missing entry and text that is no number.
    if (!minutes || *minutes < 1 || *minutes > 120) return kDefaultProbationMinutes;
    return *minutes;
}

NetTime net_time_now() {
    // The order must match the fields of NetTime.
    return {unix_time_now(), local_now(), seconds_since_system_start()};
}

SafetyNet load_safety_net() {
    // Takes no lock of its own. A reader relies on the file being replaced whole, and a writer
    // calls this with the lock already held.
    const auto text = read_file(file_path());
    return text ? parse_safety_net(*text) : SafetyNet{};
}

// The load comes after the lock, and the lock lasts until the return; otherwise two processes
// could start from the same state and the later write would drop the other's change. For the same
// reason `change` must not call this function again: the outer write would overwrite the inner
// one. When `change` returns false, whatever it did to `net` is dropped and the result is success.
Status update_safety_net(const std::function<bool(SafetyNet&)>& change) {
    const std::string path = file_path();
    // Another data folder (another install root) has its own lock.
    const ProcessLock lock(file_lock_name("TaktwerkSicherheitsnetz", path).c_str(), kLockWaitMs);
    SafetyNet net = load_safety_net();
    if (!change(net)) return {};
    return write_file_atomic(path, serialize_safety_net(net));
}

// The result points into `net`, which must outlive it. Null also stands for a file that cannot be
// read now.
const ContentRecord* held_back(const SafetyNet& net, const GpuCard& card, const std::string& profile_file) {
    const std::string key = card_key(card);
    if (!any_lock(net, key)) return nullptr;  // the file is read only for a card with a lock
    const auto fingerprint = fingerprint_of(profile_file);
    return fingerprint ? lock_of(net, key, *fingerprint) : nullptr;
}

bool open_probation(SafetyNet& net, const GpuCard& card, const std::string& profile_file,
                    const Result<ProfileComparison>& checked, const NetTime& now) {
    auto fingerprint = fingerprint_of(profile_file);
    if (!fingerprint) return false;
    // The braces follow the field order of Probation. A comparison that failed still opens the
    // probation, only without striking values.
    begin_probation(net, card_key(card),
                    {profile_file, std::move(*fingerprint), now.unix_s, format_time_stamp(now.local),
                     checked ? striking_values(*checked) : std::vector<std::string>{}});
    return true;
}

std::optional<std::string> release_and_log(const GpuCard& card) {
    const std::vector<std::string> released = release_card(card);
    // Also the way out when merely a failure without a lock was forgotten: no log line then.
    if (released.empty()) return std::nullopt;
    const std::string line =
        "Freigegeben: SUBSYS " + card.subsys + " – " + join(released, ", ") + " wird wieder automatisch geladen";
    append_to_log(line);
    return line;
}

CommandLineRelease release_from_command_line(const Result<std::vector<GpuCard>>& cards, const std::string& subsys) {
    if (!cards) return {false, "FEHLER: " + cards.error() + "\n"};
    if (subsys.empty()) return {false, "FEHLER: SUBSYS fehlt (--freigeben <SUBSYS>, siehe --lesen)\n"};
    const auto card = card_with_subsys(*cards, subsys, "freigeben");
    if (!card) return {false, "FEHLER: " + card.error() + "\n"};
    // The first star opens the Result, the second follows the pointer inside it.
    const auto released = release_and_log(**card);
    // Nothing to release counts as success, so repeating the command is no error.
    if (!released) return {true, "SUBSYS " + (*card)->subsys + ": kein Profil gesperrt – nichts zu tun\n"};
    return {true, *released + " (der Tray beim nächsten Durchgang)\n"};
}

std::optional<std::string> SafetyNetGuard::held_back(const GpuCard& card, const std::string& profile_file) {
    const SafetyNet net = load_safety_net();
    // The lock points into the local `net`, so its text is built before returning. The tw:: is
    // needed because the method's own name hides the free function.
    const ContentRecord* lock = tw::held_back(net, card, profile_file);
    return lock ? std::optional(held_back_text(*lock)) : std::nullopt;
}

std::optional<std::string> SafetyNetGuard::loaded(const GpuCard& card, const std::string& profile_file,
                                                  const Result<ProfileComparison>& read_back) {
    std::optional<std::string> note;
    (void)update_safety_net([&](SafetyNet& net) {
        if (tw::held_back(net, card, profile_file) != nullptr) {
            note = "Hinweis: " + profile_file +
                   " bleibt für das automatische Laden gesperrt (freigeben im Fenster oder mit --freigeben " +
                   card.subsys + ")";
        }
        // The probation opens even for a locked content. The clock is read here, after the wait
        // for the process lock, so that wait does not use up probation time.
        return open_probation(net, card, profile_file, read_back, clock_());
    });
    return note;
}

}  // namespace tw
