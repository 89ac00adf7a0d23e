// The desktop shell as main sees it: no toolkit types, so main.cpp stays
// free of GTK and WebKit.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/model/assets.h"
#include "sessions/app_state.h"

namespace shell {

struct LaunchOptions {
  bool automation = false;        // the automation variable is set
  std::vector<std::string> args;  // the command line, program path first
};

// The application context's page part: the embedded asset table as a catalog.
assets::Catalog build_embedded_catalog();

// Opens the display. Error: why it cannot be used.
std::expected<void, std::string> init_toolkit(int& argc, char**& argv);

// Creates the main window, runs the set-up hook and then the event loop until
// an exit path ends it; gives the exit code. Error: the window or the set-up
// hook failed (the caller reports it and exits 101).
std::expected<int, std::string> run_application(std::shared_ptr<sessions::AppState> state, assets::Catalog catalog,
                                                 LaunchOptions options);

}  // namespace shell
