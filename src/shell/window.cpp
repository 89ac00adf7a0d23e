// The main window: creation, saved bounds, close-to-hide, bringing it back,
// and the start-up hand-over of a command-line argument to the page.
#include <fstream>
#include <string_view>

#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "platform/folders.h"
#include "platform/launch_marks.h"
#include "sessions/settings_store.h"
#include "shell/shell.h"
#include "shell/model/window_bounds.h"

namespace shell {

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 780;

bounds::Rect scaled(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, static_cast<std::uint32_t>(std::max(0, r.width) * scale),
          static_cast<std::uint32_t>(std::max(0, r.height) * scale)};
}

std::vector<bounds::Monitor> list_monitors(GdkDisplay* display, std::optional<bounds::Monitor>& primary) {
  std::vector<bounds::Monitor> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    monitors.push_back({scaled(geometry, scale), scaled(work, scale)});
    if (gdk_monitor_is_primary(monitor)) primary = monitors.back();
  }
  return monitors;
}

// The icon file holds its sizes as PNG images, which the pixbuf loader's own
// icon reader refuses ("compressed icons"). Hands out the largest PNG entry
// so the PNG reader takes it; an icon without one goes in whole.
std::string_view largest_png_entry(std::string_view ico) {
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
  auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(ico[at])); };
  auto u16 = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (ico.size() < kHeader || u16(0) != 0 || u16(2) != 1) return ico;
  std::string_view best;
  std::size_t best_width = 0;
  for (std::size_t i = 0, count = u16(4); i < count && kHeader + (i + 1) * kEntry <= ico.size(); ++i) {
    std::size_t entry = kHeader + i * kEntry;
    std::size_t width = byte(entry);
    if (width == 0) width = 256;  // a zero width byte means 256 pixels
    std::size_t size = u32(entry + 8);
    std::size_t offset = u32(entry + 12);
    if (offset > ico.size() || size > ico.size() - offset) continue;
    std::string_view data = ico.substr(offset, size);
    if (data.starts_with(kPngSignature) && width > best_width) {
      best = data;
      best_width = width;
    }
  }
  return best.empty() ? ico : best;
}

// The page hears a key before the menu's accelerators do. The web view
// takes every key it is given and, once the page has left one alone (no
// handler prevented its default), hands it back to the window, where it is
// given to the accelerators. So a key the page keeps (a dialog holding the
// focus keeps every command key) is never also a menu command acting on
// the page behind that dialog. Keys aimed at the window's other widgets
// (the loading sheet) go the usual way.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  GtkWidget* focus = gtk_window_get_focus(window);
  if (!focus || !WEBKIT_IS_WEB_VIEW(focus)) return FALSE;
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  // Handed back: the accelerators, the mnemonics and F10 for the menu bar.
  gtk_window_activate_key(window, event);
  return TRUE;
}

}  // namespace

void GtkShell::create_window() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), std::string(core::kProductName).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), kDefaultWidth, kDefaultHeight);
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(bounds::kMinWidth);
  hints.min_height = static_cast<int>(bounds::kMinHeight);
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_maximize(GTK_WINDOW(window_));
  gtk_widget_set_name(window_, "main");
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  if (platform::launch_marks_on()) {
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                       platform::launch_mark("window-shown");
                       return FALSE;
                     }), nullptr);
  }
}

// The page's own icon file doubles as the window's icon.
void GtkShell::load_window_icon() {
  auto bytes = catalog_.read("/icons/icon.ico");
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  std::string_view image = bytes ? largest_png_entry(*bytes) : std::string_view();
  bool loaded = bytes && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(image.data()), image.size(),
                                                 &error) &&
                gdk_pixbuf_loader_close(loader, &error);
  if (loaded) {
    GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader);
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    // The tray takes its picture from a file; without one it shows no image.
    std::filesystem::path file = platform::runtime_dir().value_or(core::app_data_dir()) / "vantorel-tray.png";
    if (gdk_pixbuf_save(icon, file.c_str(), "png", nullptr, nullptr)) tray_icon_path_ = file.string();
  } else {
    if (!bytes) gdk_pixbuf_loader_close(loader, nullptr);
    spdlog::warn("failed to load the default window icon from the application icon resource: {}",
                 error ? error->message : "no icon in the asset table");
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
}

void GtkShell::restore_bounds(const std::optional<bounds::Bounds>& saved) {
  if (!saved || saved->w < bounds::kMinWidth || saved->h < bounds::kMinHeight) return;

  std::optional<bounds::Monitor> primary;
  auto monitors = list_monitors(gtk_widget_get_display(window_), primary);
  auto monitor = bounds::choose_monitor(*saved, monitors, primary);
  if (!monitor) return;

  GtkWindow* window = GTK_WINDOW(window_);
  if (bounds::should_maximize(*saved, monitor->work_area)) {
    if (!gtk_window_is_maximized(window)) gtk_window_maximize(window);
    return;
  }
  // The window opens maximised; the saved rectangle only applies to a normal one.
  gtk_window_unmaximize(window);
  int scale = gtk_widget_get_scale_factor(window_);
  std::uint32_t fw = 0;
  std::uint32_t fh = 0;
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int inner_w = 0;
    int inner_h = 0;
    gtk_window_get_size(window, &inner_w, &inner_h);
    fw = static_cast<std::uint32_t>(std::max(0, frame.width - inner_w) * scale);
    fh = static_cast<std::uint32_t>(std::max(0, frame.height - inner_h) * scale);
  }
  bounds::Rect fitted = bounds::clamp_window_bounds(*saved, monitor->work_area, fw, fh);
  gtk_window_move(window, fitted.x / scale, fitted.y / scale);
  gtk_window_resize(window, static_cast<int>(fitted.w) / scale, static_cast<int>(fitted.h) / scale);
}

void GtkShell::store_bounds() {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  int scale = gtk_widget_get_scale_factor(window_);
  bounds::Bounds b{frame.x * scale, frame.y * scale, static_cast<std::uint32_t>(std::max(0, frame.width) * scale),
                   static_cast<std::uint32_t>(std::max(0, frame.height) * scale),
                   gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE};

  // Through the settings session, as a save from the page: its writer
  // merges it into the file with the same lock and atomic replacement, so
  // neither loses the other's keys, and the window never waits for it.
  nlohmann::json members = nlohmann::json::object();
  members[std::string(settings::kWindowBoundsKey)] = bounds::bounds_json(b);
  auto asked = state_->settings.save(members, [](const sessions::SettingsSession::Written& written) {
    if (!written) spdlog::warn("window bounds not saved: {}", written.error());
  });
  if (!asked) spdlog::warn("window bounds not saved: {}", asked.error());
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->store_bounds();
  gtk_widget_hide(shell->window_);
  return TRUE;  // the window stays alive; only the exit paths end the program
}

void GtkShell::show_main_window() {
  if (!window_) return;
  gtk_widget_show(window_);
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkShell::schedule_handover() {
  handover_ = handover::choose_handover(options_.args);
  // A path went to the page with its first load (create_webview).
  if (handover_ && handover_->kind == handover::HandOver::Kind::path) handover_.reset();
  if (!handover_) return;
  g_timeout_add(
      static_cast<guint>(handover::kDelay.count()),
      +[](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        shell->handover_due_ = true;
        shell->deliver_handover_when_ready();
        return G_SOURCE_REMOVE;
      },
      this);
}

// Delivered once: when the delay has passed and the page has loaded,
// whichever comes last.
void GtkShell::deliver_handover_when_ready() {
  if (!handover_due_ || !page_loaded_ || !handover_) return;
  eval_in_main(handover::handover_script(*handover_));
  handover_.reset();
}

}  // namespace shell
