// The version feed over arbitrary bytes: the text up to the first NUL is the
// feed, the rest the downloaded file. Whatever the members hold, nothing
// crashes, a parsed feed never verifies without a signature by the key, the
// version order is strict and the address rule holds.
#include <algorithm>

#include "fuzz_support.h"
#include "update/feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    std::string_view rest = fuzz::bytes_of(data, size);
    const std::string_view text = fuzz::take_until(rest, '\0');
    // A key nobody has the secret half of in this target: the published test 1 key of RFC 8032.
    static const feed::FeedSettings settings = [] {
        feed::FeedSettings made{"dl.taktwerk.example", "taktwerk", {}, true};
        const auto key = crypto::from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
        std::copy(key->begin(), key->end(), made.key.begin());
        return made;
    }();

    const auto parsed = feed::parse_feed(text);
    if (!parsed) return 0;
    const feed::Feed& entry = *parsed;
    for (char c : entry.sha256) FUZZ_CHECK(c < 'A' || c > 'Z');

    const Status verified = feed::verify_download(entry, rest, "0.0.0", settings);
    FUZZ_CHECK(!verified);  // no valid signature can come out of random input
    if (feed::address_ok(entry.url, settings)) {
        FUZZ_CHECK(entry.url.starts_with("https://dl.taktwerk.example/"));
        FUZZ_CHECK(entry.url.find("..") == std::string::npos);
        FUZZ_CHECK(entry.url.find(' ') == std::string::npos);
    }
    FUZZ_CHECK(!(feed::is_newer(entry.version, feed::kProgramVersion) &&
                 feed::is_newer(feed::kProgramVersion, entry.version)));
    FUZZ_CHECK(!feed::is_newer(entry.version, entry.version));
    return 0;
}
