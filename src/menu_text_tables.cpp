// The compiled-in menu texts, one table per language, each with the 31 texts
// in the order of kMenuTextKeys. Data only.
#include "menu_texts.h"

namespace menu {

// Position is the only link between a key and its text: index 3 here, "menu.galaxy", goes with the
// fourth text of a table, "Galaxy". A key inserted or moved here needs the same change in each
// table, or the later labels shift. Too few keys would still compile, leaving empty ones at the
// end.
const std::array<std::string_view, kMenuTextCount> kMenuTextKeys = {
    "about.title",          "menu.settings",      "diagram.pie",           "menu.galaxy",
    "diagram.treemap",      "lang.auto",          "lang.label",            "menu.language",
    "menu.view",            "tools.scan_downloads", "tools.scan_trash",    "trash.title",
    "menu.find_files",      "menu.empty_folders", "menu.cleanup_downloads", "smart.title",
    "menu.browser_tools",   "menu.apfs_snapshots", "tools.find_duplicates", "menu.export_html",
    "menu.preferences",     "menu.clear_scan",    "tools.empty_trash",     "menu.exit",
    "menu.tools",           "menu.window",        "menu.show_main_window", "menu.check_updates",
    "menu.help",            "menu.tray_open",     "menu.tray_last_scan",
};

namespace {

// The array takes its length from its rows, so another language needs no count changed.
constexpr MenuTextTable kTables[] = {
    {"en",
     {"About Vantorel", "Settings…", "Pie", "Galaxy", "Treemap", "Auto (System)", "Language", "Language", "View",
      "Scan Downloads", "Scan Trash", "Trash Recovery", "Find Files…", "Empty Folders…", "Downloads Cleanup",
      "S.M.A.R.T. Tools", "Clean Browser Tools…", "APFS & Purgeable…", "Find Duplicates", "Export HTML Report…",
      "Preferences…", "Clear Scan", "Empty Trash", "Exit", "Tools", "Window", "Show Main Window",
      "Check for Updates…", "Help", "Open Vantorel", "Open Last Scan"}},
};

}  // namespace

// The span points into static storage, so it stays valid for the whole run.
std::span<const MenuTextTable> native_menu_tables() { return kTables; }

}  // namespace menu
