#pragma once
// Fallible operations return their value or the German text shown to the user.
#include <expected>
#include <string>
#include <utility>

namespace tw {

template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace tw
