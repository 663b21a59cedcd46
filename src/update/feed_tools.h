#pragma once
// The maker's two console modes: the public half of a signing key file, and a
// signed feed entry for an executable.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/feed.h"

namespace tw::feed {

// "--feed-schluessel": 64 lower-case hexadecimal digits and "\n".
Result<std::string> public_key_text(const std::string& key_file);

// "--feed-erzeugen": the pretty-printed JSON entry and "\n". Refused when the
// signature does not verify against `settings`' key.
Result<std::string> create_entry(const std::string& exe, const std::string& version, const std::string& url,
                                 const std::string& key_file, const FeedSettings& settings);

// The `count` arguments after the first `option`; nothing when fewer follow.
std::optional<std::vector<std::string>> arguments_after(const std::vector<std::string>& args, std::string_view option,
                                                        std::size_t count);

inline constexpr std::string_view kCreateUsage = "Aufruf: --feed-erzeugen <exe> <version> <url> <schluessel-datei>\n";

}  // namespace tw::feed
