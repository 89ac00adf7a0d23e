#include "shell/app_shell.h"

#include "app/lifecycle.h"
#include "shell/icons/icon_theme.h"
#include "shell/shell.h"

namespace shell {

std::expected<void, std::string> init_toolkit(int& argc, char**& argv) {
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
