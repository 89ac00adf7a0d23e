/*
 * Reduces an icon reference to its path by narrowing one string view: the last comma and what
 * follows go only when that tail parses as a signed 32-bit index, then quotes and outer space are
 * stripped. Thus "a,b.ico" keeps its comma.
 */
#include "engines/apps/app_icon.h"

#include <charconv>
#include <cstdint>

#include "core/text.h"

namespace apps {
namespace {

bool is_icon_index(std::string_view piece) {
  if (piece.empty()) return false;
  std::string_view digits = piece;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  // from_chars takes no "+"; the sign was checked above.
  std::string_view number = piece.front() == '+' ? piece.substr(1) : piece;
  std::int32_t value = 0;
  // Digits alone are not enough: 2147483648 overflows, from_chars reports an error, and the tail
  // stays part of the path.
  auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  return ec == std::errc() && p == number.data() + number.size();
}

}  // namespace

std::string icon_reference_path(const std::string& reference) {
  std::string_view t = text::trim_unicode_ws(reference);
  std::size_t comma = t.rfind(',');
  if (comma != std::string_view::npos && is_icon_index(text::trim_unicode_ws(t.substr(comma + 1))))
    t = t.substr(0, comma);
  t = text::trim_unicode_ws(t);
  while (!t.empty() && t.front() == '"') t.remove_prefix(1);
  while (!t.empty() && t.back() == '"') t.remove_suffix(1);
  return std::string(text::trim_unicode_ws(t));
}

}  // namespace apps
