#pragma once
// The tray's update check runs on a worker thread; its one result waits in
// a mailbox until the tray window takes it.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"

namespace tw::update {

struct UpdateOutcome {
    std::string reason;  // "automatisch", "Start" or "manuell"
    Result<std::string> result;
};

class UpdateMailbox {
public:
    // An unread older result is replaced.
    void put(UpdateOutcome outcome);
    std::optional<UpdateOutcome> take();

private:
    std::mutex lock_;
    std::optional<UpdateOutcome> slot_;
};

// What the tray does with a result.
struct UpdateReport {
    std::string log_line;
    std::optional<std::string> balloon;
    bool quit = false;  // the new version takes over once this process ends
};
UpdateReport report_for(const UpdateOutcome& outcome);

// Set while a check runs; only one at a time.
class UpdateGate {
public:
    // False when a check already runs.
    bool try_start() { return !running_.exchange(true); }
    void finished() { running_.store(false); }

private:
    std::atomic<bool> running_{false};
};

inline constexpr std::string_view kAlreadyRunning = "Update-Prüfung läuft schon";

}  // namespace tw::update
