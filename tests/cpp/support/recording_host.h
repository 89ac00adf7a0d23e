// A Host that records what commands ask of the window side.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ipc/call.h"
#include "ipc/host.h"

namespace testsupport {

class RecordingHost : public ipc::Host {
 public:
  void emit_event(std::string_view name, const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mutex);
      events.emplace_back(std::string(name), payload);
    }
    changed.notify_all();
    if (fail_sends) throw std::runtime_error("window gone");
  }
  void eval_in_main(std::string script) override {
    std::lock_guard lock(mutex);
    scripts.push_back(std::move(script));
  }
  void request_exit(int code) override { exit_codes.push_back(code); }
  std::expected<void, std::string> set_tray_visible(bool visible) override {
    if (!has_tray) return std::unexpected(std::string("System tray not initialized"));
    tray_visible = visible;
    return {};
  }
  void set_menu_texts(std::map<std::string, std::string> texts) override { menu_texts.push_back(std::move(texts)); }
  std::expected<std::string, std::string> pick_directory() override {
    return std::unexpected(std::string("No folder selected"));
  }

  // The payload of the `nth` (0-based) event named `name`, once it is sent;
  // none if it is not sent within a generous bound (a hung test fails instead).
  std::optional<nlohmann::json> wait_for(const std::string& name, std::size_t nth = 0) {
    std::unique_lock lock(mutex);
    std::optional<nlohmann::json> found;
    changed.wait_for(lock, std::chrono::seconds(30), [&] {
      std::size_t seen = 0;
      for (const auto& [n, payload] : events)
        if (n == name && seen++ == nth) {
          found = payload;
          return true;
        }
      return false;
    });
    return found;
  }

  std::size_t count(const std::string& name) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& e : events) n += e.first == name;
    return n;
  }

  // Every send is recorded, then fails, as with a window that has gone.
  std::atomic<bool> fail_sends{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::vector<std::string> scripts;
  std::vector<int> exit_codes;
  bool has_tray = false;
  bool tray_visible = true;
  // Each set of menu texts handed over, in order.
  std::vector<std::map<std::string, std::string>> menu_texts;
};

// The answer a call received, for synchronous commands and awaited async ones.
struct Answered {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ipc::Answer> answers;

  // The first answer, once given (an async command answers from the pool);
  // none if none comes within a generous bound (a hung test fails instead).
  std::optional<ipc::Answer> wait_first() {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return !answers.empty(); })) return std::nullopt;
    return answers.front();
  }
};

inline ipc::Call make_call(std::string name, nlohmann::json args, std::shared_ptr<Answered> sink) {
  return ipc::Call(std::move(name), std::move(args), [sink](ipc::Answer a) {
    {
      std::lock_guard lock(sink->mutex);
      sink->answers.push_back(std::move(a));
    }
    sink->changed.notify_all();
  });
}

}  // namespace testsupport
