#include "core/json_limits.h"

#include <optional>
#include <string>

namespace core {

using nlohmann::json;

namespace {

// What a lone surrogate is read as: a code point no page text carries, so the
// argument holding it can be found again.
constexpr std::string_view kLoneMark = "\\uDBFF\\uDFFF";
constexpr std::string_view kLoneMarkUtf8 = "\xF4\x8F\xBF\xBF";

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
  }
  return value;
}

bool is_high(unsigned v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low(unsigned v) { return v >= 0xDC00 && v <= 0xDFFF; }

// `text` with every unpaired surrogate escape replaced by kLoneMark; none
// when there is none.
std::optional<std::string> mark_lone_surrogates(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] != 'u') {
      ++i;  // an escaped character, possibly a backslash
      continue;
    }
    const auto unit = hex4(text, i + 2);
    if (!unit) continue;
    std::size_t length = 6;
    bool lone = false;
    if (is_high(*unit)) {
      const auto next = (i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') ? hex4(text, i + 8)
                                                                                            : std::nullopt;
      if (next && is_low(*next)) length = 12;
      else lone = true;
    } else if (is_low(*unit)) {
      lone = true;
    }
    if (lone) {
      if (!out) out.emplace();
      out->append(text.substr(copied, i - copied));
      out->append(kLoneMark);
      copied = i + length;
    }
    i += length - 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

bool holds_mark(const json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().find(kLoneMarkUtf8) != std::string::npos;
  if (value.is_object()) {
    for (const auto& [key, item] : value.items())
      if (key.find(kLoneMarkUtf8) != std::string::npos || holds_mark(item)) return true;
  }
  if (value.is_array()) {
    for (const auto& item : value)
      if (holds_mark(item)) return true;
  }
  return false;
}

}  // namespace

ParsedText parse_capped(std::string_view text, bool tolerate_lone_surrogates) {
  ParsedText out;
  std::optional<std::string> marked;
  if (tolerate_lone_surrogates) marked = mark_lone_surrogates(text);
  if (marked) {
    out.lone_surrogate = true;
    text = *marked;
  }
  bool too_deep = false;
  // The parser itself keeps no recursion; dropping every container past the
  // cap keeps the built value shallow.
  json::parser_callback_t cap = [&too_deep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxNesting) {
      too_deep = true;
      return false;
    }
    return true;
  };
  out.value = json::parse(text.begin(), text.end(), cap, false);
  out.too_deep = too_deep && !out.value.is_discarded();
  return out;
}

bool holds_lone_surrogate(const json& value) { return holds_mark(value); }

}  // namespace core
