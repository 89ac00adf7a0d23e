#include "shell/model/menu_texts.h"

#include <algorithm>

#include "core/text.h"

namespace menu {

const MenuTextTable* find_table(std::string_view code) {
  for (const auto& table : native_menu_tables())
    if (table.code == code) return &table;
  return nullptr;
}

const MenuTextTable* table_for_locale(std::string_view locale) {
  std::string lower = text::ascii_lower(locale);
  if (lower == "zh-tw") return find_table("zh-tw");
  std::string language = lower.substr(0, lower.find_first_of("_-"));
  // Only the two-letter codes can be reached by a cut tag; "zh-tw" needs the whole tag.
  if (language.find('-') != std::string::npos) return nullptr;
  return find_table(language);
}

TextMap menu_texts_snapshot(const TextMap& ui_strings, const std::optional<std::string>& system_locale) {
  if (!ui_strings.empty()) return ui_strings;
  TextMap texts;
  const MenuTextTable* table = table_for_locale(system_locale.value_or("en"));
  if (!table) return texts;
  for (std::size_t i = 0; i < kMenuTextCount; ++i) texts.emplace(kMenuTextKeys[i], table->texts[i]);
  return texts;
}

std::string menu_text(const TextMap& texts, std::string_view key, std::string_view english) {
  auto it = texts.find(std::string(key));
  return it == texts.end() ? std::string(english) : it->second;
}

}  // namespace menu
