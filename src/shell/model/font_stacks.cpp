#include "shell/model/font_stacks.h"

#include <algorithm>
#include <array>
#include <set>

#include "core/text.h"

namespace fonts {

namespace {

constexpr std::string_view kPrefix = "--font-";
constexpr std::string_view kBlanks = " \t\r\n\f";

// CSS's generic families, which name no font of their own.
constexpr std::array<std::string_view, 13> kGeneric = {
    "serif",        "sans-serif",    "monospace",    "cursive",    "fantasy", "system-ui", "ui-serif",
    "ui-sans-serif", "ui-monospace", "ui-rounded", "math",       "emoji",   "fangsong"};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The items of a family list, or nothing when the value is not a plain
// list this reader can take apart and put back as it was.
std::vector<std::string> list_items(std::string_view value) {
  for (std::string_view refused : {"\\", "(", "!", "/*"})
    if (value.find(refused) != std::string_view::npos) return {};
  std::vector<std::string> items;
  std::string current;
  char quote = 0;
  for (char c : value) {
    if (quote) {
      if (c == quote) quote = 0;
      current.push_back(c);
    } else if (c == '"' || c == '\'') {
      quote = c;
      current.push_back(c);
    } else if (c == ',') {
      items.emplace_back(trimmed(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (quote) return {};
  items.emplace_back(trimmed(current));
  if (std::ranges::any_of(items, [](const std::string& item) { return item.empty(); })) return {};
  return items;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::vector<FontStack> font_stacks(std::string_view sheet) {
  std::vector<FontStack> stacks;
  std::set<std::string, std::less<>> seen;
  for (std::size_t at = sheet.find(kPrefix); at != std::string_view::npos; at = sheet.find(kPrefix, at + 1)) {
    // A declaration starts a block or follows the one before it.
    const auto before = sheet.substr(0, at).find_last_not_of(kBlanks);
    if (before == std::string_view::npos || (sheet[before] != '{' && sheet[before] != ';')) continue;
    std::size_t end = at + kPrefix.size();
    while (end < sheet.size() && name_char(sheet[end])) ++end;
    if (end == at + kPrefix.size()) continue;
    const std::string property(sheet.substr(at, end - at));
    std::size_t colon = sheet.find_first_not_of(kBlanks, end);
    if (colon == std::string_view::npos || sheet[colon] != ':') continue;
    const std::size_t close = sheet.find_first_of(";}", colon);
    if (close == std::string_view::npos) break;
    if (!seen.insert(property).second) continue;
    std::vector<std::string> items = list_items(sheet.substr(colon + 1, close - colon - 1));
    if (!items.empty()) stacks.push_back({property, std::move(items)});
  }
  return stacks;
}

std::string family_of(std::string_view item) {
  if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'') && item.back() == item.front())
    return std::string(item.substr(1, item.size() - 2));
  const std::string lowered = text::ascii_lower(item);
  if (std::ranges::find(kGeneric, lowered) != kGeneric.end() || lowered.starts_with("-webkit-")) return {};
  // Unquoted, a family is its words with single blanks between them.
  std::string family;
  std::size_t at = 0;
  while ((at = item.find_first_not_of(kBlanks, at)) != std::string_view::npos) {
    const std::size_t end = std::min(item.find_first_of(kBlanks, at), item.size());
    if (!family.empty()) family.push_back(' ');
    family.append(item.substr(at, end - at));
    at = end;
  }
  return family;
}

std::string drawable_stacks_sheet(const std::vector<FontStack>& stacks,
                                  const std::function<std::vector<bool>(const std::vector<std::string>&)>& drawable) {
  std::vector<std::string> names;
  for (const FontStack& stack : stacks)
    for (const std::string& item : stack.items)
      if (std::string family = family_of(item); !family.empty()) names.push_back(std::move(family));
  if (names.empty()) return {};
  const std::vector<bool> answers = drawable(names);
  if (answers.size() != names.size()) return {};
  std::string rule;
  std::size_t asked = 0;
  for (const FontStack& stack : stacks) {
    std::vector<std::string_view> kept;
    for (const std::string& item : stack.items)
      if (family_of(item).empty() || answers[asked++]) kept.push_back(item);
    if (kept.size() == stack.items.size() || kept.empty()) continue;
    rule += stack.property + ':';
    for (std::size_t i = 0; i < kept.size(); ++i) rule.append(i ? "," : "").append(kept[i]);
    rule += ';';
  }
  return rule.empty() ? std::string() : "html:root{" + rule + "}";
}

}  // namespace fonts
