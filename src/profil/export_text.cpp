/*
 * Turns the bytes of an export into UTF-8 text and picks tags and attributes out of it. The
 * byte-order mark decides the decoder, and the mark itself never reaches the text. TagScanner then
 * hands out one tag at a time, which element_of classifies and the attribute functions search.
 * Tags and attribute texts are views, so the decoded text has to outlive them.
 */
#include "profil/export_text.h"

#include <algorithm>

#include "base/text.h"

namespace tw {
namespace {

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

std::size_t mark_length(ExportEncoding encoding) {
    switch (encoding) {
        case ExportEncoding::utf16_le: return kUtf16Mark.size();
        case ExportEncoding::utf8_with_mark: return kUtf8Mark.size();
        case ExportEncoding::utf8: break;
    }
    return 0;
}

}  // namespace

// Without a mark the bytes count as UTF-8, which also covers an empty file.
ExportEncoding encoding_of(std::string_view file_bytes) {
    if (file_bytes.starts_with(kUtf16Mark)) return ExportEncoding::utf16_le;
    if (file_bytes.starts_with(kUtf8Mark)) return ExportEncoding::utf8_with_mark;
    return ExportEncoding::utf8;
}

std::string decode_export(std::string_view file_bytes) {
    const ExportEncoding encoding = encoding_of(file_bytes);
    const std::string_view body = file_bytes.substr(mark_length(encoding));
    if (encoding == ExportEncoding::utf16_le) return utf16le_to_utf8(body);
    return to_valid_utf8(body);
}

MappedExport decode_export_mapped(std::string_view file_bytes) {
    MappedExport mapped{encoding_of(file_bytes), {}, {}};
    const bool utf16 = mapped.encoding == ExportEncoding::utf16_le;
    mapped.text.reserve(file_bytes.size());
    // One entry more than text bytes, for the end. Both sizes are estimates: a two-byte UTF-16
    // unit can need three bytes in UTF-8.
    mapped.file_offsets.reserve(file_bytes.size() + 1);
    for (std::size_t pos = mark_length(mapped.encoding); pos < file_bytes.size();) {
        const CodePoint c = utf16 ? next_utf16le_lossy(file_bytes, pos) : next_utf8_lossy(file_bytes, pos);
        append_utf8(mapped.text, c.code);
        // Resizing fills only the newly added text bytes, all with the start of their character. A
        // UTF-16 "ä" at file offset 2 adds two text bytes that both map to 2, and the next
        // character maps to 4. This has to happen before pos moves on.
        mapped.file_offsets.resize(mapped.text.size(), pos);
        pos += c.length;
    }
    mapped.file_offsets.push_back(file_bytes.size());
    return mapped;
}

std::optional<std::string_view> TagScanner::next() {
    while (pos_ < text_.size()) {
        const std::size_t open = text_.find('<', pos_);
        if (open == std::string_view::npos) break;
        const std::size_t start = open + 1;
        // Moved forward before the tag is checked, so both the retry and the next call go on at
        // the following "<". In "<a <b/>" the first round stops at offset 3 without a ">", and the
        // second returns "b".
        pos_ = std::min(text_.find('<', start), text_.size());
        // A "<" without ">" before the next "<" opens no tag. Looking no
        // further than that "<" keeps a text full of "<" linear.
        const std::size_t close = text_.substr(0, pos_).find('>', start);
        if (close == std::string_view::npos) continue;
        std::string_view tag = text_.substr(start, close - start);
        while (tag.ends_with('/')) tag.remove_suffix(1);
        return tag;
    }
    pos_ = text_.size();
    return std::nullopt;
}

ExportElement element_of(std::string_view tag) {
    const std::string_view name = first_word(tag);
    if (name == "GPU") return ExportElement::gpu;
    if (name == "FEATURE") return ExportElement::feature;
    if (name == "STATE") return ExportElement::state;
    return ExportElement::other;
}

// The attribute constants include the leading blank and the opening quote. The blank keeps " ID="
// from matching inside "DevID=". In FEATURE ID="8" the match is at 7 and five characters long,
// which gives 12, the position of the 8.
std::size_t attribute_start(std::string_view tag, std::string_view attribute) {
    const std::size_t found = tag.find(attribute);
    return found == std::string_view::npos ? found : found + attribute.size();
}

std::optional<std::string_view> attribute_text(std::string_view tag, std::string_view attribute) {
    const std::size_t start = attribute_start(tag, attribute);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = tag.find('"', start);
    // An empty value such as Value="" still passes and gives an empty text, unlike a missing
    // closing quote.
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(start, end - start);
}

std::optional<std::int32_t> attribute_number(std::string_view tag, std::string_view attribute) {
    const auto text = attribute_text(tag, attribute);
    if (!text) return std::nullopt;
    return parse_int32(*text);
}

}  // namespace tw
