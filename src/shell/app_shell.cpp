#include "shell/app_shell.h"

// Only the EGL entry points: no window system's types.
#define EGL_NO_X11
#include <EGL/egl.h>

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
// 9 MB of it this process's own). GTK is told not to use GL, and the GL
// vendors are looked up once while their list points nowhere; the list is
// then put back, so the page's own process, which needs it, finds it.
void keep_software_gl_out() {
  if (render::has_render_node()) return;
  g_setenv("GDK_GL", "disable", FALSE);
  const char* before = g_getenv("__EGL_VENDOR_LIBRARY_DIRS");
  std::string kept = before ? before : "";
  g_setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", TRUE);
  (void)eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (before)
    g_setenv("__EGL_VENDOR_LIBRARY_DIRS", kept.c_str(), TRUE);
  else
    g_unsetenv("__EGL_VENDOR_LIBRARY_DIRS");
}

}  // namespace

std::expected<void, std::string> init_toolkit(int& argc, char**& argv) {
  keep_software_gl_out();
  if (!gtk_init_check(&argc, &argv)) return std::unexpected(std::string("cannot open the display"));
  install_icon_theme();
  return {};
}

std::expected<int, std::string> run_application(std::shared_ptr<state::AppState> state, assets::Catalog catalog,
                                                 LaunchOptions options) {
  // Lives until the process ends: exit paths leave through _Exit, not through here.
  auto* app = new GtkShell(std::move(state), std::move(catalog), ShellOptions{options.automation, options.args});
  if (auto started = app->start(); !started) return std::unexpected(started.error());
  lifecycle::set_present_handler([app] { app->present_main_window_async(); });
  return app->run();
}

}  // namespace shell
