#pragma once
// The printed form of a "--json" report.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tw {

// Indented by two blanks, non-ASCII as UTF-8 (no escapes, no byte-order
// mark), one line feed at the end. Bytes that are not UTF-8 become U+FFFD
// instead of failing the whole report.
std::string json_document_text(const nlohmann::ordered_json& document);

}  // namespace tw
