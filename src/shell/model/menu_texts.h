// Texts of the native menus: the compiled-in tables by language, and the
// lookup with its fallbacks. The page hands over its own texts through
// set_locale; until it has, the tables chosen by the system locale apply.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace menu {

using TextMap = std::map<std::string, std::string>;

inline constexpr std::size_t kMenuTextCount = 33;

// The 33 keys, in table order.
extern const std::array<std::string_view, kMenuTextCount> kMenuTextKeys;

// One compiled-in table: a language code and its 33 texts in key order.
struct MenuTextTable {
  std::string_view code;
  std::array<std::string_view, kMenuTextCount> texts;
};

// Every compiled-in table, generated at build time from the page's language
// tables (tools/menu-texts.mjs): adding a language there adds it here.
std::span<const MenuTextTable> native_menu_tables();

// The table of a language code ("en", "zh-tw"); none when there is no table.
const MenuTextTable* find_table(std::string_view code);

// The table chosen by a system locale tag: "zh-tw" as a whole (any case),
// else the part before the first "_" or "-" in lower case.
const MenuTextTable* table_for_locale(std::string_view locale);

// The map to build the menus with: `ui_strings` when it holds anything (no
// merging), else the system locale's table, else an empty map. A missing
// system locale counts as "en".
TextMap menu_texts_snapshot(const TextMap& ui_strings, const std::optional<std::string>& system_locale);

// The map's text for `key`, else the English literal.
std::string menu_text(const TextMap& texts, std::string_view key, std::string_view english);

}  // namespace menu
