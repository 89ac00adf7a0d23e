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

namespace {

constexpr std::string_view kMonitorFailed = "Scan monitor failed";

using Progress = scan::ProgressChannel<scanner::ProgressUpdate>;
using Results = scan::ResultChannel<scanner::ScanTree>;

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

// The walk's lines, then an optional closing line, appended to `errors`; the
// log is read while `errors` is held (order: errors, then the log).
void append_walk_lines(ScanSession& session, const scanner::DiagnosticsLog& log,
                       std::optional<std::string> closing = std::nullopt) {
  session.errors.with([&](std::vector<std::string>& errors) {
    auto lines = log.snapshot();
    errors.insert(errors.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    if (closing) errors.push_back(std::move(*closing));
  });
}

void forward_progress(const MonitorJob& job, const scanner::ProgressUpdate& update) {
  auto& session = *job.session;
  session.files_found.store(update.files);
  session.dirs_found.store(update.dirs);
  session.bytes_found.store(update.bytes);
  if (!update.path.empty()) session.current_dir.set(update.path);
  auto errors = session.errors.get();
  tell([&] { job.listener->progress(job.scan_id, update, scan::scan_errors_summary(errors)); });
}

scanner::ScanConfig make_config(const MonitorJob& job, const Walk& walk) {
  scanner::ScanConfig config;
  config.root = job.root;
  config.activity = walk.activity;
  config.diagnostics = walk.diagnostics;
  config.recent_paths = job.recent_paths;
  config.timeout_secs = job.timeout_secs;
  config.cancel = walk.cancel;
  config.follow_symlinks = job.follow_symlinks;
  return config;
}

// Starts "scan-worker". When it cannot start, its body (and with it the
// result sender) is dropped here, so the first wait finds the channel closed.
void start_worker(const MonitorJob& job, const Walk& walk, const std::shared_ptr<Progress>& progress,
                  Results& results) {
  scanner::ProgressSink sink = [progress](std::uint64_t files, std::uint64_t dirs, std::uint64_t bytes,
                                          std::string_view path) {
    progress->offer(scanner::ProgressUpdate{files, dirs, bytes, std::string(path)});
  };
  auto sender = std::make_shared<Results::Sender>(results.sender());
  auto body = [run = job.walk, config = make_config(job, walk), sink = std::move(sink),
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

// The monitor's loop: forwards progress and waits for the walk's tree, or
// gives the walk up (cancel not honoured in time, worker gone, watchdog).
std::optional<scanner::ScanTree> follow_walk(const MonitorJob& job, const Walk& walk, Progress& progress,
                                             Results& results) {
  auto& session = *job.session;
  std::optional<platform::MonotonicInstant> cancel_seen;
  for (;;) {
    if (auto update = progress.drain_latest(kProgressCapacity)) forward_progress(job, *update);

    std::optional<scanner::ScanTree> tree;
    switch (results.wait_for(kMonitorWait, tree)) {
      case Results::Wait::value: return tree;
      case Results::Wait::closed: append_walk_lines(session, *walk.diagnostics, std::string(kWorkerNoResult)); return {};
      case Results::Wait::timeout: break;
    }
    if (session.cancel_requested.load()) {
      walk.cancel->store(true);
      auto now = platform::monotonic_now();
      if (!cancel_seen) cancel_seen = now;
      if (now - *cancel_seen >= kCancelGrace) {
        append_walk_lines(session, *walk.diagnostics);
        return {};
      }
      continue;
    }
    if (auto text = scanner::check_scan_timeout(*walk.activity, job.timeout_secs, job.root)) {
      walk.cancel->store(true);
      session.cancel_requested.store(true);
      append_walk_lines(session, *walk.diagnostics, std::move(*text));
      return {};
    }
  }
}

void store_result(const MonitorJob& job, scanner::ScanTree tree, const scanner::DiagnosticsLog& log) {
  auto& session = *job.session;
  auto lines = log.snapshot();
  session.errors.with([&](std::vector<std::string>& errors) { errors.insert(errors.end(), lines.begin(), lines.end()); });

  auto result = std::make_shared<scan::ScanResult>();
  result->nodes = std::move(tree.nodes);
  result->names = std::move(tree.names);
  result->top_files = std::move(tree.top_files);
  result->file_types = std::move(tree.file_types);
  result->total_files = tree.total_files;
  result->total_dirs = tree.total_dirs;
  result->total_size = tree.total_size;
  result->errors = std::move(lines);
  result->root_path = job.root;
  result->scan_time_ms = tree.scan_time_ms;
  result->scan_status = tree.scan_status;
  result->insights = scan::scan_insights(*result, platform::unix_seconds_now());
  std::string text = job.listener->result_text(*result, job.scan_id);
  session.result.set(std::move(result));
  session.result_text.set(std::pair{job.scan_id, std::move(text)});
}

// Everything between set-up and the end step; may throw (allocation, a
// thread that cannot be made), which the caller turns into an ended scan.
void run_scan(const MonitorJob& job) {
  auto& session = *job.session;
  Walk walk;
  auto progress = std::make_shared<Progress>(kProgressCapacity);
  session.worker_cancel.set(walk.cancel);
  // A cancel that came before the flag above was in place: no walk at all.
  if (session.cancel_requested.load()) return;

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

}  // namespace

scanner::ScanStatus ScanSession::termination() {
  return result.with([](const std::shared_ptr<scan::ScanResult>& held) {
    return held ? held->scan_status : scanner::ScanStatus::cancelled;
  });
}

void run_scan_monitor(MonitorJob job) {
  // Every way out, a throw included, ends with "scan:complete" and then a
  // cleared running flag: a page that saw the scan start must see it end.
  try {
    run_scan(job);
  } catch (const std::exception& e) {
    job.session->errors.with([&](auto& errors) { errors.push_back(fmt::format("{}: {}", kMonitorFailed, e.what())); });
  } catch (...) {
    job.session->errors.with([&](auto& errors) { errors.push_back(std::string(kMonitorFailed)); });
  }
  try {
    job.session->completed_scan_id.store(job.scan_id);
    const auto status = job.session->termination();
    tell([&] { job.listener->complete(job.scan_id, status); });
  } catch (...) {
  }
  job.session->is_running.store(false);
  // The workers' listing buffers and jobs are freed by now, in arenas of
  // their own that would otherwise stay resident while the window is open.
  platform::return_free_memory();
}

}  // namespace sessions
