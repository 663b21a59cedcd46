/*
 * Ties SMART reading to the real drives, tools and clock of this machine: each read builds its
 * sources and takes a time sample of its own, and the reader thread repeats that same read.
 */
#include "smart/smart_win.h"

#include <chrono>

#include "base/system.h"
#include "base/system_tools_win.h"
#include "smart/drive_access_win.h"

namespace tw {

SmartClock smart_clock_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const LocalTime local = local_now();
    return {std::chrono::duration_cast<std::chrono::seconds>(now).count(),
            day_text(local.year, local.month, local.day)};
}

SmartSources windows_smart_sources() {
    return {windows_tools(), windows_drives()};
}

std::vector<SmartInfo> read_smart_now(bool persist_day_state) {
    return read_smart(windows_smart_sources(), persist_day_state, smart_clock_now());
}

std::shared_ptr<SharedSmartResult> start_smart_thread(bool persist_day_state) {
    // Lives until the process ends: the thread never stops on its own.
    static SmartThreadSlot* const slot = new SmartThreadSlot;
    // Both closures copy the flag, since the thread goes on calling the inner one long after this
    // call has returned.
    return slot->start([persist_day_state] {
        return SmartReaderThread::Reader([persist_day_state] { return read_smart_now(persist_day_state); });
    });
}

}  // namespace tw
