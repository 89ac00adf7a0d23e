#include "core/json_limits.h"

#include <optional>
#include <string>

#include "core/json_text.h"

namespace core {

using nlohmann::json;

namespace {

// Page texts are UTF-8, so a lone surrogate has no place in them; it is
// read as a mark and what follows the mark says what it stands for:
//   mark mark   the character U+10FFFF itself (the mark, taken literally)
//   mark "?"    a lone surrogate the page may not send (refused)
//   mark hh     U+DC80 + 0xhh: the byte 0xhh of a name that is not UTF-8
// U+10FFFF is a noncharacter, so its doubling costs nothing in practice.
constexpr std::string_view kMark = "\\uDBFF\\uDFFF";
constexpr std::string_view kMarkUtf8 = "\xF4\x8F\xBF\xBF";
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

struct Marked {
  std::string text;
  bool refused = false;  // a lone surrogate other than U+DC80..U+DCFF
};

// `text` with every lone surrogate escape and every U+10FFFF replaced by
// its marked form; none when there is neither.
std::optional<Marked> mark_lone_surrogates(std::string_view text) {
  std::optional<Marked> out;
  std::size_t copied = 0;
  auto replace = [&](std::size_t at, std::size_t length, std::string_view with, std::string_view then) {
    if (!out) out.emplace();
    out->text.append(text.substr(copied, at - copied));
    out->text.append(with);
    out->text.append(then);
    copied = at + length;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, kMarkUtf8.size(), kMarkUtf8) == 0) {
      replace(i, kMarkUtf8.size(), kMark, kMark);
      i += kMarkUtf8.size() - 1;
      continue;
    }
    if (text[i] != '\\' || i + 1 >= text.size()) continue;
    if (text[i + 1] != 'u') {
      ++i;  // an escaped character, possibly a backslash
      continue;
    }
    const auto unit = hex4(text, i + 2);
    if (!unit) continue;
    std::size_t length = 6;
    if (is_high(*unit)) {
      const auto next = (i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') ? hex4(text, i + 8)
                                                                                            : std::nullopt;
      if (next && is_low(*next)) {
        length = 12;
        if (*unit == 0xDBFF && *next == 0xDFFF) replace(i, length, kMark, kMark);
      } else {
        replace(i, length, kMark, "?");
        out->refused = true;
      }
    } else if (*unit >= 0xDC80 && *unit <= 0xDCFF) {
      const char byte[] = {kHexDigits[(*unit >> 4) & 0xF], kHexDigits[*unit & 0xF]};
      replace(i, length, kMark, std::string_view(byte, 2));
    } else if (is_low(*unit)) {
      replace(i, length, kMark, "?");
      out->refused = true;
    }
    i += length - 1;
  }
  if (out) out->text.append(text.substr(copied));
  return out;
}

// Calls `step(at, kind)` for each mark in `text` with the character after it
// ('m' for a doubled mark, '?' for a refused one, 'b' for a byte); stops when
// `step` returns true, and gives whether it did.
template <typename Step>
bool each_mark(std::string_view text, Step step) {
  for (std::size_t at = text.find(kMarkUtf8); at != std::string_view::npos; at = text.find(kMarkUtf8, at)) {
    const std::size_t after = at + kMarkUtf8.size();
    char kind = 'b';
    if (text.compare(after, kMarkUtf8.size(), kMarkUtf8) == 0) kind = 'm';
    else if (after < text.size() && text[after] == '?') kind = '?';
    if (step(at, kind)) return true;
    at = after + (kind == 'm' ? kMarkUtf8.size() : kind == '?' ? 1 : 2);
  }
  return false;
}

bool text_holds_refused(std::string_view text) {
  return each_mark(text, [](std::size_t, char kind) { return kind == '?'; });
}

bool holds_mark(const json& value) {
  if (value.is_string()) return text_holds_refused(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& [key, item] : value.items())
      if (text_holds_refused(key) || holds_mark(item)) return true;
  }
  if (value.is_array()) {
    for (const auto& item : value)
      if (holds_mark(item)) return true;
  }
  return false;
}

unsigned hex_digit(char c) { return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10); }

// A marked text as the page meant it: the mark itself, or the raw byte.
std::string unmark_text(const std::string& text) {
  if (text.find(kMarkUtf8) == std::string::npos) return text;
  std::string out;
  std::size_t copied = 0;
  each_mark(text, [&](std::size_t at, char kind) {
    out.append(text, copied, at - copied);
    const std::size_t after = at + kMarkUtf8.size();
    if (kind == 'm') {
      out.append(kMarkUtf8);
      copied = after + kMarkUtf8.size();
    } else {
      out.push_back(static_cast<char>(hex_digit(text[after]) << 4 | hex_digit(text[after + 1])));
      copied = after + 2;
    }
    return false;
  });
  out.append(text, copied);
  return out;
}

void unmark(json& value) {
  if (value.is_string()) {
    value = unmark_text(value.get_ref<const std::string&>());
  } else if (value.is_array()) {
    for (auto& item : value) unmark(item);
  } else if (value.is_object()) {
    json out = json::object();
    for (auto& [key, item] : value.items()) {
      unmark(item);
      out[unmark_text(key)] = std::move(item);
    }
    value = std::move(out);
  }
}

}  // namespace

ParsedText parse_capped(std::string_view text, bool tolerate_lone_surrogates) {
  ParsedText out;
  std::optional<Marked> marked;
  if (tolerate_lone_surrogates) marked = mark_lone_surrogates(text);
  if (marked) {
    out.lone_surrogate = marked->refused;
    text = marked->text;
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
  if (marked && !marked->refused && !out.value.is_discarded()) unmark(out.value);
  return out;
}

bool holds_lone_surrogate(const json& value) { return holds_mark(value); }

}  // namespace core
