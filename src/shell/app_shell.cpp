#include "shell/app_shell.h"

// Only the EGL entry points: no window system's types.
#define EGL_NO_X11
#include <EGL/egl.h>

#include <memory>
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
// and the GL vendors are looked up once while their list points nowhere;
// the vendors' list is put back at once, since the page's own process needs
// GL (WebKit's). GTK's switch stays off until the page's processes have been
// started: GTK in the page's process would otherwise look through every
// visual of the display for GL (thousands of requests to the display, and
// Mesa's GLX loaded) before the page is even asked for, and never use it.
// Then it is put back too, so any program started from here sees the
// environment as it was.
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

// From the toolkit's start until the page's processes have been started
// (main thread only).
std::unique_ptr<SoftwareGlKeptOut> gl_kept_out;

}  // namespace

std::expected<void, std::string> init_toolkit(int& argc, char**& argv) {
  gl_kept_out = std::make_unique<SoftwareGlKeptOut>();
  if (!gtk_init_check(&argc, &argv)) {
    gl_kept_out.reset();
    return std::unexpected(std::string("cannot open the display"));
  }
  install_icon_theme();
  return {};
}

std::expected<int, std::string> run_application(std::shared_ptr<sessions::AppState> state, assets::Catalog catalog,
                                                 LaunchOptions options) {
  // Lives until the process ends: exit paths leave through _Exit, not through here.
  // GTK's GL switch is put back once the page's processes are on their way.
  ShellOptions shell_options{options.automation, options.args, [] { gl_kept_out.reset(); }};
  auto* app = new GtkShell(std::move(state), std::move(catalog), std::move(shell_options));
  auto started = app->start();
  gl_kept_out.reset();  // already put back unless the start failed before the page's load
  if (!started) return std::unexpected(started.error());
  lifecycle::set_present_handler([app] { app->present_main_window_async(); });
  return app->run();
}

}  // namespace shell
