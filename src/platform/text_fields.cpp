/*
 * Cuts text into views without copying, so the caller's buffer must outlive them.
 */
#include "platform/text_fields.h"

namespace platform {

std::string_view trim_blanks(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // A non-blank byte exists here, so this search succeeds: "  ab " gives 3 - 2 + 1 = 2 bytes.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) fields.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

}  // namespace platform
