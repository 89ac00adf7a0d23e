// vantorel-driver: the program's command router without a window, for tests.
//
// Reads one request a line on standard input,
//   {"id": N, "cmd": "name", "args": {...}}
// and writes one line for each:
//   {"id": N, "reply": <reply exactly as the page would receive it>}
//   {"id": N, "reject": "<text>"}
// Events and page scripts appear as {"event": "name", "payload": ...} and
// {"script": "<text>"}. At the end of its input it waits for the saves asked
// before (one deadline, settings::kExitSaveWait, the wait for the settings'
// lock included), for every pending reply and for a running scan to finish,
// then exits 0 (or with the code that exit_app asked for), without running
// static destructors under threads that are still at work. An exit asked
// for from another thread (the installer hand-over) ends it while it waits
// for input, once pending replies are out. SIGTERM, SIGINT and SIGHUP end it
// as Exit ends the window: once the saves asked before are written (same
// deadline; their answers given), with 128 + the signal's number; a second
// one ends it at once. The log names the keys not saved either way.
// Log lines go to standard error, never into the answers.
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "ipc/reply.h"
#include "ipc/request_text.h"
#include "app/command_table.h"
#include "engines/fileops/icons.h"
#include "engines/acts/entries.h"
#include "sessions/app_state.h"
#include "sessions/settings_store.h"
#include "platform/act_journal.h"
#include "platform/clock.h"
#include "platform/detached_thread.h"
#include "platform/end_signals.h"
#include "platform/env.h"

namespace {

using nlohmann::json;

constexpr const char* kReaderName = "vt-stdin";
constexpr std::size_t kReaderStack = 256 * 1024;
// How long one wait for a session to go idle lasts before it is repeated.
constexpr std::chrono::seconds kIdleWait{1};
// "n": a restore ends the driver at its n-th step hook point, as a kill
// there would (cmds::CommandContext::restore_stop); for the tests of what
// the next listing makes of it.
constexpr std::string_view kRestoreStopVariable = "VANTOREL_DRIVER_RESTORE_STOP";

// The hook point a restore ends the driver at; 0 (never) unless the variable holds a count.
int restore_stop() {
  const auto text = platform::get_env(kRestoreStopVariable);
  if (!text) return 0;
  int n = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
  return ec == std::errc() && end == text->data() + text->size() && n > 0 ? n : 0;
}

// "n": an act on an entry ends the driver at its n-th point (act_journal.h),
// as a kill there would; for the tests of what the next start makes of it.
constexpr std::string_view kActStopVariable = "VANTOREL_DRIVER_ACT_STOP";
std::atomic<int> act_points_left{0};

void stop_at_act_point(std::string_view) {
  if (act_points_left.fetch_sub(1) == 1) std::_Exit(cmds::kRestoreStopExit);
}

// Serialises whole lines from any thread.
class Output {
 public:
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// Lines of standard input, read on a thread of their own so that an exit
// request does not have to wait for the next line.
class Inbox {
 public:
  // The next line; none at the end of input or once an exit was asked for.
  std::optional<std::string> next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return exit_ || ended_ || !lines_.empty(); });
    if (exit_ || lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }
  void push(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    ready_.notify_all();
  }
  void end_input() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    ready_.notify_all();
  }
  void request_exit() {
    std::lock_guard lock(mutex_);
    exit_ = true;
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  bool exit_ = false;
};

class DriverHost : public ipc::Host {
 public:
  DriverHost(Output& out, Inbox& inbox) : out_(out), inbox_(inbox) {}

  void emit_event(std::string_view name, const json& payload) override {
    out_.line(R"({"event":)" + ipc::dump_json(json(std::string(name))) + R"(,"payload":)" + ipc::dump_json(payload) + "}");
  }
  void eval_in_main(std::string script) override { out_.line(R"({"script":)" + ipc::dump_json(json(script)) + "}"); }
  void request_exit(int code) override {
    exit_code = code;
    exit_requested = true;
    inbox_.request_exit();
  }
  std::expected<void, std::string> set_tray_visible(bool) override {
    return std::unexpected(std::string("System tray not initialized"));
  }
  void set_menu_texts(std::map<std::string, std::string>) override {}
  std::expected<std::string, std::string> pick_directory() override {
    return std::unexpected(std::string("No folder selected"));
  }

  std::atomic<int> exit_code{0};
  std::atomic<bool> exit_requested{false};

 private:
  Output& out_;
  Inbox& inbox_;
};

// Counts calls that have not been answered yet.
class Pending {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int count_ = 0;
};

// A signal ends the driver as Exit ends the window: the saves asked before
// are waited for (off the signal's thread, so a second signal is taken
// meanwhile and ends it at once), then the process leaves with 128 + the
// signal's number. Before the state exists there is nothing to wait for.
class SignalEnd {
 public:
  void attach(std::shared_ptr<sessions::AppState> state) {
    std::lock_guard hold(mutex_);
    state_ = std::move(state);
  }

  // On the signal thread.
  void on_signal(int signo) {
    std::unique_lock hold(mutex_);
    auto state = state_;
    const int first = std::exchange(first_, first_ ? first_ : signo);
    hold.unlock();
    if (first) {
      spdlog::info("driver: signal {}: ending now", signo);
      if (state && !state->settings.flush(std::chrono::milliseconds(0)))
        settings::log_unsaved(state->settings, fmt::format("ended by signal {} while the saves were waited for", signo));
      platform::leave_process(kSignalExitBase + first);
    }
    spdlog::info("driver: signal {}: ending once the saves asked before are written (at most {} s)", signo,
                 std::chrono::duration_cast<std::chrono::seconds>(settings::kExitSaveWait).count());
    auto end = [state, signo] {
      if (state && !state->settings.flush(settings::kExitSaveWait))
        settings::log_unsaved(state->settings,
                              fmt::format("ended by signal {}; the saves asked before were not all written", signo));
      platform::leave_process(kSignalExitBase + signo);
    };
    if (!platform::spawn_detached_thread(kEndThread, kEndStack, end)) end();
  }

 private:
  static constexpr int kSignalExitBase = 128;
  static constexpr const char* kEndThread = "vt-end";
  static constexpr std::size_t kEndStack = 256 * 1024;
  std::mutex mutex_;
  std::shared_ptr<sessions::AppState> state_;
  int first_ = 0;  // the signal that started the end; 0: none yet
};

}  // namespace

int main() {
  // First, before any thread starts: every thread takes the blocked signals
  // from this one, and only the signal thread takes them. Without that
  // thread the signals keep their default action.
  static SignalEnd signal_end;
  (void)platform::watch_end_signals([](int signo) { signal_end.on_signal(signo); });
  // Icons from the theme read without a toolkit: the driver loads no display library.
  fileops::set_icon_source(fileops::theme_icon_source());
  spdlog::set_default_logger(spdlog::stderr_logger_mt("vantorel-driver"));
  Output out;
  // Shared with the reader thread, which may still wait in a read when main returns.
  static Inbox inbox;
  DriverHost host(out, inbox);
  // Without a thread to spare (a process limit), input is read here instead
  // and an exit request waits for the next line.
  // The reader ends at the end of input; one still blocked in a read when
  // the driver leaves ends with the process (it uses only `inbox`, which is
  // never destroyed, and standard input).
  const bool reader = platform::spawn_detached_thread(kReaderName, kReaderStack, [] {
                        for (std::string text; std::getline(std::cin, text);) inbox.push(std::move(text));
                        inbox.end_input();
                      }).has_value();
  auto next_line = [&]() -> std::optional<std::string> {
    if (reader) return inbox.next();
    std::string text;
    if (!std::getline(std::cin, text)) return std::nullopt;
    return text;
  };
  Pending pending;
  // What acts of an earlier run that ended mid-way left is put right
  // first, as the program does at its start.
  entries::finish_interrupted_acts();
  if (const auto stop = platform::get_env(kActStopVariable)) {
    int n = 0;
    const auto [end, ec] = std::from_chars(stop->data(), stop->data() + stop->size(), n);
    if (ec == std::errc() && end == stop->data() + stop->size() && n > 0) {
      act_points_left.store(n);
      platform::set_act_point_hook(stop_at_act_point);
    }
  }
  auto state = std::make_shared<sessions::AppState>(core::settings_file_path(), platform::monotonic_now());
  signal_end.attach(state);
  std::error_code ec;
  std::filesystem::create_directories(core::app_data_dir(), ec);

  int exit_code = 0;
  {
    ipc::BlockingPool pool;
    cmds::CommandContext ctx{state, &host, &pool, restore_stop()};
    while (!host.exit_requested) {
      auto next = next_line();
      if (!next) break;
      std::string& line = *next;
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      core::ParsedText parsed = core::parse_capped(line, true);
      json& request = parsed.value;
      if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        out.line(R"({"error":"bad request line"})");
        continue;
      }
      json id = request.value("id", json());
      json args = request.value("args", json::object());
      std::string refusal;
      if (parsed.too_deep) refusal = ipc::kTooDeep;
      else if (parsed.lone_surrogate) refusal = ipc::lone_surrogate_rejection(request["cmd"].get<std::string>(), args);
      if (!refusal.empty()) {
        out.line(R"({"id":)" + ipc::dump_json(id) + R"(,"reject":)" + ipc::dump_json(json(refusal)) + "}");
        continue;
      }
      pending.add();
      ipc::Call call(request["cmd"].get<std::string>(), std::move(args), [&out, &pending, id](ipc::Answer answer) {
        std::string text = R"({"id":)" + ipc::dump_json(id);
        if (answer.kind == ipc::Answer::Kind::resolve)
          text += R"(,"reply":)" + answer.text + "}";
        else
          text += R"(,"reject":)" + ipc::dump_json(json(answer.text)) + "}";
        out.line(text);
        pending.done();
      });
      app::dispatch_call(ctx, std::move(call));
    }
    // Saves asked before the end are written (or have failed) before the
    // driver leaves, as the window waits for them at its exit: one deadline
    // from now, which the writer's wait for the lock keeps too. Their
    // answers are given by then; the other replies are waited for after.
    if (!state->settings.flush(settings::kExitSaveWait))
      settings::log_unsaved(state->settings, "the saves asked before the end were not all written");
    pending.wait_idle();
    // A scan started by the input still reports its end before the driver leaves.
    // Each session's condition variable wakes its wait when its work ends.
    while (!state->scan.wait_idle(kIdleWait) || !state->dups.wait_idle(kIdleWait)) {
    }
    // The tree is freed the way the page frees it, before the leak check of
    // the sanitizer build reads every block still held at the exit: the
    // arena keeps room for its whole node limit (hundreds of megabytes on a
    // machine with memory to spare), and reading through it page by page
    // made every run that scanned take tens of seconds to end.
    pending.add();
    app::dispatch_call(ctx, ipc::Call("release_scan", json::object(), [&pending](ipc::Answer) { pending.done(); }));
    pending.wait_idle();
    exit_code = host.exit_code.load();
  }
  // The pool's threads are joined; the reader may still be blocked in a read
  // of input that never ends, and a detached thread (an update hand-over, a
  // reaper) may still be at work: leave without tearing down what they use.
  platform::leave_process(exit_code);
}
