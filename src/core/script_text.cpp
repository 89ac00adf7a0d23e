/*
 * Escapes values for two script languages: the JSON writer does the JavaScript side, a single pass
 * over the bytes the PowerShell side.
 */
#include "core/script_text.h"

#include "core/json_text.h"

namespace core {

std::string js_string_literal(std::string_view text) {
  std::string out;
  append_json_string(out, text, JsonTextForm::ascii);
  return out;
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
        // The lead byte is already in `out`, so the two remaining bytes complete the first copy
        // before the second.
        out.append(text.substr(i + 1, 2));
        out.append(text.substr(i, 3));
        i += 2;
      }
    }
  }
  return out;
}

}  // namespace core
