#include "sessions/scan_session.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engines/scan/activity.h"
#include "engines/scan/scan_channel.h"
#include "engines/scan/scan_insights.h"
#include "platform/clock.h"
#include "platform/detached_thread.h"
#include "platform/memory.h"

namespace sessions {

// Everything the session knows, under `mutex`. The scan thread holds this
// block, not the session, so a thread that outlives its caller stays valid.
struct ScanSessionState {
  explicit ScanSessionState(platform::MonotonicInstant start) : started_at(start) {}

  mutable std::mutex mutex;
  // Told when a scan ends and when the launch scan settles.
  mutable std::condition_variable changed;

  std::uint64_t next_scan_id = 0;
  std::uint64_t scan_id = 0;
  std::uint64_t completed_scan_id = 0;  // set just before the end is announced
  bool running = false;
  bool cancel_requested = false;
  std::uint64_t files = 0, dirs = 0, bytes = 0;
  std::string current_dir;
  platform::MonotonicInstant started_at;
  std::vector<std::string> errors;
  std::shared_ptr<const scan::ScanResult> result;
  // The reply data of the finished result as its listener wrote it, with the
  // id of its scan.
  std::uint64_t result_text_id = 0;
  std::shared_ptr<const std::string> result_text;
  CancelFlag worker_cancel;
  std::shared_ptr<scanner::RecentPaths> recent_paths;
  std::optional<std::string> scan_root;
  std::optional<LaunchScan> launch;
};

namespace {

using ScanStateRef = std::shared_ptr<ScanSessionState>;
using Lock = std::unique_lock<std::mutex>;

constexpr std::string_view kMonitorFailed = "Scan monitor failed";

using Progress = scan::ProgressChannel<scanner::ProgressUpdate>;
using Results = scan::ResultChannel<scanner::ScanTree>;

// What the scan thread runs.
struct Job {
  ScanStateRef state;
  std::shared_ptr<ScanListener> listener;
  ScanRequest request;
  std::shared_ptr<scanner::RecentPaths> recent_paths;
  std::uint64_t scan_id = 0;
};

// What the monitor keeps of the walk it started; the walk holds the same.
struct Walk {
  std::shared_ptr<scanner::ActivityRegistry> activity = std::make_shared<scanner::ActivityRegistry>();
  std::shared_ptr<scanner::DiagnosticsLog> diagnostics = std::make_shared<scanner::DiagnosticsLog>();
  scanner::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
};

// A failed send reaches nobody who could act on it; the scan goes on.
template <typename Send>
void tell(Send&& send) {
  try {
    send();
  } catch (...) {
  }
}

// The walk's lines, then an optional closing line, appended to the errors.
void append_walk_lines(ScanSessionState& state, const scanner::DiagnosticsLog& log,
                       std::optional<std::string> closing = std::nullopt) {
  auto lines = log.snapshot();
  std::lock_guard lock(state.mutex);
  state.errors.insert(state.errors.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  if (closing) state.errors.push_back(std::move(*closing));
}

void forward_progress(const Job& job, const scanner::ProgressUpdate& update) {
  std::vector<std::string> errors;
  {
    std::lock_guard lock(job.state->mutex);
    job.state->files = update.files;
    job.state->dirs = update.dirs;
    job.state->bytes = update.bytes;
    if (!update.path.empty()) job.state->current_dir = update.path;
    errors = job.state->errors;
  }
  tell([&] { job.listener->progress(job.scan_id, update, scan::scan_errors_summary(errors)); });
}

scanner::ScanConfig make_config(const Job& job, const Walk& walk) {
  scanner::ScanConfig config;
  config.root = job.request.root;
  config.activity = walk.activity;
  config.diagnostics = walk.diagnostics;
  config.recent_paths = job.recent_paths;
  config.timeout_secs = job.request.timeout_secs;
  config.cancel = walk.cancel;
  config.follow_symlinks = job.request.follow_symlinks;
  return config;
}

// Starts "scan-worker". When it cannot start, its body (and with it the
// result sender) is dropped here, so the first wait finds the channel closed.
void start_worker(const Job& job, const Walk& walk, const std::shared_ptr<Progress>& progress, Results& results) {
  scanner::ProgressSink sink = [progress](std::uint64_t files, std::uint64_t dirs, std::uint64_t bytes,
                                          std::string_view path) {
    progress->offer(scanner::ProgressUpdate{files, dirs, bytes, std::string(path)});
  };
  auto sender = std::make_shared<Results::Sender>(results.sender());
  auto body = [run = job.request.walk, config = make_config(job, walk), sink = std::move(sink),
               sender = std::move(sender)]() mutable {
    try {
      auto tree = run(std::move(config), std::move(sink));
      if (tree) sender->send(std::move(*tree));
    } catch (...) {
      // Ends like a walk without a tree: the monitor records it.
    }
    sender.reset();
  };
  (void)platform::spawn_detached_thread(kWorkerThreadName, kScanThreadStack, std::move(body));
}

bool cancel_requested(const ScanSessionState& state) {
  std::lock_guard lock(state.mutex);
  return state.cancel_requested;
}

// The monitor's loop: forwards progress and waits for the walk's tree, or
// gives the walk up (cancel not honoured in time, worker gone, watchdog).
std::optional<scanner::ScanTree> follow_walk(const Job& job, const Walk& walk, Progress& progress, Results& results) {
  auto& state = *job.state;
  std::optional<platform::MonotonicInstant> cancel_seen;
  for (;;) {
    if (auto update = progress.drain_latest(kProgressCapacity)) forward_progress(job, *update);

    std::optional<scanner::ScanTree> tree;
    switch (results.wait_for(kMonitorWait, tree)) {
      case Results::Wait::value: return tree;
      case Results::Wait::closed: append_walk_lines(state, *walk.diagnostics, std::string(kWorkerNoResult)); return {};
      case Results::Wait::timeout: break;
    }
    if (cancel_requested(state)) {
      walk.cancel->store(true);
      auto now = platform::monotonic_now();
      if (!cancel_seen) cancel_seen = now;
      if (now - *cancel_seen >= kCancelGrace) {
        append_walk_lines(state, *walk.diagnostics);
        return {};
      }
      continue;
    }
    if (auto text = scanner::check_scan_timeout(*walk.activity, job.request.timeout_secs, job.request.root)) {
      walk.cancel->store(true);
      {
        std::lock_guard lock(state.mutex);
        state.cancel_requested = true;
      }
      append_walk_lines(state, *walk.diagnostics, std::move(*text));
      return {};
    }
  }
}

void store_result(const Job& job, scanner::ScanTree tree, const scanner::DiagnosticsLog& log) {
  auto lines = log.snapshot();
  auto result = std::make_shared<scan::ScanResult>();
  result->nodes = std::move(tree.nodes);
  result->names = std::move(tree.names);
  result->top_files = std::move(tree.top_files);
  result->file_types = std::move(tree.file_types);
  result->total_files = tree.total_files;
  result->total_dirs = tree.total_dirs;
  result->total_size = tree.total_size;
  result->errors = lines;
  result->root_path = job.request.root;
  result->scan_time_ms = tree.scan_time_ms;
  result->scan_status = tree.scan_status;
  result->insights = scan::scan_insights(*result, platform::unix_seconds_now());
  auto text = std::make_shared<const std::string>(job.listener->result_text(*result, job.scan_id));
  // The tree, its reply data and its error lines appear together.
  std::lock_guard lock(job.state->mutex);
  job.state->errors.insert(job.state->errors.end(), lines.begin(), lines.end());
  job.state->result = std::move(result);
  job.state->result_text_id = job.scan_id;
  job.state->result_text = std::move(text);
}

// Everything between set-up and the end step; may throw (allocation, a
// thread that cannot be made), which the caller turns into an ended scan.
void run_scan(const Job& job) {
  Walk walk;
  auto progress = std::make_shared<Progress>(kProgressCapacity);
  {
    std::lock_guard lock(job.state->mutex);
    job.state->worker_cancel = walk.cancel;
    // A cancel that came before the flag above was in place: no walk at all.
    if (job.state->cancel_requested) return;
  }

  std::optional<scanner::ScanTree> tree;
  {
    Results results;
    start_worker(job, walk, progress, results);
    tree = follow_walk(job, walk, *progress, results);
  }
  // A walk left behind keeps sending into a channel nobody reads.
  progress->close();
  if (tree) store_result(job, std::move(*tree), *walk.diagnostics);
}

scanner::ScanStatus termination_of(const ScanSessionState& state) {
  return state.result ? state.result->scan_status : scanner::ScanStatus::cancelled;
}

// The body of the "scan" thread. Never throws. Whatever happens it announces
// the end and then clears the running flag, so the page never waits on a
// scan that has stopped.
void run_monitor(const Job& job) {
  // Every way out, a throw included, ends with "scan:complete" and then a
  // cleared running flag: a page that saw the scan start must see it end.
  try {
    run_scan(job);
  } catch (const std::exception& e) {
    std::lock_guard lock(job.state->mutex);
    job.state->errors.push_back(fmt::format("{}: {}", kMonitorFailed, e.what()));
  } catch (...) {
    std::lock_guard lock(job.state->mutex);
    job.state->errors.push_back(std::string(kMonitorFailed));
  }
  try {
    scanner::ScanStatus status;
    {
      std::lock_guard lock(job.state->mutex);
      job.state->completed_scan_id = job.scan_id;
      status = termination_of(*job.state);
    }
    tell([&] { job.listener->complete(job.scan_id, status); });
  } catch (...) {
  }
  {
    std::lock_guard lock(job.state->mutex);
    job.state->running = false;
  }
  job.state->changed.notify_all();
  // The workers' listing buffers and jobs are freed by now, in arenas of
  // their own that would otherwise stay resident while the window is open.
  platform::return_free_memory();
}

}  // namespace

ScanSession::ScanSession(platform::MonotonicInstant start) : state_(std::make_shared<ScanSessionState>(start)) {}

bool ScanSession::claim() {
  std::lock_guard lock(state_->mutex);
  if (state_->running) return false;
  state_->running = true;
  state_->cancel_requested = false;
  return true;
}

void ScanSession::unclaim() {
  {
    std::lock_guard lock(state_->mutex);
    state_->running = false;
  }
  state_->changed.notify_all();
}

std::optional<std::uint64_t> ScanSession::start(ScanRequest request, std::shared_ptr<ScanListener> listener) {
  Job job{.state = state_, .listener = std::move(listener), .request = std::move(request),
          .recent_paths = std::make_shared<scanner::RecentPaths>()};
  std::shared_ptr<const scan::ScanResult> previous;
  {
    std::lock_guard lock(state_->mutex);
    job.scan_id = ++state_->next_scan_id;
    state_->scan_id = job.scan_id;
    state_->files = state_->dirs = state_->bytes = 0;
    state_->current_dir = job.request.root;
    state_->scan_root = job.request.root;
    state_->started_at = platform::monotonic_now();
    previous = std::move(state_->result);  // freed below, outside the lock
    state_->result_text.reset();
    state_->errors.clear();
    state_->recent_paths = job.recent_paths;
  }
  previous.reset();
  const std::uint64_t id = job.scan_id;
  auto started = platform::spawn_detached_thread(kScanThreadName, kScanThreadStack,
                                                 [job = std::move(job)] { run_monitor(job); });
  if (!started) {
    unclaim();
    return std::nullopt;
  }
  return id;
}

bool ScanSession::cancel() {
  std::lock_guard lock(state_->mutex);
  if (!state_->running) return false;
  state_->cancel_requested = true;
  if (state_->worker_cancel) state_->worker_cancel->store(true);
  return true;
}

void ScanSession::release() {
  std::shared_ptr<const scan::ScanResult> old;
  {
    std::lock_guard lock(state_->mutex);
    old = std::move(state_->result);
  }
  // A large arena is freed here, without holding up the session's readers.
  old.reset();
}

std::shared_ptr<const scan::ScanResult> ScanSession::result() const {
  std::lock_guard lock(state_->mutex);
  return state_->result;
}

std::shared_ptr<const std::string> ScanSession::result_text(std::uint64_t scan_id) const {
  std::lock_guard lock(state_->mutex);
  if (!state_->result_text || state_->result_text_id != scan_id) return nullptr;
  return state_->result_text;
}

ScanProgress ScanSession::progress() const {
  ScanProgress out;
  std::shared_ptr<scanner::RecentPaths> recent;
  {
    std::lock_guard lock(state_->mutex);
    out.running = state_->running;
    out.cancel_requested = state_->cancel_requested;
    out.files = state_->files;
    out.dirs = state_->dirs;
    out.bytes = state_->bytes;
    out.current_dir = state_->current_dir;
    out.started_at = state_->started_at;
    out.errors = state_->errors;
    out.result = state_->result;
    recent = state_->recent_paths;
  }
  // The queue has its own lock; the walk writes it without the session's.
  if (recent) out.recent_paths = recent->snapshot();
  return out;
}

std::uint64_t ScanSession::scan_id() const {
  std::lock_guard lock(state_->mutex);
  return state_->scan_id;
}

std::uint64_t ScanSession::last_issued_id() const {
  std::lock_guard lock(state_->mutex);
  return state_->next_scan_id;
}

bool ScanSession::is_stale(std::optional<std::uint64_t> id) const { return id.has_value() && *id != scan_id(); }

bool ScanSession::is_running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

std::uint64_t ScanSession::completed_scan_id() const {
  std::lock_guard lock(state_->mutex);
  return state_->completed_scan_id;
}

std::optional<std::string> ScanSession::scan_root() const {
  std::lock_guard lock(state_->mutex);
  return state_->scan_root;
}

scanner::ScanStatus ScanSession::termination() const {
  std::lock_guard lock(state_->mutex);
  return termination_of(*state_);
}

bool ScanSession::wait_idle(std::chrono::milliseconds limit) const {
  Lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return !state_->running; });
}

bool ScanSession::begin_launch(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  if (state_->running) return false;
  state_->running = true;
  state_->cancel_requested = false;
  state_->launch = LaunchScan{path, false, 0, 0, false};
  return true;
}

void ScanSession::settle_launch(LaunchScan settled) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->launch) return;
    settled.settled = true;
    state_->launch = std::move(settled);
  }
  state_->changed.notify_all();
}

bool ScanSession::has_launch() const {
  std::lock_guard lock(state_->mutex);
  return state_->launch.has_value();
}

std::optional<LaunchScan> ScanSession::take_launch(std::chrono::milliseconds limit) {
  Lock lock(state_->mutex);
  state_->changed.wait_for(lock, limit, [&] { return !state_->launch || state_->launch->settled; });
  return std::exchange(state_->launch, std::nullopt);
}

}  // namespace sessions
