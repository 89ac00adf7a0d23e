#include "shell/app_shell.h"

// Only the EGL entry points: no window system's types.
#define EGL_NO_X11
#include <EGL/egl.h>

#include <optional>
#include <string>

#include "app/lifecycle.h"
#include "shell/icons/icon_theme.h"
#include "shell/model/render_node.h"
#include "shell/shell.h"

namespace shell {

namespace {

// Without a graphics processor the page is drawn by the processor alone (see
// create_webview), and this process only shows the frames it is handed: it
// needs no GL. Left alone, GTK and the web view would each bring up Mesa's
// software rasteriser here, with its code generator (about 50 MB resident,
// 9 MB of it this process's own). GTK is told not to use GL while it starts,
// and the GL vendors are looked up once while their list points nowhere.
// Both variables are then put back, so the page's own process, which needs
// GL, and any program started from here see the environment as it was.
class SoftwareGlKeptOut {
 public:
  SoftwareGlKeptOut() : active_(!render::has_render_node()) {
    if (!active_) return;
    gl_ = kept("GDK_GL");
    vendors_ = kept("__EGL_VENDOR_LIBRARY_DIRS");
    if (!gl_) g_setenv("GDK_GL", "disable", TRUE);
    g_setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", TRUE);
    (void)eglGetDisplay(EGL_DEFAULT_DISPLAY);
    put_back("__EGL_VENDOR_LIBRARY_DIRS", vendors_);
  }
  // GTK reads GDK_GL once, as it starts.
  ~SoftwareGlKeptOut() {
    if (active_) put_back("GDK_GL", gl_);
  }
  SoftwareGlKeptOut(const SoftwareGlKeptOut&) = delete;
  SoftwareGlKeptOut& operator=(const SoftwareGlKeptOut&) = delete;

 private:
  static std::optional<std::string> kept(const char* name) {
    const char* value = g_getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void put_back(const char* name, const std::optional<std::string>& value) {
    if (value)
      g_setenv(name, value->c_str(), TRUE);
    else
      g_unsetenv(name);
  }

  bool active_;
  std::optional<std::string> gl_;
  std::optional<std::string> vendors_;
};

}  // namespace

std::expected<void, std::string> init_toolkit(int& argc, char**& argv) {
  {
    SoftwareGlKeptOut kept_out;
    if (!gtk_init_check(&argc, &argv)) return std::unexpected(std::string("cannot open the display"));
  }
  install_icon_theme();
  return {};
}

std::expected<int, std::string> run_application(std::shared_ptr<sessions::AppState> state, assets::Catalog catalog,
                                                 LaunchOptions options) {
  // Lives until the process ends: exit paths leave through _Exit, not through here.
  auto* app = new GtkShell(std::move(state), std::move(catalog), ShellOptions{options.automation, options.args});
  if (auto started = app->start(); !started) return std::unexpected(started.error());
  lifecycle::set_present_handler([app] { app->present_main_window_async(); });
  return app->run();
}

}  // namespace shell
