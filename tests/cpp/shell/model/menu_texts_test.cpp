/*
 * Follows menu texts from their source to the labels in the built menus. menu_texts_snapshot picks
 * one source, the page's own texts or the table for the system locale, and returns a key-to-text
 * map; build_app_menu and build_tray_menu then turn that map into nodes, using a literal label
 * where a key is absent. The tests look nodes up by id where they can and by position elsewhere,
 * so reordering the bar or a submenu affects them.
 */
#include "shell/model/menu_texts.h"

#include <gtest/gtest.h>

#include "shell/model/app_menu.h"

namespace {

using menu::TextMap;

// Searches depth first, testing a node before its children, and returns the first match. The
// pointer refers into the given vector, so it is valid only while that vector lives unchanged.
const menu::MenuNode* find_item(const std::vector<menu::MenuNode>& nodes, std::string_view id) {
  for (const auto& node : nodes) {
    if (node.id == id) return &node;
    if (auto* inner = find_item(node.children, id)) return inner;
  }
  return nullptr;
}

// The bar is local, so the label is returned as a copy; handing out the node itself would leave a
// dangling pointer. "<missing>" tells an absent item from one with an empty label.
std::string label_of(const TextMap& texts, std::string_view id) {
  auto bar = menu::build_app_menu(texts);
  auto* node = find_item(bar, id);
  return node ? node->label : "<missing>";
}

TEST(MenuTexts, EveryTableHasAllKeysFilled) {
  ASSERT_NE(menu::find_table("en"), nullptr);
  for (const auto& table : menu::native_menu_tables()) {
    SCOPED_TRACE(std::string(table.code));
    for (auto text : table.texts) EXPECT_FALSE(text.empty());
  }
}

// The tables are generated from the page's language tables: a few texts
// in a few scripts, right to left and CJK included, come through whole.
TEST(MenuTexts, GeneratedTablesHoldThePageTexts) {
  struct Case {
    const char* code;
    const char* key;
    const char* text;
  };
  const Case cases[] = {{"de", "menu.quit", "Beenden"},
                        {"ar", "about.title", "حول Vantorel"},
                        {"zh-tw", "menu.tray_last_scan", "開啟上次掃描"},
                        {"ja", "smart.title", "S.M.A.R.T. ツール"},
                        {"fr", "tools.empty_trash", "Vider la Corbeille"},
                        {"en", "lang.label", "Language"}};
  EXPECT_EQ(menu::native_menu_tables().size(), 25u);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.key);
    const auto* table = menu::find_table(c.code);
    ASSERT_NE(table, nullptr);
    // Keys and texts are parallel arrays, so the key's position is also the text's. An unknown key
    // leaves i at kMenuTextCount, which the assertion below catches before the array is read.
    std::size_t i = 0;
    while (i < menu::kMenuTextCount && menu::kMenuTextKeys[i] != c.key) ++i;
    ASSERT_LT(i, menu::kMenuTextCount);
    EXPECT_EQ(table->texts[i], c.text);
  }
}

TEST(MenuTexts, SystemLocaleChoosesTable) {
  struct Case {
    const char* locale;
    const char* table;  // "" for none
  };
  // Only the language part decides, whatever its case and with "-" or "_" as separator: "EN_gb"
  // finds "en". There is no fallback to a related language, so "nn-NO" does not reach the "nb"
  // table, and an empty locale finds nothing.
  const Case cases[] = {{"en-US", "en"}, {"EN_gb", "en"}, {"el-GR", ""}, {"nn-NO", ""}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const auto* table = menu::table_for_locale(c.locale);
    EXPECT_EQ(table ? std::string(table->code) : std::string(), c.table);
  }
}

TEST(MenuTexts, LabelsFallBackToEnglishLiterals) {
  // English system, no page texts: the table's shorter texts.
  TextMap en = menu::menu_texts_snapshot({}, std::string("en-US"));
  EXPECT_EQ(label_of(en, "view_pie"), "Pie");
  EXPECT_EQ(label_of(en, "trash_recovery"), "Trash Recovery");
  EXPECT_EQ(label_of(en, "smart_tools"), "S.M.A.R.T. Tools");
  EXPECT_EQ(label_of(en, "find_duplicates"), "Find Duplicates");
  EXPECT_EQ(label_of(en, "empty_trash"), "Empty Trash");

  // A language without a table: every label is the literal.
  TextMap greek = menu::menu_texts_snapshot({}, std::string("el-GR"));
  // An unmatched locale gives an empty map, not the English table; the labels below then come from
  // the menu builder itself, which is why several are longer or carry an ellipsis.
  EXPECT_TRUE(greek.empty());
  EXPECT_EQ(label_of(greek, "view_pie"), "Pie Chart");
  EXPECT_EQ(label_of(greek, "trash_recovery"), "Trash Recovery…");
  EXPECT_EQ(label_of(greek, "smart_tools"), "S.M.A.R.T. Tools…");
  EXPECT_EQ(label_of(greek, "find_duplicates"), "Find Duplicate Files…");
  EXPECT_EQ(label_of(greek, "empty_trash"), "Empty Trash…");

  // No system locale counts as English.
  EXPECT_EQ(menu::menu_texts_snapshot({}, std::nullopt).at("diagram.pie"), "Pie");
}

TEST(MenuTexts, PageTextsReplaceTablesWithoutMerging) {
  TextMap page{{"menu.view", "Ansicht"}, {"diagram.pie", "Kreis"}};
  TextMap texts = menu::menu_texts_snapshot(page, std::string("en-US"));
  // A map from the page is returned unchanged, and the "en-US" locale has no influence on it.
  EXPECT_EQ(texts, page);
  auto bar = menu::build_app_menu(texts);
  // The checks here rely on position: bar[1] is the view menu, and its fifth child is the language
  // submenu.
  EXPECT_EQ(bar[1].label, "Ansicht");
  EXPECT_EQ(label_of(texts, "view_pie"), "Kreis");
  // Keys the map lacks show the literal, not the English table.
  EXPECT_EQ(bar[1].children[4].label, "Language");
  EXPECT_EQ(label_of(texts, "show_main_window"), "Show Main Window");
  auto tray = menu::build_tray_menu(texts);
  ASSERT_EQ(tray.size(), 3u);
  EXPECT_EQ(tray[0].label, "Open Vantorel");
  EXPECT_EQ(tray[2].id, "tray_exit");
}

// The toolkit's Quit follows the page's language like every other item.
TEST(AppMenu, QuitFollowsTheLanguage) {
  // Quit is found by its standard kind rather than by an id, so label_of cannot be used for it; it
  // is expected in the first menu of the bar.
  auto quit_label = [](const TextMap& texts) {
    auto bar = menu::build_app_menu(texts);
    for (const auto& node : bar[0].children)
      if (node.kind == menu::MenuNode::Kind::standard && node.standard == menu::Standard::quit) return node.label;
    // The explicit std::string matches the type of node.label, because a lambda with a deduced
    // return type needs all its returns to agree.
    return std::string("<missing>");
  };
  EXPECT_EQ(quit_label({{"menu.quit", "Beenden"}}), "Beenden");
  EXPECT_EQ(quit_label({}), "Quit");
  EXPECT_EQ(quit_label(menu::menu_texts_snapshot({}, std::string("fr-FR"))), "Quitter");
}

TEST(AppMenu, BarLayoutAndAccelerators) {
  auto bar = menu::build_app_menu({});
  ASSERT_EQ(bar.size(), 5u);
  EXPECT_EQ(bar[0].label, "Vantorel");
  // "about" and "about_help" open the same overlay, but only the second carries a shortcut; an
  // empty string means the item has none.
  const std::pair<const char*, const char*> accels[] = {
      {"settings", "CmdOrCtrl+,"}, {"view_pie", "CmdOrCtrl+1"},        {"view_galaxy", "CmdOrCtrl+3"},
      {"view_treemap", "CmdOrCtrl+4"}, {"find_duplicates", "CmdOrCtrl+D"}, {"menu_exit", "CmdOrCtrl+Q"},
      {"show_main_window", "CmdOrCtrl+0"}, {"about_help", "CmdOrCtrl+I"}, {"about", ""}};
  for (auto [id, accel] : accels) {
    SCOPED_TRACE(id);
    auto* node = find_item(bar, id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->accelerator, accel);
  }
  // Language submenu: auto, separator, then 25 languages in order.
  const auto& languages = bar[1].children[4].children;
  // 27 is one automatic entry, one separator and 25 languages. The submenu has its own order,
  // unlike the tables sorted by code: English comes first at index 2 and Hindi last at index 26.
  ASSERT_EQ(languages.size(), 27u);
  EXPECT_EQ(languages[0].id, "lang_auto");
  EXPECT_EQ(languages[2].id, "lang_en");
  EXPECT_EQ(languages[24].label, "日本語");
  EXPECT_EQ(languages[26].id, "lang_hi");
}

}  // namespace
