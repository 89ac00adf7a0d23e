// Swaps two names over and over on a thread of its own, for tests that race
// a folder or an item against a link while commands run.
#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace trashtest {

// Swaps two names for as long as it lives (renameat2 RENAME_EXCHANGE).
class Swapper {
 public:
  Swapper(std::filesystem::path a, std::filesystem::path b)
      : thread_([this, a = std::move(a), b = std::move(b)] {
          while (!stop_.load()) {
            ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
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

}  // namespace trashtest
