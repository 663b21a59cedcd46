/*
 * Turns a document into text with its keys in insertion order, as ordered_json keeps them.
 */
#include "programm/json_output.h"

#include <nlohmann/json.hpp>

namespace tw {

std::string json_document_text(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace tw
