/*
 * Runs an update check on a detached thread and tells a window when it is over. The gate closes in
 * start_update_check, the worker leaves its outcome in the mailbox and posts the message, and
 * take_update_report collects the outcome and opens the gate again.
 */
#include "update/update_worker_win.h"

#include <exception>
#include <thread>

#include "update/update_win.h"

namespace tw::update {
namespace {

UpdateGate g_gate;        // process-wide: one check at a time
UpdateMailbox g_mailbox;  // the worker's one result

// An exception leaving a thread would end the whole program, so both steps catch everything. The
// preset error remains when something other than a std::exception was thrown.
void run_check(HWND window, UINT done_message, const std::string& reason) noexcept {
    Result<std::string> result = fail("Update-Prüfung abgebrochen");
    try {
        result = check_and_update_now();
    } catch (const std::exception& error) {
        result = fail(std::string("Update-Prüfung abgebrochen: ") + error.what());
    } catch (...) {
    }
    try {
        g_mailbox.put({reason, std::move(result)});
    } catch (...) {
    }
    // Posted even if storing failed, because the gate opens only when the window reacts.
    PostMessageW(window, done_message, 0, 0);
}

}  // namespace

bool start_update_check(HWND window, UINT done_message, const std::string& reason) {
    if (!g_gate.try_start()) return false;
    try {
        // The thread gets its own copy of the reason, so the caller's string may go away.
        std::thread(run_check, window, done_message, reason).detach();
    } catch (const std::exception& error) {
        // No thread: report it like a failed check.
        g_mailbox.put({reason, fail(std::string("Update-Prüfung nicht startbar: ") + error.what())});
        PostMessageW(window, done_message, 0, 0);
    }
    return true;
}

// To be called once for each done message; until then further checks are refused, so a waiting
// result is not overwritten.
std::optional<UpdateReport> take_update_report() {
    g_gate.finished();
    const auto outcome = g_mailbox.take();
    if (!outcome) return std::nullopt;
    return report_for(*outcome);
}

}  // namespace tw::update
