// A stand-in process runner: records every start and answers from a script
// of outcomes keyed by program name. Header only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace testsupport {

struct Started {
  std::string program;
  std::vector<std::string> args;
};

// The state lies behind a shared pointer, so runners already handed out see outcomes queued later,
// and started() sees their starts. A copy of the fake shares the same state.
class FakeRunner {
 public:
  using Outcome = std::expected<platform::ProcessOutput, std::string>;

  // Queues an outcome for `program`; the last one queued repeats.
  FakeRunner& then(const std::string& program, Outcome outcome) {
    state_->outcomes[program].push_back(std::move(outcome));
    return *this;
  }
  FakeRunner& exits(const std::string& program, std::int32_t code, std::string out = "", std::string err = "") {
    return then(program, platform::ProcessOutput{code, std::move(out), std::move(err)});
  }

  platform::ProcessRunner runner() const {
    // Captures the pointer by value; the runner therefore stays valid even if the FakeRunner is
    // gone.
    return [state = state_](const std::string& program, const std::vector<std::string>& args) -> Outcome {
      state->started.push_back({program, args});
      // Runs after the start is recorded and before the outcome is picked, so a test can change
      // the registry here as a real uninstaller would.
      if (state->on_start) state->on_start(program);
      auto& queue = state->outcomes[program];
      // A program without a script fails to start, as if it did not exist.
      if (queue.empty()) return std::unexpected(std::string("No such file or directory (os error 2)"));
      Outcome o = queue.front();
      // With two outcomes queued, the calls get the first, the second, then the second again.
      if (queue.size() > 1) queue.pop_front();
      return o;
    };
  }

  const std::vector<Started>& started() const { return state_->started; }
  void on_start(std::function<void(const std::string&)> f) { state_->on_start = std::move(f); }

 private:
  struct State {
    std::map<std::string, std::deque<Outcome>> outcomes;
    std::vector<Started> started;
    std::function<void(const std::string&)> on_start;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
