// The cost of following the settings file: every command that reads the
// settings takes the file's stamp (one statx) and compares it with the one
// it read last; only a changed file is read and parsed again. This times
// that check against a read and parse of the whole file, which a reader
// without the cache would pay on every command, and the whole way a command
// takes it: asked of the session's reader thread and answered from there
// (read_async), so the window's thread never waits for the file.
//
// vt-settings-bench [CALLS] [FILE_KB]...
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "sessions/settings_store.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A settings object of about `kb` KiB: the page's usual keys plus a scan
// history and favourites long enough to reach the size.
json settings_of(std::size_t kb) {
  json s = {{"theme", "dark"}, {"language", "auto"}, {"scan_timeout_secs", 120}, {"accent_color", "#3fb950"}};
  json favorites = json::array();
  for (std::size_t i = 0; s.dump().size() + favorites.dump().size() < kb * 1024 && i < 1000000; ++i)
    favorites.push_back({{"path", "/home/user/folder-" + std::to_string(i)}, {"label", "folder " + std::to_string(i)}});
  s["favorites"] = favorites;
  return s;
}

// One read_async, from the asking to the answer on the reader thread.
void ask_and_wait(sessions::SettingsSession& session, std::size_t& seen) {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  session.read_async([&](std::shared_ptr<const json> value, bool) {
    std::lock_guard hold(mutex);
    seen += value->size();
    done = true;
    answered.notify_all();
  });
  std::unique_lock hold(mutex);
  answered.wait(hold, [&] { return done; });
}

double ns_per_call(std::size_t calls, const auto& body) {
  const auto start = Clock::now();
  for (std::size_t i = 0; i < calls; ++i) body();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(calls);
}

}  // namespace


int main(int argc, char** argv) {
  const std::size_t calls = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
  std::vector<std::size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {2, 64, 512};
  const fs::path dir = fs::temp_directory_path() / ("vt-settings-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("%-9s %-10s %-22s %-22s %-8s %s\n", "file", "calls", "unchanged: ns/command", "read+parse: ns/read", "ratio",
              "asked off-thread: ns/command");
  for (const std::size_t kb : sizes) {
    const fs::path file = dir / "settings.json";
    std::ofstream(file, std::ios::trunc) << settings::written_form(settings_of(kb));
    const auto bytes = fs::file_size(file);
    sessions::SettingsSession session(file);
    std::size_t seen = 0;
    const double check = ns_per_call(calls, [&] { seen += session.value()->size(); });
    const std::size_t reads = std::max<std::size_t>(calls / 100, 20);
    const double read = ns_per_call(reads, [&] { seen += settings::read_file(file).size(); });
    const double asked = ns_per_call(std::max<std::size_t>(calls / 10, 20), [&] { ask_and_wait(session, seen); });
    std::printf("%-9s %-10zu %-22.0f %-22.0f %-8s %.0f%s\n", (std::to_string(bytes / 1024) + " KiB").c_str(), calls, check,
                read, (std::to_string(static_cast<long>(read / check)) + "x").c_str(), asked,
                seen == 0 ? " (nothing read?)" : "");
  }
  fs::remove_all(dir);
  return 0;
}
