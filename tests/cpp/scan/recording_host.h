// A Host that records the events it is asked to send, so a test can await
// one without polling. Everything else is inert.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/host.h"

namespace vt_test {

class RecordingHost : public ipc::Host {
 public:
  void emit_event(std::string_view name, const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(std::string(name), payload);
    }
    changed_.notify_all();
    if (fail_sends) throw std::runtime_error("window gone");
  }

  // Every send is recorded, then fails, as with a window that has gone.
  std::atomic<bool> fail_sends{false};
  void eval_in_main(std::string) override {}
  void request_exit(int) override {}
  std::expected<void, std::string> set_tray_visible(bool) override { return {}; }
  void rebuild_menus() override {}
  std::expected<std::string, std::string> pick_directory() override { return std::unexpected(std::string("none")); }

  // The payload of the `nth` (0-based) event named `name`, once it is sent;
  // none if it is not sent within a generous bound (a hung test fails instead).
  std::optional<nlohmann::json> wait_for(const std::string& name, std::size_t nth = 0) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      std::size_t seen = 0;
      for (const auto& [n, payload] : events_)
        if (n == name && seen++ == nth) {
          found = payload;
          return true;
        }
      return false;
    });
    return found;
  }

  std::size_t count(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : events_) n += e.first == name;
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

// A latch a stand-in walk waits on until the test opens it.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace vt_test
