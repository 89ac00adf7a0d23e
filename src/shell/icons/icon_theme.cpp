#include "shell/icons/icon_theme.h"

#include <gtk/gtk.h>

#include <string>

#include "engines/fileops/icons.h"

namespace shell {

namespace {

// The desktop's icon theme name when a display is open; empty (the
// fallback theme) otherwise.
std::string desktop_theme_name() {
  if (gdk_display_get_default() == nullptr) return {};
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return {};
  gchar* name = nullptr;
  g_object_get(settings, "gtk-icon-theme-name", &name, nullptr);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

}  // namespace

// The toolkit only names the theme: its own loader would open the icon files
// in the window's process, where a file that crashes or swells a decoding
// library takes the window with it. The files are found by name in the
// theme's folders and drawn in the decoder process, as the driver does.
void install_icon_theme() { fileops::set_icon_source(fileops::theme_icon_source(desktop_theme_name())); }

}  // namespace shell
