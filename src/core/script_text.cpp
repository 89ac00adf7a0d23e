#include "core/script_text.h"

#include <nlohmann/json.hpp>

#include "platform/env.h"

namespace core {

std::string js_string_literal(std::string_view text) {
  if (platform::utf8_valid(text)) return nlohmann::json(std::string(text)).dump(-1, ' ', true);
  // Each run of text as above, each stray byte as U+DC80 + byte.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && platform::utf8_sequence_at(text, end) > 0) end += platform::utf8_sequence_at(text, end);
    if (end > i) {
      std::string run = nlohmann::json(std::string(text.substr(i, end - i))).dump(-1, ' ', true);
      out.append(run, 1, run.size() - 2);
      i = end;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i++]);
    out += "\\udc";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out + "\"";
}

std::string escape_ps_single_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '\'') {
      out.push_back('\'');
    } else if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size()) {
      // U+2018..U+201B are E2 80 98..9B in UTF-8.
      auto last = static_cast<unsigned char>(text[i + 2]);
      if (last >= 0x98 && last <= 0x9B) {
        out.append(text.substr(i + 1, 2));
        out.append(text.substr(i, 3));
        i += 2;
      }
    }
  }
  return out;
}

}  // namespace core
