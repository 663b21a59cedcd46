/*
 * Replaces single numbers in an export while copying the rest of the file byte for byte. The bytes
 * are decoded together with a table that leads from a position in the decoded text to its offset
 * in the file. A tag scan over the decoded text collects the ranges to replace, and these are cut
 * out of the original bytes through that table. The result goes to a temporary file, which takes
 * the export's place only after it was written without error.
 */
#include "profil/profile_write_back.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/system.h"
#include "base/text.h"
#include "profil/export_text.h"

namespace tw {
namespace {

// One Value attribute to replace: the text between its quotes.
struct ValueEdit {
    std::size_t begin = 0;  // in the decoded text
    std::size_t end = 0;
    std::int32_t value = 0;
};

std::string not_all_values(std::size_t written, std::size_t wanted) {
    return "Profil enthält nur " + std::to_string(written) + " von " + std::to_string(wanted) +
           " Werten – nicht gespeichert";
}

// Finds every STATE the updates name. A STATE that occurs twice is rewritten
// twice and counted twice; an update whose STATE is missing fails even when
// such a double occurrence would make the totals agree.
class EditFinder {
public:
    // Holds only a view of the text and a reference to the updates, so both must outlive the
    // finder.
    EditFinder(std::string_view text, const std::vector<ProfileValueUpdate>& updates)
        : text_(text), updates_(updates), found_(updates.size(), false) {}

    // Callable on a temporary only, because it moves the collected edits out and leaves the finder
    // used up.
    Result<std::vector<ValueEdit>> find() && {
        TagScanner tags(text_);
        while (const auto tag = tags.next()) {
            if (auto visited = visit(*tag); !visited) return fail(visited.error());
        }
        // Counts updates, not edits. Of two updates naming the same STATE only the first is ever
        // matched, so such a list fails here.
        const auto found = static_cast<std::size_t>(std::count(found_.begin(), found_.end(), true));
        if (found < updates_.size()) return fail(not_all_values(found, updates_.size()));
        // Every update was found by now, so a difference means a STATE that occurs twice: 15
        // updates with 16 edits are refused.
        if (edits_.size() != updates_.size()) {
            return fail(not_all_values(edits_.size(), updates_.size()));
        }
        return std::move(edits_);
    }

private:
    // A STATE is taken to belong to the last FEATURE visited before it, so the tags must come in
    // document order.
    Status visit(std::string_view tag) {
        switch (element_of(tag)) {
            case ExportElement::feature:
                // A FEATURE without a valid ID can be named by no update.
                feature_id_ = attribute_number(tag, kIdAttribute);
                return {};
            case ExportElement::state: return visit_state(tag);
            case ExportElement::gpu:
            case ExportElement::other: break;
        }
        return {};
    }

    Status visit_state(std::string_view tag) {
        const auto state_id = attribute_number(tag, kIdAttribute);
        // Returning success here means skipping: the STATE keeps its bytes and the scan goes on.
        if (!feature_id_ || !state_id) return {};
        const auto update = std::find_if(updates_.begin(), updates_.end(), [&](const auto& u) {
            return u.feature_id == *feature_id_ && u.state_id == *state_id;
        });
        if (update == updates_.end()) return {};
        const std::size_t start = attribute_start(tag, kValueAttribute);
        if (start == std::string_view::npos) return fail("STATE ohne Value");
        const std::size_t end = tag.find('"', start);
        if (end == std::string_view::npos) return fail("STATE-Value unvollständig");
        // The subtraction is valid only because the tag is a view into text_ itself. A tag at 200
        // with its value at 25 to 29 gives the edit 225 to 229.
        const auto tag_offset = static_cast<std::size_t>(tag.data() - text_.data());
        edits_.push_back({tag_offset + start, tag_offset + end, update->value});
        found_[static_cast<std::size_t>(update - updates_.begin())] = true;
        return {};
    }

    std::string_view text_;
    const std::vector<ProfileValueUpdate>& updates_;
    std::vector<bool> found_;
    std::vector<ValueEdit> edits_;
    std::optional<int> feature_id_;
};

// Digits and a minus sign are ASCII, so UTF-8 takes them as they are; 1150 needs 4 bytes there and
// 8 in UTF-16.
std::string encode_value(std::int32_t value, ExportEncoding encoding) {
    const std::string digits = std::to_string(value);
    return encoding == ExportEncoding::utf16_le ? utf8_to_utf16le(digits) : digits;
}

// Splices the new values into the original bytes, so nothing else is
// re-encoded: even bytes the decoder had to replace come back unchanged.
std::string apply_edits(std::string_view file_bytes, const MappedExport& mapped, const std::vector<ValueEdit>& edits) {
    std::string out;
    // The longest value, -2147483648, has 11 characters or 22 bytes in UTF-16, so 24 per edit
    // spares any reallocation.
    out.reserve(file_bytes.size() + edits.size() * 24);
    std::size_t copied = 0;
    // Needs the edits ascending and without overlap, as the scan delivers them; otherwise begin -
    // copied would wrap around.
    for (const ValueEdit& edit : edits) {
        const std::size_t begin = mapped.file_offsets[edit.begin];
        out.append(file_bytes.substr(copied, begin - copied));
        out += encode_value(edit.value, mapped.encoding);
        // This is the offset of the closing quote, so the next copy starts with the quote and
        // drops only the old digits.
        copied = mapped.file_offsets[edit.end];
    }
    out.append(file_bytes.substr(copied));
    return out;
}

}  // namespace

Result<std::string> rewrite_profile_values(std::string_view file_bytes,
                                           const std::vector<ProfileValueUpdate>& updates) {
    const MappedExport mapped = decode_export_mapped(file_bytes);
    auto edits = EditFinder(mapped.text, updates).find();
    if (!edits) return fail(edits.error());
    return apply_edits(file_bytes, mapped, *edits);
}

Status write_profile_values(const std::string& path, const std::vector<ProfileValueUpdate>& updates) {
    const auto bytes = read_file(path);
    if (!bytes) return fail("Datei nicht lesbar: " + path + bracketed_detail(bytes.error()));
    const auto rewritten = rewrite_profile_values(*bytes, updates);
    if (!rewritten) return fail(rewritten.error());
    const std::string temporary = temporary_path(path);
    if (auto written = write_file_flushed(temporary, *rewritten); !written) {
        (void)remove_file(temporary);
        return fail("Schreiben fehlgeschlagen: " + written.error());
    }
    // Comes last on purpose: a half-written file never gets the export's name.
    if (auto replaced = move_file_over(temporary, path); !replaced) {
        return fail("Ersetzen fehlgeschlagen: " + replaced.error());
    }
    return {};
}

}  // namespace tw
