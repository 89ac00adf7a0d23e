// The native menus as plain data: the application menu bar, the tray menu,
// and what a click on an item of the application menu does. The shell turns
// the data into toolkit menus; nothing here touches a toolkit.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/model/menu_texts.h"

namespace menu {

// Items the toolkit supplies itself; their labels and actions are the shell's.
enum class Standard { none, quit, fullscreen, minimize, maximize, close_window };

struct MenuNode {
  enum class Kind { item, separator, submenu, standard };
  Kind kind = Kind::item;
  std::string id;
  std::string label;
  std::string accelerator;  // "CmdOrCtrl+," notation; empty for none
  Standard standard = Standard::none;
  std::vector<MenuNode> children;
};

// The five submenus of the bar: product, View, Tools, Window, Help.
std::vector<MenuNode> build_app_menu(const TextMap& texts);

// The three tray items: "tray_open", "tray_lastscan", "tray_exit".
std::vector<MenuNode> build_tray_menu(const TextMap& texts);

// The language submenu's items after "lang_auto": (id, the language's own name).
struct MenuLanguage {
  std::string_view id;
  std::string_view label;
};
std::span<const MenuLanguage> menu_languages();

// What a click on an application-menu item asks for.
struct MenuAction {
  enum class Kind { none, script, show_main_window, exit };
  Kind kind = Kind::none;
  std::string script;
};
MenuAction menu_action(std::string_view id);

// Script that clicks the element matched by `selector`, when there is one.
std::string click_script(std::string_view selector);

}  // namespace menu
