#pragma once
// What the profile reader and the write-back share: how the bytes of an
// Adrenalin export become text, and the tag scanner over that text. The
// exports are flat, so a scan of the tags in order is all either needs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifetime.h"

namespace tw {

enum class ExportEncoding {
    utf16_le,        // FF FE, then UTF-16 little-endian
    utf8_with_mark,  // EF BB BF, then UTF-8
    utf8,
};

ExportEncoding encoding_of(std::string_view file_bytes);

// The file's text as UTF-8, without byte-order mark; broken sequences become U+FFFD.
std::string decode_export(std::string_view file_bytes);

// The same text, plus for each text byte (and for the end) the offset of the
// file byte it came from, so that edits of the text can be made in the file
// itself and every other byte stays as it was.
struct MappedExport {
    ExportEncoding encoding;
    std::string text;
    std::vector<std::size_t> file_offsets;
};
MappedExport decode_export_mapped(std::string_view file_bytes);

// The tag texts in file order: what follows a "<" up to the first ">", with
// trailing "/" removed so that empty-element tags look like start tags. A "<"
// without ">" before the next "<" opens no tag. The views point into the text.
class TagScanner {
public:
    explicit TagScanner(std::string_view text TW_LIFETIMEBOUND) : text_(text) {}
    std::optional<std::string_view> next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

enum class ExportElement { gpu, feature, state, other };
ExportElement element_of(std::string_view tag);

// Attributes are found as written by the exporter: a blank, the name, "="
// and a double quote; there is no entity decoding and no single-quote form.
inline constexpr std::string_view kIdAttribute = " ID=\"";
inline constexpr std::string_view kValueAttribute = " Value=\"";
inline constexpr std::string_view kEnabledAttribute = " Enabled=\"";
inline constexpr std::string_view kDevIdAttribute = " DevID=\"";
inline constexpr std::string_view kRevIdAttribute = " RevID=\"";

// Position in `tag` just behind the opening quote, or npos.
std::size_t attribute_start(std::string_view tag, std::string_view attribute);
// The text between the quotes; nothing when absent or without closing quote.
std::optional<std::string_view> attribute_text(std::string_view tag TW_LIFETIMEBOUND, std::string_view attribute);
// Nothing also when the text is no decimal 32-bit number.
std::optional<std::int32_t> attribute_number(std::string_view tag, std::string_view attribute);

}  // namespace tw
