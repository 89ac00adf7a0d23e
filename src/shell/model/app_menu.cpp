#include "shell/model/app_menu.h"

#include "core/script_text.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace menu {

namespace {

MenuNode item(const TextMap& texts, std::string id, std::string_view key, std::string_view english,
              std::string accelerator = {}) {
  MenuNode node;
  node.id = std::move(id);
  node.label = menu_text(texts, key, english);
  node.accelerator = std::move(accelerator);
  return node;
}

MenuNode separator() {
  MenuNode node;
  node.kind = MenuNode::Kind::separator;
  return node;
}

MenuNode standard(Standard which) {
  MenuNode node;
  node.kind = MenuNode::Kind::standard;
  node.standard = which;
  return node;
}

// The toolkit's Quit, labelled in the page's language.
MenuNode quit_item(const TextMap& t) {
  MenuNode node = standard(Standard::quit);
  node.label = menu_text(t, "menu.quit", "Quit");
  return node;
}

MenuNode submenu(std::string label, std::vector<MenuNode> children) {
  MenuNode node;
  node.kind = MenuNode::Kind::submenu;
  node.label = std::move(label);
  node.children = std::move(children);
  return node;
}

MenuNode plain(std::string_view id, std::string_view label) {
  MenuNode node;
  node.id = id;
  node.label = label;
  return node;
}

constexpr std::array<MenuLanguage, 25> kLanguages = {{
    {"lang_en", "English"},          {"lang_de", "Deutsch"},     {"lang_fr", "Français"},
    {"lang_es", "Español"},          {"lang_it", "Italiano"},    {"lang_pt", "Português"},
    {"lang_nl", "Nederlands"},       {"lang_pl", "Polski"},      {"lang_sv", "Svenska"},
    {"lang_da", "Dansk"},            {"lang_nb", "Norsk"},       {"lang_fi", "Suomi"},
    {"lang_cs", "Čeština"},          {"lang_ro", "Română"},      {"lang_tr", "Türkçe"},
    {"lang_id", "Bahasa Indonesia"}, {"lang_vi", "Tiếng Việt"},  {"lang_ru", "Русский"},
    {"lang_uk", "Українська"},       {"lang_ar", "العربية"},     {"lang_zh", "简体中文"},
    {"lang_zh-tw", "繁體中文"},      {"lang_ja", "日本語"},       {"lang_ko", "한국어"},
    {"lang_hi", "हिन्दी"},
}};

std::vector<MenuNode> view_menu(const TextMap& t) {
  std::vector<MenuNode> languages{item(t, "lang_auto", "lang.auto", "Auto (System)"), separator()};
  for (const auto& language : kLanguages)
    languages.push_back(plain(language.id, language.label));
  return {item(t, "view_pie", "diagram.pie", "Pie Chart", "CmdOrCtrl+1"),
          item(t, "view_galaxy", "menu.galaxy", "Galaxy", "CmdOrCtrl+3"),
          item(t, "view_treemap", "diagram.treemap", "Treemap", "CmdOrCtrl+4"),
          separator(),
          submenu(menu_text(t, "menu.language", "Language"), std::move(languages)),
          separator(),
          standard(Standard::fullscreen)};
}

std::vector<MenuNode> tools_menu(const TextMap& t) {
  return {item(t, "scan_downloads", "tools.scan_downloads", "Scan Downloads"),
          item(t, "scan_trash", "tools.scan_trash", "Scan Trash"),
          item(t, "trash_recovery", "trash.title", "Trash Recovery…"),
          item(t, "find_files", "menu.find_files", "Find Files…"),
          item(t, "empty_folders", "menu.empty_folders", "Empty Folders…"),
          item(t, "cleanup_downloads", "menu.cleanup_downloads", "Downloads Cleanup"),
          item(t, "smart_tools", "smart.title", "S.M.A.R.T. Tools…"),
          item(t, "browser_tools", "menu.browser_tools", "Browser Cleaner…"),
          item(t, "apfs_snapshots", "menu.apfs_snapshots", "APFS & Purgeable…"),
          item(t, "find_duplicates", "tools.find_duplicates", "Find Duplicate Files…", "CmdOrCtrl+D"),
          separator(),
          item(t, "export_html", "menu.export_html", "Export HTML Report…"),
          item(t, "preferences", "menu.preferences", "Preferences…"),
          item(t, "clear_scan", "menu.clear_scan", "Clear Scan"),
          separator(),
          item(t, "empty_trash", "tools.empty_trash", "Empty Trash…"),
          separator(),
          item(t, "menu_exit", "menu.exit", "Exit", "CmdOrCtrl+Q")};
}

}  // namespace

std::span<const MenuLanguage> menu_languages() { return kLanguages; }

std::vector<MenuNode> build_app_menu(const TextMap& t) {
  // The product menu's Services, Hide, Hide Others and Show All, and the
  // Window menu's Bring All to Front, exist only on macOS: this toolkit has none.
  std::vector<MenuNode> bar;
  bar.push_back(submenu("Vantorel", {item(t, "about", "about.title", "About Vantorel"), separator(),
                                     item(t, "settings", "menu.settings", "Settings…", "CmdOrCtrl+,"), separator(),
                                     quit_item(t)}));
  bar.push_back(submenu(menu_text(t, "menu.view", "View"), view_menu(t)));
  bar.push_back(submenu(menu_text(t, "menu.tools", "Tools"), tools_menu(t)));
  bar.push_back(submenu(menu_text(t, "menu.window", "Window"),
                        {item(t, "show_main_window", "menu.show_main_window", "Show Main Window", "CmdOrCtrl+0"),
                         separator(), standard(Standard::minimize), standard(Standard::maximize), separator(),
                         standard(Standard::close_window)}));
  bar.push_back(submenu(menu_text(t, "menu.help", "Help"),
                        {item(t, "check_updates", "menu.check_updates", "Check for Updates…"), separator(),
                         item(t, "about_help", "about.title", "About Vantorel", "CmdOrCtrl+I")}));
  return bar;
}

std::vector<MenuNode> build_tray_menu(const TextMap& t) {
  return {item(t, "tray_open", "menu.tray_open", "Open Vantorel"),
          item(t, "tray_lastscan", "menu.tray_last_scan", "Open Last Scan"),
          item(t, "tray_exit", "menu.exit", "Exit")};
}

std::string click_script(std::string_view selector) {
  return "var e=document.querySelector(" + core::js_string_literal(selector) + ");if(e)e.click();";
}

MenuAction menu_action(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kClicks[] = {
      {"view_pie", ".diagram-mode[data-mode='pie']"},
      {"view_galaxy", ".diagram-mode[data-mode='galaxy']"},
      {"view_treemap", ".diagram-mode[data-mode='treemap']"},
      {"scan_downloads", ".tools-item[data-action='scan-downloads']"},
      {"scan_trash", ".tools-item[data-action='scan-trash']"},
      {"trash_recovery", ".tools-item[data-action='trash-recovery']"},
      {"find_files", ".tools-item[data-action='find-files']"},
      {"empty_folders", ".tools-item[data-action='empty-folders']"},
      {"cleanup_downloads", ".tools-item[data-action='cleanup-downloads']"},
      {"smart_tools", ".tools-item[data-action='smart-tools']"},
      {"browser_tools", ".tools-item[data-action='browser-tools']"},
      {"apfs_snapshots", ".tools-item[data-action='apfs-snapshots']"},
      {"find_duplicates", "#btn-duplicates"},
      {"export_html", ".tools-item[data-action='export-html']"},
      {"preferences", ".tools-item[data-action='settings']"},
      {"clear_scan", ".tools-item[data-action='clear-scan']"},
      {"empty_trash", ".tools-item[data-action='trash']"},
  };
  using Kind = MenuAction::Kind;
  if (id == "about" || id == "about_help")
    return {Kind::script, "var o=document.getElementById('about-overlay');if(o)o.classList.add('active');"};
  if (id == "settings")
    return {Kind::script, "var s=document.getElementById('settings-overlay');if(s)s.style.display='flex';"};
  if (id == "check_updates") return {Kind::script, "if(window.__checkUpdate)window.__checkUpdate();"};
  if (id == "lang_auto") return {Kind::script, "if(window.I18N)window.I18N.setLocale('auto');"};
  if (id == "show_main_window") return {Kind::show_main_window, {}};
  if (id == "menu_exit") return {Kind::exit, {}};
  for (const auto& [click_id, selector] : kClicks)
    if (id == click_id) return {Kind::script, click_script(selector)};
  if (id.starts_with("lang_"))
    return {Kind::script, "if(window.I18N)window.I18N.setLocale(" + core::js_string_literal(id.substr(5)) + ");"};
  return {};
}

}  // namespace menu
