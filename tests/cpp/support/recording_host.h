// A Host that records what commands ask of the window side.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ipc/call.h"
#include "ipc/host.h"

namespace testsupport {

class RecordingHost : public ipc::Host {
 public:
  void emit_event(std::string_view name, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(name), payload);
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
  void rebuild_menus() override { ++menu_rebuilds; }
  std::expected<std::string, std::string> pick_directory() override {
    return std::unexpected(std::string("No folder selected"));
  }

  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::vector<std::string> scripts;
  std::vector<int> exit_codes;
  bool has_tray = false;
  bool tray_visible = true;
  int menu_rebuilds = 0;
};

// The answer a call received, for synchronous commands and awaited async ones.
struct Answered {
  std::mutex mutex;
  std::vector<ipc::Answer> answers;
};

inline ipc::Call make_call(std::string name, nlohmann::json args, std::shared_ptr<Answered> sink) {
  return ipc::Call(std::move(name), std::move(args), [sink](ipc::Answer a) {
    std::lock_guard lock(sink->mutex);
    sink->answers.push_back(std::move(a));
  });
}

}  // namespace testsupport
