/*
 * Maps a code point to lower case through two tables, first the ranges, then the single pairs, and
 * returns it unchanged when neither holds it. The string overload decodes UTF-8 one code point at
 * a time, maps each through the other overload and encodes it again, so the result depends on no
 * locale setting.
 */
#include "spiele/lower_case.h"

#include <array>

#include "base/text.h"

namespace tw {
namespace {

// A run of upper-case letters mapped by a fixed offset, or (step 2) a run of
// alternating upper/lower pairs where each even code maps to the next one.
struct CaseRange {
    char32_t first;
    char32_t last;
    int offset;
    int step;
};

constexpr std::array kRanges{
    CaseRange{0x0041, 0x005A, 32, 1}, CaseRange{0x00C0, 0x00D6, 32, 1}, CaseRange{0x00D8, 0x00DE, 32, 1},
    CaseRange{0x0100, 0x012F, 1, 2},  CaseRange{0x0132, 0x0137, 1, 2},  CaseRange{0x0139, 0x0148, 1, 2},
    CaseRange{0x014A, 0x0177, 1, 2},  CaseRange{0x0179, 0x017E, 1, 2},  CaseRange{0x01CD, 0x01DC, 1, 2},
    CaseRange{0x01DE, 0x01EF, 1, 2},  CaseRange{0x01F8, 0x021F, 1, 2},  CaseRange{0x0222, 0x0233, 1, 2},
    CaseRange{0x0388, 0x038A, 37, 1}, CaseRange{0x038E, 0x038F, 63, 1}, CaseRange{0x0391, 0x03A1, 32, 1},
    CaseRange{0x03A3, 0x03AB, 32, 1}, CaseRange{0x03D8, 0x03EF, 1, 2},  CaseRange{0x0400, 0x040F, 80, 1},
    CaseRange{0x0410, 0x042F, 32, 1}, CaseRange{0x0460, 0x0481, 1, 2},  CaseRange{0x048A, 0x04BF, 1, 2},
    CaseRange{0x04C1, 0x04CE, 1, 2},  CaseRange{0x04D0, 0x052F, 1, 2},  CaseRange{0x0531, 0x0556, 48, 1},
    CaseRange{0x1E00, 0x1E95, 1, 2},  CaseRange{0x1EA0, 0x1EFF, 1, 2},  CaseRange{0x1F08, 0x1F0F, -8, 1},
    CaseRange{0x1F18, 0x1F1D, -8, 1}, CaseRange{0x1F28, 0x1F2F, -8, 1}, CaseRange{0x1F38, 0x1F3F, -8, 1},
    CaseRange{0x1F48, 0x1F4D, -8, 1}, CaseRange{0x1F68, 0x1F6F, -8, 1}, CaseRange{0x2160, 0x216F, 16, 1},
    CaseRange{0x24B6, 0x24CF, 26, 1}, CaseRange{0xFF21, 0xFF3A, 32, 1},
};

struct CasePair {
    char32_t upper;
    char32_t lower;
};

// These must stay outside every entry of kRanges: lower_case returns from the first range that
// contains the code and would not get as far as this table.
constexpr std::array kSingles{
    CasePair{0x0130, 0x0069}, CasePair{0x0178, 0x00FF}, CasePair{0x0386, 0x03AC},
    CasePair{0x038C, 0x03CC}, CasePair{0x04C0, 0x04CF}, CasePair{0x1E9E, 0x00DF},
};

}  // namespace

char32_t lower_case(char32_t code) {
    for (const CaseRange& range : kRanges) {
        if (code < range.first || code > range.last) continue;
        // Parity counts from the start of the range, not from zero: 0x0139 becomes 0x013A, while
        // 0x013A is one past the start, already lower case, and stays.
        if (range.step == 2 && (code - range.first) % 2 != 0) return code;
        // Computed as signed because some offsets are negative: 0x1F08 - 8 = 0x1F00.
        return static_cast<char32_t>(static_cast<int>(code) + range.offset);
    }
    for (const CasePair& pair : kSingles) {
        if (code == pair.upper) return pair.lower;
    }
    return code;
}

std::string lower_case(std::string_view text) {
    std::string lower;
    // Only an estimate, as the byte length can change: U+0130 takes two bytes and its lower case
    // "i" one, while a broken byte grows to the three of U+FFFD.
    lower.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint point = next_utf8_lossy(text, pos);
        append_utf8(lower, lower_case(point.code));
        pos += point.length;
    }
    return lower;
}

}  // namespace tw
