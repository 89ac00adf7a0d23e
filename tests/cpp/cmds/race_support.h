// Helpers of the tests that race the deleting commands: a thread that keeps
// swapping two names, and a private mount namespace for one driver run.
#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace racetest {

namespace fs = std::filesystem;

// Swaps two names for as long as it lives (renameat2 RENAME_EXCHANGE); with
// a function instead of two names, swaps the pair it gives each time round.
class Swapper {
 public:
  using Pair = std::pair<fs::path, fs::path>;
  Swapper(fs::path a, fs::path b) : Swapper([p = Pair{std::move(a), std::move(b)}] { return p; }) {}
  explicit Swapper(std::function<Pair()> next)
      : thread_([this, next = std::move(next)] {
          while (!stop_.load()) {
            const Pair pair = next();
            if (::renameat2(AT_FDCWD, pair.first.c_str(), AT_FDCWD, pair.second.c_str(), RENAME_EXCHANGE) == 0)
              swaps_.fetch_add(1);
          }
        }) {}
  ~Swapper() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  std::uint64_t swaps() const { return swaps_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> swaps_{0};
  std::thread thread_;
};

// The drivers a race runs through: the sanitizer build's, and the release
// build's when the tree has one (scripts/test.sh builds it first).
struct RaceDriver {
  std::string label;
  fs::path program;
};

inline std::vector<RaceDriver> race_drivers() {
  std::vector<RaceDriver> out{{"sanitizer", VANTOREL_DRIVER}};
  if (fs::exists(VANTOREL_RELEASE_DRIVER)) out.push_back({"release", VANTOREL_RELEASE_DRIVER});
  return out;
}

// The drivers a slow race runs through: the sanitizer build's alone, at the
// full count. Both builds make the same calls in the same order, so a swap
// can land in the same windows in each; the sanitizer build's slower steps
// hold each window open longer, so more swaps land inside one, and only it
// turns a memory fault met there into a failure. The release build's run
// would add minutes and no window of its own.
inline std::vector<RaceDriver> slow_race_drivers() { return {{"sanitizer", VANTOREL_DRIVER}}; }

// A private mount namespace for one driver run, with `from` bound onto `onto`;
// empty when this machine does not allow one (no CAP_SYS_ADMIN).
inline std::string bind_mount_wrapper(const fs::path& from, const fs::path& onto) {
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) return {};
  return "unshare -m --propagation private sh -c 'mount --bind \"" + from.string() + "\" \"" + onto.string() +
         "\" && exec \"$0\"'";
}

}  // namespace racetest

#define SKIP_WITHOUT_MOUNTS(wrapper) \
  if ((wrapper).empty()) GTEST_SKIP() << "a private mount namespace (unshare -m) is not allowed here"
