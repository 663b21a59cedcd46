#pragma once
// Lower-casing for program paths, which Windows compares without regard to
// case in any script. One function for both sides of a comparison, so a
// listed path and a running process's path always meet in the same form.
#include <string>
#include <string_view>

namespace tw {

// Simple (one-to-one) Unicode lower-case mapping for Latin, Greek, Cyrillic,
// Armenian and full-width Latin letters; other characters stay as they are.
// Broken UTF-8 bytes become U+FFFD.
char32_t lower_case(char32_t code);
std::string lower_case(std::string_view text);

}  // namespace tw
