#include "core/script_text.h"

#include <nlohmann/json.hpp>

namespace core {

std::string js_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace core
