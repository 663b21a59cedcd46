#pragma once
// The update check: fetch the feed, refuse what is not newer or not on the
// maker's server, download, verify, swap. The system side (curl, files, the
// swap itself) comes through UpdateSystem so the order is decided here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "update/feed.h"

namespace tw::update {

// The feed itself never needs more.
inline constexpr std::uint64_t kFeedLimitBytes = 64 * 1024;
inline constexpr const char* kNewFile = "Taktwerk.neu.exe";
inline constexpr const char* kOldFile = "Taktwerk.alt.exe";
inline constexpr const char* kReadyFile = "Taktwerk.bereit";

// The downloaded file, open with writes denied until it is swapped in.
class HeldFile {
public:
    virtual ~HeldFile() = default;
    virtual Result<std::uint64_t> size() = 0;
    virtual Result<std::string> read() = 0;
};

class UpdateSystem {
public:
    virtual ~UpdateSystem() = default;
    // curl with `args` (after its fixed transfer options): the standard
    // output, or the error text.
    virtual Result<std::string> curl(const std::vector<std::string>& args) = 0;
    virtual Result<std::string> running_program() = 0;
    virtual void remove_file(const std::string& path) = 0;
    virtual Result<std::unique_ptr<HeldFile>> hold(const std::string& path) = 0;
    // Ends the hold once the file is in place; on failure the rollback is done.
    virtual Status swap_and_restart(const std::string& exe, const std::string& fresh,
                                    std::unique_ptr<HeldFile> held) = 0;
    // Apps & Features shows the new version (only outside the test root).
    virtual void refresh_apps_entry(const std::string& exe, const std::string& version) = 0;
};

// The fixed transfer rules: HTTPS only, also for redirects, TLS 1.2 or newer, 300 s.
std::vector<std::string> curl_arguments(const std::vector<std::string>& own);
std::string curl_failure_text(std::string_view error_output);

Result<std::string> check_and_update(UpdateSystem& system, const feed::FeedSettings& settings);

}  // namespace tw::update

namespace tw::update {

// What a failed swap reports: the reason, then whether the old version is
// back in place or the rollback itself failed.
std::string swap_failure_text(std::string_view reason, std::string_view detail, const Status& rollback,
                              std::string_view old_copy);

}  // namespace tw::update
