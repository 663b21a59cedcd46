// The write-back over arbitrary exports and value triples. Input: a first
// line of triples "FEATURE/STATE=value" separated by blanks, then the bytes
// of the export. A write-back that succeeds keeps the encoding, changes the
// decoded text only inside the Value texts of the named STATEs, can be undone
// byte for byte, and reads back as the old profile with the new values.
#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz_support.h"
#include "profil/adrenalin_profile.h"
#include "profil/export_text.h"
#include "profil/profile_write_back.h"

namespace tw {
namespace {

std::vector<ProfileValueUpdate> read_updates(std::string_view line) {
    std::vector<ProfileValueUpdate> updates;
    for (std::string_view item : fuzz::split_at(line, ' ')) {
        const auto feature = fuzz::number(fuzz::take_until(item, '/'));
        const auto state = fuzz::number(fuzz::take_until(item, '='));
        const auto value = fuzz::number(item);
        if (feature && state && value) updates.push_back({*feature, *state, *value});
    }
    return updates;
}

const ProfileValueUpdate* update_for(const std::vector<ProfileValueUpdate>& updates, std::optional<int> feature_id,
                                     std::optional<int> state_id) {
    if (!feature_id || !state_id) return nullptr;
    const auto found = std::find_if(updates.begin(), updates.end(), [&](const auto& u) {
        return u.feature_id == *feature_id && u.state_id == *state_id;
    });
    return found == updates.end() ? nullptr : &*found;
}

std::string_view between(std::string_view text, const char* from, const char* to) {
    return text.substr(static_cast<std::size_t>(from - text.data()), static_cast<std::size_t>(to - from));
}

// Walks the old and the new text tag by tag; returns the old Value text of
// each update, which was written exactly once.
std::vector<std::string> check_only_values_changed(std::string_view old_text, std::string_view new_text,
                                                   const std::vector<ProfileValueUpdate>& updates) {
    std::vector<std::vector<std::string>> replaced(updates.size());
    TagScanner old_tags(old_text);
    TagScanner new_tags(new_text);
    const char* old_pos = old_text.data();
    const char* new_pos = new_text.data();
    std::optional<int> feature_id;
    for (;;) {
        const auto old_tag = old_tags.next();
        const auto new_tag = new_tags.next();
        FUZZ_CHECK(old_tag.has_value() == new_tag.has_value());
        if (!old_tag) break;
        FUZZ_CHECK(between(old_text, old_pos, old_tag->data()) == between(new_text, new_pos, new_tag->data()));
        old_pos = old_tag->data() + old_tag->size();
        new_pos = new_tag->data() + new_tag->size();

        const ExportElement element = element_of(*old_tag);
        if (element == ExportElement::feature) feature_id = attribute_number(*old_tag, kIdAttribute);
        const ProfileValueUpdate* update =
            element == ExportElement::state ? update_for(updates, feature_id, attribute_number(*old_tag, kIdAttribute))
                                            : nullptr;
        if (update == nullptr) {
            FUZZ_CHECK(*old_tag == *new_tag);
            continue;
        }
        const std::size_t start = attribute_start(*old_tag, kValueAttribute);
        FUZZ_CHECK(start != std::string_view::npos);
        const std::size_t end = old_tag->find('"', start);
        FUZZ_CHECK(end != std::string_view::npos);
        const std::string expected =
            std::string(old_tag->substr(0, start)) + std::to_string(update->value) + std::string(old_tag->substr(end));
        FUZZ_CHECK(*new_tag == expected);
        replaced[static_cast<std::size_t>(update - updates.data())].emplace_back(old_tag->substr(start, end - start));
    }
    FUZZ_CHECK(between(old_text, old_pos, old_text.data() + old_text.size()) ==
               between(new_text, new_pos, new_text.data() + new_text.size()));
    std::vector<std::string> old_values;
    for (const auto& texts : replaced) {
        FUZZ_CHECK(texts.size() == 1);
        old_values.push_back(texts.front());
    }
    return old_values;
}

// When every replaced Value was a number written plainly, writing those
// numbers back gives the original bytes: nothing else was touched.
void check_undo(std::string_view file_bytes, const std::string& rewritten,
                const std::vector<ProfileValueUpdate>& updates, const std::vector<std::string>& old_values) {
    std::vector<ProfileValueUpdate> undo = updates;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        const auto old_value = parse_int32(old_values[i]);
        if (!old_value || std::to_string(*old_value) != old_values[i]) return;
        undo[i].value = *old_value;
    }
    const auto restored = rewrite_profile_values(rewritten, undo);
    FUZZ_CHECK(restored.has_value());
    FUZZ_CHECK(*restored == file_bytes);
}

// A profile that read before reads afterwards, with exactly the new values.
void check_reader_agrees(std::string_view file_bytes, const std::string& rewritten,
                         const std::vector<ProfileValueUpdate>& updates) {
    const auto before = parse_profile(file_bytes);
    const auto after = parse_profile(rewritten);
    if (!before) return;
    FUZZ_CHECK(after.has_value());
    AdrenalinProfile expected = *before;
    for (ProfileFeature& feature : expected.features) {
        for (ProfileState& state : feature.states) {
            if (const auto* update = update_for(updates, feature.id, state.id)) state.value = update->value;
        }
    }
    FUZZ_CHECK(*after == expected);
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw;
    std::string_view input = fuzz::bytes_of(data, size);
    const std::vector<ProfileValueUpdate> updates = read_updates(fuzz::take_until(input, '\n'));
    const std::string_view file_bytes = input;

    const auto rewritten = rewrite_profile_values(file_bytes, updates);
    if (!rewritten) {
        const std::string& error = rewritten.error();
        FUZZ_CHECK(error == "STATE ohne Value" || error == "STATE-Value unvollständig" ||
                   error.starts_with("Profil enthält nur "));
        return 0;
    }
    FUZZ_CHECK(encoding_of(*rewritten) == encoding_of(file_bytes));
    const auto old_values = check_only_values_changed(decode_export(file_bytes), decode_export(*rewritten), updates);
    check_undo(file_bytes, *rewritten, updates, old_values);
    check_reader_agrees(file_bytes, *rewritten, updates);
    return 0;
}
