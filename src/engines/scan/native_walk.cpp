#include "engines/scan/native_walk.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/env.h"
#include "engines/scan/activity.h"
#include "engines/scan/arena_sink.h"
#include "engines/scan/bounded_logs.h"
#include "engines/scan/walk_common.h"
#include "engines/scan/walker.h"

namespace scanner {

namespace {

using Job = std::shared_ptr<const Ancestry>;

// Everything the workers of one call share. queue_lock and status_lock are
// never held together, nor with the sink's own lock.
struct Shared {
  Shared(const ScanConfig& cfg, const ProgressSink& report, WalkSink& out)
      : config(cfg), progress(report), sink(out), policy(cfg), start(platform::monotonic_now()) {}

  const ScanConfig& config;
  const ProgressSink& progress;
  WalkSink& sink;
  const DescentPolicy policy;
  const platform::MonotonicInstant start;

  // Folders handed out to idle workers. A worker keeps the subfolders it
  // finds on its own stack and shares some only while another waits here.
  std::mutex queue_lock;
  std::condition_variable queue_cv;
  std::vector<Job> queue;                   // taken from the back
  std::uint64_t busy = 0;                   // workers holding folders of their own; under queue_lock
  std::atomic<std::size_t> idle{0};         // workers waiting on queue_cv; written under queue_lock
  std::atomic<bool> stop{false};

  std::mutex status_lock;
  ScanStatus status = ScanStatus::completed;

  std::atomic<std::uint64_t> files{0}, dirs{0}, bytes{0};

  bool cancelled() const { return config.cancel && config.cancel->load(std::memory_order_relaxed); }

  void stop_with(ScanStatus why) {
    {
      std::lock_guard hold(status_lock);
      status = why;
    }
    halt();
  }
  void halt() {
    std::lock_guard hold(queue_lock);
    stop.store(true);
    queue_cv.notify_all();
  }
};

// Moves the watchdog's clock after every system call, relabels the worker's
// operation once the directory is open, and stops a listing on stop/cancel.
class WatchdogHooks final : public platform::ListingHooks {
 public:
  explicit WatchdogHooks(Shared& shared) : shared_(shared) {}
  void after_call(std::string_view call) override {
    if (!shared_.config.activity) return;
    shared_.config.activity->mark_progress();
    if (call == platform::kOpenCall) relabel_activity(*shared_.config.activity, kOpReadDir);
  }
  bool keep_going() override { return !shared_.stop.load(std::memory_order_relaxed) && !shared_.cancelled(); }

 private:
  Shared& shared_;
};

class Worker {
 public:
  Worker(Shared& shared, unsigned lane) : s_(shared), lane_(lane), clock_(shared.start) {}
  void run();

 private:
  bool take_shared();  // false: the walk is over or stopped
  void share();
  bool handle(const Job& job, std::vector<Job>& subdirs);  // false: leave the thread
  void count_entries(const Job& job, const platform::DirListing& listing);
  void build(const Job& job, const platform::DirListing& listing, std::vector<Job>& subdirs);
  ChildSpec measure_file(const Job& job, std::string_view name, const platform::DirEntry& entry);

  Shared& s_;
  const unsigned lane_;  // this worker's lane in the sink
  ProgressClock clock_;
  std::uint64_t entries_ = 0;
  std::string path_;
  std::vector<ChildSpec> children_;                // the directory's children, in listing order
  std::vector<const platform::DirEntry*> sources_;  // the entry each child came from
  platform::DirListing listing_;  // the folder being built; its buffers serve every folder of this worker
  std::vector<Job> own_;   // folders still to list, newest last
  bool busy_ = false;      // counted in Shared::busy
};

// Lists folders from the worker's own stack, newest first, so the walk
// goes deep and few parent folders are held open at once (most folders are
// then opened relative to their parent). The shared queue is touched only
// to share work with a waiting worker or when the own stack runs dry.
void Worker::run() {
  std::vector<Job> subdirs;
  for (;;) {
    if (s_.stop.load(std::memory_order_relaxed)) return;
    if (own_.empty() && !take_shared()) return;
    Job job = std::move(own_.back());
    own_.pop_back();
    const bool go_on = handle(job, subdirs);
    for (Job& sub : subdirs) own_.push_back(std::move(sub));
    subdirs.clear();
    if (!go_on) return;
    if (own_.size() > 1 && s_.idle.load(std::memory_order_relaxed) != 0) share();
  }
}

// Waits for a shared folder; the last worker to run dry ends the walk.
bool Worker::take_shared() {
  std::unique_lock hold(s_.queue_lock);
  if (busy_) {
    busy_ = false;
    if (--s_.busy == 0 && s_.queue.empty()) s_.queue_cv.notify_all();
  }
  for (;;) {
    if (s_.stop.load()) return false;
    if (!s_.queue.empty()) {
      own_.push_back(std::move(s_.queue.back()));
      s_.queue.pop_back();
      busy_ = true;
      ++s_.busy;
      return true;
    }
    if (s_.busy == 0) return false;
    s_.idle.fetch_add(1, std::memory_order_relaxed);
    s_.queue_cv.wait(hold);
    s_.idle.fetch_sub(1, std::memory_order_relaxed);
  }
}

// Hands the older half of the own stack (the folders nearest the root, with
// the most below them) to the waiting workers.
void Worker::share() {
  const std::size_t give = own_.size() / 2;
  std::lock_guard hold(s_.queue_lock);
  for (std::size_t i = 0; i < give; ++i) s_.queue.push_back(std::move(own_[i]));
  own_.erase(own_.begin(), own_.begin() + static_cast<std::ptrdiff_t>(give));
  if (give >= s_.idle.load(std::memory_order_relaxed)) {
    s_.queue_cv.notify_all();
  } else {
    for (std::size_t i = 0; i < give; ++i) s_.queue_cv.notify_one();
  }
}

// Lists one directory and builds its children; the subdirectories to walk
// are left in `subdirs` for the caller to queue.
bool Worker::handle(const Job& job, std::vector<Job>& subdirs) {
  const ScanConfig& config = s_.config;
  if (s_.cancelled()) {
    s_.stop_with(ScanStatus::cancelled);
    return false;
  }
  if (config.activity) {
    if (auto text = check_scan_timeout(*config.activity, config.timeout_secs, config.root)) {
      if (config.diagnostics) push_scan_diagnostic(*config.diagnostics, std::move(*text));
      s_.stop_with(ScanStatus::timed_out);
      return false;
    }
  }
  if (s_.sink.full()) {
    s_.stop_with(ScanStatus::limit_reached);
    return false;
  }
  platform::DirListing& listing = listing_;
  {
    ActivityGuard guard = begin_activity(config.activity, job->path, kOpOpenDir);
    WatchdogHooks hooks(s_);
    platform::list_directory_into(list_target(*job), config.follow_symlinks, &hooks, listing);
  }
  if (listing.error != 0 && config.diagnostics) {
    const std::string_view prefix = listing.failed_op == platform::kReadCall ? kReadPrefix : kOpenPrefix;
    push_scan_diagnostic(*config.diagnostics,
                         prefixed_line(prefix, fmt::format("directory {}: {}", job->path,
                                                           platform::os_error_text(listing.error))));
  }
  count_entries(job, listing);
  {
    ActivityGuard guard = begin_activity(config.activity, job->path, kOpBuildTree);
    build(job, listing, subdirs);
  }
  listing.handle.reset();  // the children hold it now; the worker keeps only the buffers
  if (s_.cancelled()) {
    s_.stop_with(ScanStatus::cancelled);
    return false;
  }
  if (clock_.due()) s_.progress(s_.files.load(), s_.dirs.load(), s_.bytes.load(), job->path);
  return true;
}

// The running counts, added once per directory: the shared counters are
// written by every worker, so one add each keeps their cache line still.
void Worker::count_entries(const Job& job, const platform::DirListing& listing) {
  std::uint64_t files = 0, dirs = 0, bytes = 0;
  for (const platform::DirEntry& entry : listing.entries) {
    if (++entries_ % kRecentPathStride == 0 && s_.config.recent_paths) {
      push_recent_path(*s_.config.recent_paths, listing.name_of(entry));
    }
    if (is_directory(entry)) {
      if (job->find(entry.device, entry.inode) == nullptr) ++dirs;
    } else {
      ++files;
      if (entry.stat_error == 0) bytes += entry.size;
    }
  }
  if (files != 0) s_.files.fetch_add(files, std::memory_order_relaxed);
  if (dirs != 0) s_.dirs.fetch_add(dirs, std::memory_order_relaxed);
  if (bytes != 0) s_.bytes.fetch_add(bytes, std::memory_order_relaxed);
  if (clock_.due()) s_.progress(s_.files.load(), s_.dirs.load(), s_.bytes.load(), job->path);
}

// Decides the directory's children, then hands them to the sink in one call,
// so they sit together in the listing's order and the sink's lock is taken
// once per folder.
void Worker::build(const Job& job, const platform::DirListing& listing, std::vector<Job>& subdirs) {
  children_.clear();
  sources_.clear();
  for (const platform::DirEntry& entry : listing.entries) {
    if (s_.cancelled()) {
      std::lock_guard status_hold(s_.status_lock);
      s_.status = ScanStatus::cancelled;
      s_.stop.store(true);
      return;
    }
    const std::string_view name = listing.name_of(entry);
    if (is_directory(entry)) {
      if (const Ancestry* ancestor = job->find(entry.device, entry.inode)) {
        join_path(path_, job->path, name);
        if (s_.config.diagnostics) push_scan_diagnostic(*s_.config.diagnostics, prefixed_line(kOpenPrefix, loop_text(path_, ancestor->path)));
        continue;
      }
      children_.push_back(ChildSpec{name, kNodeDirectory, 0, 0});
    } else {
      children_.push_back(measure_file(job, name, entry));
    }
    sources_.push_back(&entry);
  }
  const std::uint32_t first = s_.sink.add_folder(lane_, job->node, job->path, children_);
  if (first == kNoNode) return s_.stop_with(ScanStatus::limit_reached);  // no room left for this folder
  if (s_.config.activity) s_.config.activity->mark_progress();
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].node_type != kNodeDirectory) continue;
    const platform::DirEntry& entry = *sources_[i];
    join_path(path_, job->path, children_[i].name);
    if (s_.policy.excluded_child(path_, children_[i].name) || s_.policy.on_pseudo_fs(entry.device)) continue;
    subdirs.push_back(std::make_shared<const Ancestry>(
        Ancestry{path_, first + static_cast<std::uint32_t>(i), entry.device, entry.inode, job, listing.handle}));
  }
}

// A file as the sink gets it: size and time as listed, or none when its
// metadata could not be read.
ChildSpec Worker::measure_file(const Job& job, std::string_view name, const platform::DirEntry& entry) {
  std::uint64_t size = entry.size;
  std::uint64_t mtime = entry.mtime;
  if (entry.stat_error != 0) {
    join_path(path_, job->path, name);
    if (s_.config.diagnostics) push_scan_diagnostic(*s_.config.diagnostics, metadata_line(path_, entry.stat_error));
    size = 0;
    mtime = 0;
  }
  return ChildSpec{name, kNodeFile, size, mtime};
}

}  // namespace

ScanStatus walk_native(const ScanConfig& config, const ProgressSink& progress, unsigned workers, WalkSink& sink) {
  Shared shared(config, progress, sink);
  const std::uint32_t root = sink.root(config.root);
  Job root_job = shared.policy.root_ancestry(root);
  if (!shared.policy.on_pseudo_fs(root_job->device)) shared.queue.push_back(std::move(root_job));

  std::vector<std::exception_ptr> failures(workers);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  // As many workers as the system gives threads for; with none the back end
  // fails and the next one walks instead.
  for (unsigned i = 0; i < workers; ++i) {
    try {
      threads.emplace_back([&shared, &failures, i] {
        try {
          Worker(shared, i).run();
        } catch (...) {
          failures[i] = std::current_exception();
          shared.halt();
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (threads.empty()) throw std::runtime_error("no thread for the native walk");
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  progress(shared.files.load(), shared.dirs.load(), shared.bytes.load(), kFinalizingPath);
  return shared.status;
}

ScanTree scan_native_parallel(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits,
                              unsigned workers) {
  ArenaSink sink(config, limits, workers);
  const ScanStatus status = walk_native(config, progress, workers, sink);
  return sink.finish(status);
}

ScanTree scan_native_parallel(const ScanConfig& config, const ProgressSink& progress) {
  return scan_native_parallel(config, progress, parallel_limits(), worker_count());
}

}  // namespace scanner
