/*
 * Runs a reader on a background thread, over and over with a pause between, and keeps the newest
 * list for other threads to fetch. The list and its delivery count sit behind one mutex; a second
 * one guards the stop flag, and the destructor sets it, wakes the pause and waits for the thread
 * to end.
 */
#include "smart/smart_thread.h"

#if defined(__linux__) || defined(__MINGW32__)
#include <pthread.h>  // pthread_setname_np
#endif

namespace tw {
namespace {

void name_this_thread() {
#if defined(__linux__) || defined(__MINGW32__)
    pthread_setname_np(pthread_self(), "smart");
#endif
}

}  // namespace

void SharedSmartResult::store(std::vector<SmartInfo> drives) {
    const std::lock_guard lock(mutex_);
    drives_ = std::move(drives);
    ++deliveries_;
}

std::optional<std::vector<SmartInfo>> SharedSmartResult::latest() const {
    const std::lock_guard lock(mutex_);
    return drives_;
}

std::uint64_t SharedSmartResult::deliveries() const {
    const std::lock_guard lock(mutex_);
    return deliveries_;
}

SmartReaderThread::SmartReaderThread(Reader read, std::chrono::milliseconds pause)
    : read_(std::move(read)), pause_(pause), thread_([this] { run(); }) {}

SmartReaderThread::~SmartReaderThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SmartReaderThread::run() noexcept {
    name_this_thread();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Unlocked during the read so that the destructor can set the flag meanwhile; its join
        // still waits for that read.
        lock.unlock();
        try {
            result_->store(read_());
        } catch (...) {
            // A failed read keeps the previous list; the next one may work.
        }
        lock.lock();
        wake_.wait_for(lock, pause_, [this] { return stopping_; });
    }
}

std::shared_ptr<SharedSmartResult> SmartThreadSlot::start(const std::function<SmartReaderThread::Reader()>& make_reader,
                                                          std::chrono::milliseconds pause) {
    const std::lock_guard lock(mutex_);
    // Later calls get the running thread's result, and their reader and pause are ignored.
    if (!thread_) thread_ = std::make_unique<SmartReaderThread>(make_reader(), pause);
    return thread_->result();
}

}  // namespace tw
