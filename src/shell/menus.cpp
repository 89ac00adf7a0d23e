// The application menu bar and the tray icon with its menu, built from the
// plain menu data, and what their clicks do.
#include "core/app_info.h"
#include "shell/model/app_menu.h"
#include "platform/env.h"
#include "platform/file_manager.h"
#include "shell/shell.h"

namespace shell {

namespace {

// Holds one of two things: a plain item's id as a string the item owns, or a standard item's enum
// value packed into the pointer. Each click handler has to read back the form stored for its kind
// of item.
constexpr const char* kItemIdKey = "vantorel-item-id";

using ClickFn = void (*)(GtkMenuItem*, gpointer);

// "CmdOrCtrl+," -> Ctrl + comma. Only the modifier this program uses.
bool parse_accelerator(const std::string& text, guint& key, GdkModifierType& mods) {
  constexpr std::string_view kPrefix = "CmdOrCtrl+";
  if (!std::string_view(text).starts_with(kPrefix)) return false;
  std::string rest = text.substr(kPrefix.size());
  // Counts bytes, so a single ASCII character is accepted: "CmdOrCtrl+Q" leaves "Q" and becomes
  // Ctrl + q, while "CmdOrCtrl+F5" leaves two characters and gives no shortcut.
  if (rest.size() != 1) return false;
  key = gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(rest[0])));
  mods = GDK_CONTROL_MASK;
  return key != 0;
}

const char* standard_label(menu::Standard which) {
  switch (which) {
    case menu::Standard::quit: return "Quit";
    case menu::Standard::fullscreen: return "Toggle Full Screen";
    case menu::Standard::minimize: return "Minimize";
    case menu::Standard::maximize: return "Maximize";
    case menu::Standard::close_window: return "Close Window";
    case menu::Standard::none: break;
  }
  return "";
}

// Turns menu nodes into GTK widgets, with node and menu calling each other for nested submenus.
// self is handed to the click functions as a raw pointer, so it has to outlive the widgets. A null
// accel leaves out the shortcuts; a null on_standard requires a tree without standard items.
struct Builder {
  GtkAccelGroup* accel;
  ClickFn on_item;
  ClickFn on_standard;
  gpointer self;

  GtkWidget* node(const menu::MenuNode& n) const {
    using Kind = menu::MenuNode::Kind;
    if (n.kind == Kind::separator) return gtk_separator_menu_item_new();
    if (n.kind == Kind::submenu) {
      GtkWidget* item = gtk_menu_item_new_with_label(n.label.c_str());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu(n.children));
      return item;
    }
    if (n.kind == Kind::standard) {
      GtkWidget* item = gtk_menu_item_new_with_label(n.label.empty() ? standard_label(n.standard) : n.label.c_str());
      g_object_set_data(G_OBJECT(item), kItemIdKey, GINT_TO_POINTER(static_cast<int>(n.standard)));
      g_signal_connect(item, "activate", G_CALLBACK(on_standard), self);
      return item;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(n.label.c_str());
    // The item gets its own copy of the id, because the nodes are temporary and gone by the time a
    // click arrives.
    g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(n.id.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_item), self);
    guint key = 0;
    GdkModifierType mods{};
    // The shortcut fires the same activate signal as a click, so both end in on_item. Text that
    // does not parse leaves the item clickable, without a shortcut.
    if (accel && parse_accelerator(n.accelerator, key, mods))
      gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
    return item;
  }

  GtkWidget* menu(const std::vector<menu::MenuNode>& nodes) const {
    GtkWidget* shell = gtk_menu_new();
    if (accel) gtk_menu_set_accel_group(GTK_MENU(shell), accel);
    for (const auto& n : nodes) gtk_menu_shell_append(GTK_MENU_SHELL(shell), node(n));
    return shell;
  }
};

// For plain items only: on a standard item the stored value is a number, not a string pointer. An
// item without an id gives an empty string.
std::string item_id(GtkMenuItem* item) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  return id ? id : "";
}

menu::TextMap current_texts(const menu::TextMap& page_texts) {
  return menu::menu_texts_snapshot(page_texts, platform::preferred_ui_language());
}

}  // namespace

menu::TextMap GtkShell::current_menu_texts() const { return current_texts(menu_texts_); }

// Also replaces a bar that is already there. The new bar is built in full before the old one is
// destroyed, and without a window nothing is created or changed.
std::expected<void, std::string> GtkShell::install_app_menu() {
  if (!window_) return std::unexpected(std::string("no main window"));
  GtkAccelGroup* accel = gtk_accel_group_new();
  Builder builder{accel,
                  +[](GtkMenuItem* item, gpointer self) { static_cast<GtkShell*>(self)->handle_menu_event(item_id(item)); },
                  +[](GtkMenuItem* item, gpointer self) {
                    static_cast<GtkShell*>(self)->run_standard_item(
                        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kItemIdKey)));
                  },
                  this};
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& submenu : menu::build_app_menu(current_texts(menu_texts_)))
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), builder.node(submenu));

  // Swap the old bar and its accelerators for the new ones.
  if (menubar_) gtk_widget_destroy(menubar_);
  // The window would otherwise go on answering the old bar's shortcuts. The unref gives up the
  // reference held since that group was created.
  if (accel_) {
    gtk_window_remove_accel_group(GTK_WINDOW(window_), accel_);
    g_object_unref(accel_);
  }
  accel_ = accel;
  gtk_window_add_accel_group(GTK_WINDOW(window_), accel_);
  menubar_ = bar;
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  // Packing puts the bar after whatever the box already holds, so it is moved to the top.
  gtk_box_reorder_child(GTK_BOX(box_), bar, 0);
  gtk_widget_show_all(bar);
  return {};
}

std::expected<GtkWidget*, std::string> GtkShell::build_tray_gtk_menu() {
  Builder builder{nullptr,
                  +[](GtkMenuItem* item, gpointer self) {
                    static_cast<GtkShell*>(self)->handle_tray_menu_event(item_id(item));
                  },
                  nullptr, this};
  GtkWidget* tray_menu = builder.menu(menu::build_tray_menu(current_texts(menu_texts_)));
  // Menu items start out hidden, so they have to be shown before the indicator takes the menu.
  gtk_widget_show_all(tray_menu);
  return tray_menu;
}

std::expected<void, std::string> GtkShell::install_tray(bool hidden) {
  auto tray_menu = build_tray_gtk_menu();
  if (!tray_menu) return std::unexpected(tray_menu.error());
  // Without a tray host on the session bus the indicator stays invisible and
  // the program goes on working.
  tray_ = app_indicator_new("main", tray_icon_path_.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!tray_) return std::unexpected(std::string("cannot create the tray icon"));
  app_indicator_set_title(tray_, core::title().c_str());
  app_indicator_set_menu(tray_, GTK_MENU(*tray_menu));
  // A hidden tray is still created in full, menu included; the passive status only keeps the icon
  // from being shown.
  app_indicator_set_status(tray_, hidden ? APP_INDICATOR_STATUS_PASSIVE : APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

void GtkShell::handle_menu_event(const std::string& id) {
  menu::MenuAction action = menu::menu_action(id);
  switch (action.kind) {
    case menu::MenuAction::Kind::script: eval_in_main(std::move(action.script)); break;
    case menu::MenuAction::Kind::show_main_window: show_main_window(); break;
    case menu::MenuAction::Kind::exit: request_exit(0); break;
    case menu::MenuAction::Kind::none: break;
  }
}

// Ids other than the three tested here do nothing. The last-scan item falls back to the main
// window when there is no scan root to show.
void GtkShell::handle_tray_menu_event(const std::string& id) {
  if (id == "tray_open") return show_main_window();
  if (id == "tray_exit") return request_exit(0);
  if (id != "tray_lastscan") return;
  auto root = state_->scan.scan_root();
  if (!root) return show_main_window();
  // The file manager shows the folder with the scanned item selected; a
  // failure is not reported.
  const std::string items[] = {*root};
  (void)platform::show_items(items);
}

void GtkShell::run_standard_item(int which) {
  GtkWindow* window = GTK_WINDOW(window_);
  switch (static_cast<menu::Standard>(which)) {
    case menu::Standard::quit: request_exit(0); break;
    case menu::Standard::fullscreen: {
      // The state is read from the GDK window, which is null until the widget is realised; that
      // counts as not full screen.
      GdkWindow* gdk = gtk_widget_get_window(window_);
      bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
      full ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
      break;
    }
    case menu::Standard::minimize: gtk_window_iconify(window); break;
    case menu::Standard::maximize:
      gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
      break;
    // Asks for a close as the window's own close button would, whereas quit goes straight to
    // request_exit.
    case menu::Standard::close_window: gtk_window_close(window); break;
    case menu::Standard::none: break;
  }
}

}  // namespace shell
