// Vantorel's entry: single-instance rule, settings path, shared state,
// logging, the application context on its own thread, then the window and
// its event loop. Exit codes: 0 for every way out (also a second start), 101
// when start-up fails.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "app/handover.h"
#include "app/lifecycle.h"
#include "platform/clock.h"
#include "platform/detached_thread.h"
#include "platform/env.h"
#include "platform/launch_marks.h"
#include "shell/app_shell.h"

namespace {

constexpr int kStartupFailed = 101;
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr std::size_t kLogFileBytes = 40'000;

// Every level, to standard output and to a small rotating file in the log
// folder; when the folder cannot be made, standard output alone.
void setup_logging() {
  std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stdout_sink_mt>()};
  std::error_code ec;
  std::filesystem::create_directories(core::log_dir(), ec);
  try {
    sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>((core::log_dir() / "vantorel.log").string(),
                                                                           kLogFileBytes, 1));
  } catch (const spdlog::spdlog_ex&) {
    // The log file is a convenience; the program runs without it.
  }
  auto logger = std::make_shared<spdlog::logger>("vantorel", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

// Worker threads, detached threads and the web view's processes are not
// torn down one by one.
[[noreturn]] void finish(int code) { platform::leave_process(code); }

}  // namespace

int main(int argc, char** argv) {
  platform::launch_mark("main");
  std::vector<std::string> args(argv, argv + argc);
  bool automation = platform::env_set_any_case(lifecycle::kAutomationVariable);
  bool smart_scan = handover::has_smart_scan(args);
  if (!automation && !smart_scan &&
      lifecycle::claim_single_instance(lifecycle::default_instance_paths()) == lifecycle::Claim::second)
    finish(0);

  std::filesystem::path settings_path = core::settings_file_path();
  std::error_code ec;
  std::filesystem::create_directories(settings_path.parent_path(), ec);
  auto state = std::make_shared<sessions::AppState>(settings_path, platform::monotonic_now());
  setup_logging();
  for (const auto& warning : lifecycle::take_claim_warnings()) spdlog::warn("{}", warning);

  std::optional<assets::Catalog> catalog;
  std::string failure = "unknown error";
  auto ran = platform::run_with_stack(kContextStackBytes, [&] {
    try {
      catalog = shell::build_embedded_catalog();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
    }
  });
  if (!ran) {
    fmt::print(stderr, "unable to create thread with 8MiB stack: {}\n", ran.error());
    finish(kStartupFailed);
  }
  if (!catalog) {
    fmt::print(stderr, "building the application context failed: {}\n", failure);
    finish(kStartupFailed);
  }
  platform::launch_mark("context-built");
  if (auto display = shell::init_toolkit(argc, argv); !display) {
    fmt::print(stderr, "Failed to setup app: {}\n", display.error());
    finish(kStartupFailed);
  }
  platform::launch_mark("toolkit-ready");
  auto code = shell::run_application(state, std::move(*catalog), {automation, args});
  if (!code) {
    fmt::print(stderr, "Failed to setup app: {}\n", code.error());
    finish(kStartupFailed);
  }
  finish(*code);
}
