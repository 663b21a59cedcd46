#pragma once
// The SMART reader thread "smart": reads at once, then every 900 s, and
// shares its latest complete list under a lock. One per process; whoever
// (re)builds monitoring state attaches to the same result.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "smart/smart_info.h"

namespace tw {

inline constexpr std::chrono::seconds kSmartReadPause{900};

class SharedSmartResult {
public:
    void store(std::vector<SmartInfo> drives);
    // A copy of the last list; nothing before the first read ended.
    std::optional<std::vector<SmartInfo>> latest() const;
    // How many lists were stored: a reader can tell a new list from the one
    // it already has.
    std::uint64_t deliveries() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::vector<SmartInfo>> drives_;
    std::uint64_t deliveries_ = 0;
};

class SmartReaderThread {
public:
    using Reader = std::function<std::vector<SmartInfo>()>;

    SmartReaderThread(Reader read, std::chrono::milliseconds pause);
    SmartReaderThread(const SmartReaderThread&) = delete;
    SmartReaderThread& operator=(const SmartReaderThread&) = delete;
    // Ends the pause at once, then waits for a read in progress.
    ~SmartReaderThread();

    std::shared_ptr<SharedSmartResult> result() const { return result_; }

private:
    void run() noexcept;

    Reader read_;
    std::chrono::milliseconds pause_;
    std::shared_ptr<SharedSmartResult> result_ = std::make_shared<SharedSmartResult>();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// The one reader of a process: the first start creates it with `make_reader`,
// every later start returns the same result.
class SmartThreadSlot {
public:
    std::shared_ptr<SharedSmartResult> start(const std::function<SmartReaderThread::Reader()>& make_reader,
                                             std::chrono::milliseconds pause = kSmartReadPause);

private:
    std::mutex mutex_;
    std::unique_ptr<SmartReaderThread> thread_;
};

}  // namespace tw
