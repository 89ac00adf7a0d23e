#include "shell/icons/icon_theme.h"

#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "engines/fileops/icons.h"
#include "engines/fileops/png.h"
#include "platform/theme_icons.h"

namespace shell {

namespace {

constexpr const char* kFallbackTheme = "Adwaita";
constexpr const char* kFolderType = "inode/directory";
constexpr int kSide = static_cast<int>(fileops::kIconSide);

// The desktop's theme name when a display is open, else the fallback.
std::string desktop_theme_name() {
  if (gdk_display_get_default() == nullptr) return kFallbackTheme;
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return kFallbackTheme;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-icon-theme-name", &name, nullptr);
  std::string out = (name && *name) ? name : kFallbackTheme;
  g_free(name);
  return out;
}

class GtkIconSource : public fileops::IconSource {
 public:
  GtkIconSource() = default;
  ~GtkIconSource() override {
    if (theme_) g_object_unref(theme_);
  }
  GtkIconSource(const GtkIconSource&) = delete;
  GtkIconSource& operator=(const GtkIconSource&) = delete;

  std::optional<std::vector<std::uint8_t>> type_icon(const std::string& pseudo_name, bool is_dir) override {
    gchar* type = is_dir ? g_strdup(kFolderType) : g_content_type_guess(pseudo_name.c_str(), nullptr, 0, nullptr);
    GIcon* icon = g_content_type_get_icon(type);
    g_free(type);
    auto out = draw(icon);
    g_object_unref(icon);
    return out;
  }

  std::optional<std::vector<std::uint8_t>> file_icon(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    if (info == nullptr) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> out;
    if (GIcon* icon = g_file_info_get_icon(info)) out = draw(icon);
    g_object_unref(info);
    return out;
  }

  std::optional<std::vector<std::uint8_t>> named_icon(const std::string& icon) override {
    // A path is any file a desktop entry names (a FIFO, a huge image):
    // drawn by the one reader that refuses those, not by the theme.
    if (icon.front() == '/') return platform::image_file_icon(icon, fileops::kIconSide);
    GIcon* gicon = g_themed_icon_new(icon.c_str());
    auto out = draw(gicon);
    g_object_unref(gicon);
    return out;
  }

 private:
  // The icon at 16 x 16, forced to that size; one theme, one caller at a time.
  std::optional<std::vector<std::uint8_t>> draw(GIcon* icon) {
    std::lock_guard lock(mutex_);
    // Made on first use: a window that never shows an icon pays nothing
    // for the theme.
    if (!theme_) {
      theme_ = gtk_icon_theme_new();
      gtk_icon_theme_set_custom_theme(theme_, theme_name_.c_str());
    }
    GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(theme_, icon, kSide, GTK_ICON_LOOKUP_FORCE_SIZE);
    if (info == nullptr) return std::nullopt;
    GdkPixbuf* pixbuf = gtk_icon_info_load_icon(info, nullptr);
    g_object_unref(info);
    if (pixbuf == nullptr) return std::nullopt;
    auto out = platform::pixbuf_pixels(pixbuf, fileops::kIconSide);
    g_object_unref(pixbuf);
    return out;
  }

  std::mutex mutex_;
  // Read at registration, on the thread that set up the toolkit.
  std::string theme_name_ = desktop_theme_name();
  GtkIconTheme* theme_ = nullptr;
};

}  // namespace

void install_icon_theme() { fileops::set_icon_source(std::make_shared<GtkIconSource>()); }

}  // namespace shell
