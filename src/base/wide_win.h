#pragma once
// The one pair of UTF-8 <-> UTF-16 conversions, used only at Win32 calls.
#include <string>
#include <string_view>

namespace tw {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// The system's message for a Win32 error code, without the trailing line break.
std::string windows_error_text(unsigned long error);

}  // namespace tw
