/*
 * Compares the built-in menu tables with the expected list of language codes and with the English
 * table, text by text. Texts are matched by position, so index k means the same key in every table
 * and in kMenuTextKeys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "shell/model/menu_texts.h"

namespace {

// The order matters as well as the content, because table i is compared with code i.
constexpr std::array<std::string_view, 25> kCodes = {"ar", "cs", "da", "de", "en", "es", "fi", "fr", "hi",
                                                     "id", "it", "ja", "ko", "nb", "nl", "pl", "pt", "ro",
                                                     "ru", "sv", "tr", "uk", "vi", "zh", "zh-tw"};

TEST(MenuTables, TwentyFiveLanguagesTranslateEveryText) {
  auto tables = menu::native_menu_tables();
  // Stops the test on a size mismatch, since the loop below indexes kCodes by table position.
  ASSERT_EQ(tables.size(), kCodes.size());
  const auto* en = menu::find_table("en");
  ASSERT_NE(en, nullptr);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& table = tables[i];
    SCOPED_TRACE(std::string(table.code));
    EXPECT_EQ(table.code, kCodes[i]);
    int same_as_english = 0;
    for (std::size_t k = 0; k < menu::kMenuTextCount; ++k) {
      std::string_view text = table.texts[k], english = en->texts[k];
      EXPECT_FALSE(text.empty()) << menu::kMenuTextKeys[k];
      // An ellipsis marks an item that opens a dialog; it stays wherever English has one.
      EXPECT_EQ(text.ends_with("…"), english.ends_with("…")) << menu::kMenuTextKeys[k];
      if (table.code != "en" && text == english) ++same_as_english;
    }
    // Two matches are tolerated because a word can be spelled the same in both languages.
    EXPECT_LE(same_as_english, 2) << "a table left mostly in English";
  }
}

}  // namespace
