/*
 * Decides the order of a self-update, while UpdateSystem does the transfers and file work. The
 * feed is fetched and parsed, then the version and the download address are checked before the
 * program itself is downloaded next to the running one. The download is held open from before its
 * size check until the swap, so the bytes that were verified are the ones put in place. A failure
 * up to verification ends with an error and leaves the installed program untouched.
 */
#include "update/update_check.h"

#include "base/paths.h"
#include "base/text.h"

namespace tw::update {

std::vector<std::string> curl_arguments(const std::vector<std::string>& own) {
    // -f makes an HTTP error a failed run, so an error page is not parsed as a feed; -sS hides the
    // progress display but keeps the error text for curl_failure_text.
    std::vector<std::string> args{"-fsS",   "--proto",   "=https",     "--proto-redir",
                                  "=https", "--tlsv1.2", "--max-time", "300"};
    args.insert(args.end(), own.begin(), own.end());
    return args;
}

std::string curl_failure_text(std::string_view error_output) {
    return "Server-Abruf fehlgeschlagen (" + std::string(trim(to_valid_utf8(error_output))) + ")";
}

Result<std::string> check_and_update(UpdateSystem& system, const feed::FeedSettings& settings) {
    const auto feed_text = system.curl({"--max-filesize", std::to_string(kFeedLimitBytes), feed::feed_url(settings)});
    if (!feed_text) return fail(feed_text.error());
    // curl stops at the limit; a transfer that still brought more is not read.
    if (feed_text->size() > kFeedLimitBytes) {
        return fail("version.json unlesbar: mehr als " + std::to_string(kFeedLimitBytes) + " Bytes");
    }
    const auto feed = feed::parse_feed(*feed_text);
    if (!feed) return fail(feed.error());
    // An equal or older version is a normal result, not an error.
    if (!feed::is_newer(feed->version, feed::kProgramVersion)) {
        return "Schon aktuell (" + std::string(feed::kProgramVersion) + ")";
    }
    if (!feed::address_ok(feed->url, settings)) return fail(std::string(feed::kNotOwnServer));

    const auto exe = system.running_program();
    if (!exe) return fail(exe.error());
    // The same folder as the program, so the swap is a plain rename within one volume.
    const std::string fresh = join_path(parent_path(*exe), kNewFile);
    system.remove_file(fresh);
    const auto fetched = system.curl({"--max-filesize", std::to_string(feed->size), "-o", fresh, feed->url});
    if (!fetched) {
        system.remove_file(fresh);
        return fail(fetched.error());
    }

    // Collects the outcome of the steps below, so that one place closes and deletes a rejected
    // download.
    Status verified;
    auto held = system.hold(fresh);
    if (!held) {
        verified = fail(held.error());
    } else if (const auto size = (*held)->size(); !size) {
        verified = fail(size.error());
    } else if (*size != feed->size) {
        // Checked on disk first: a file of the wrong size is never read.
        verified = fail(feed::wrong_size_text(*size, feed->size));
    } else if (const auto bytes = (*held)->read(); !bytes) {
        verified = fail(bytes.error());
    } else {
        verified = feed::verify_download(*feed, *bytes, feed::kProgramVersion, settings);
    }
    if (!verified) {
        // Closed before the delete, since Windows can keep a deleted file's name in use while a
        // handle is open. Without a hold there is nothing to close.
        if (held) held->reset();
        system.remove_file(fresh);
        return fail(verified.error());
    }
    if (const Status swapped = system.swap_and_restart(*exe, fresh, std::move(*held)); !swapped) {
        return fail(swapped.error());
    }
    // Only after a successful swap, so the list does not show a version that was rolled back.
    system.refresh_apps_entry(*exe, feed->version);
    // report_for recognises an installed update by the opening words "Update auf"; changing them
    // here alone would keep the tray from quitting.
    return "Update auf " + feed->version + " eingespielt, startet neu";
}

}  // namespace tw::update

namespace tw::update {

// Reason R and detail D give "R, alte bleibt: D" after a good rollback. After a failed one the
// text also names the rollback error and where the old copy lies.
std::string swap_failure_text(std::string_view reason, std::string_view detail, const Status& rollback,
                              std::string_view old_copy) {
    std::string text(reason);
    if (rollback) {
        text += ", alte bleibt";
        if (!detail.empty()) text += ": " + std::string(detail);
        return text;
    }
    if (!detail.empty()) text += ": " + std::string(detail);
    return text + "; Rückkehr zur alten Fassung fehlgeschlagen (" + rollback.error() + "), sie liegt als " +
           std::string(old_copy);
}

}  // namespace tw::update
