// curl for the program's two transfers: the feed to standard output and the
// download to a file. Every call is recorded.
#include "werkzeuge/werkzeug_sim.h"

#include <charconv>
#include <optional>

#include "base/system.h"

namespace tw::werkzeug_sim {
namespace {

struct Call {
    std::string url;
    std::optional<std::string> output_file;
    // Empty means no limit.
    std::optional<std::uint64_t> max_size;
};

// An option that takes a value is consumed together with it, so the value is not mistaken for the
// URL. Unknown options are skipped alone, and the last bare argument wins as the URL.
Call read_call(const std::vector<std::string>& args) {
    Call call;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (arg == "-o" && has_value) {
            call.output_file = args[++i];
        } else if (arg == "--max-filesize" && has_value) {
            std::uint64_t limit = 0;
            const std::string& text = args[++i];
            if (std::from_chars(text.data(), text.data() + text.size(), limit).ec == std::errc()) call.max_size = limit;
        } else if ((arg == "--proto" || arg == "--proto-redir" || arg == "--max-time") && has_value) {
            // Without this skip, a value such as "=https" would be taken for the URL.
            ++i;
        } else if (!arg.starts_with("-")) {
            call.url = arg;
        }
    }
    return call;
}

// A scripted exit code wins over any body, and "datei" wins over "text".
ToolRun answer(const nlohmann::json& entry, const Call& call) {
    if (entry.contains("exit_code")) {
        return {entry["exit_code"].get<unsigned long>(), "", entry.value("fehler", std::string()) + "\n"};
    }
    std::string body;
    if (entry.contains("datei")) {
        const auto bytes = read_file(entry["datei"].get<std::string>());
        if (!bytes) return {37, "", "curl: (37) Couldn't read file\n"};
        body = *bytes;
    } else {
        body = entry.value("text", std::string());
    }
    // Checked before writing, so an oversized body leaves the output file untouched. A body of
    // exactly the limit passes: with limit 100, 100 bytes succeed and 101 give exit code 63.
    if (call.max_size && body.size() > *call.max_size) return {63, "", "curl: (63) Maximum file size exceeded\n"};
    if (!call.output_file) return {0, body, ""};
    if (!write_file_flushed(*call.output_file, body))
        return {23, "", "curl: (23) Failure writing output to destination\n"};
    return {0, "", ""};
}

}  // namespace

ToolRun run_curl(const std::string& state_file, const std::vector<std::string>& args) {
    auto state = read_state(state_file);
    if (!state) return {2, "", "curl-Attrappe: " + state.error() + "\n"};
    (*state)["calls"].push_back(args);
    const Call call = read_call(args);
    // The default answer for a URL the state does not list; the match is on the exact string.
    ToolRun result{6, "", "curl: (6) Could not resolve host: " + call.url + "\n"};
    const nlohmann::json& urls = (*state)["urls"];
    if (urls.is_object() && urls.contains(call.url)) result = answer(urls[call.url], call);
    // Saved after the answer is built; if saving fails, exit code 2 replaces the answer, though a
    // download may already be written.
    if (auto saved = write_state(state_file, *state); !saved) return {2, "", "curl-Attrappe: " + saved.error() + "\n"};
    return result;
}

}  // namespace tw::werkzeug_sim
