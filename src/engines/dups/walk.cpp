#include "engines/dups/walk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include <tbb/task_group.h>

#include "platform/clock.h"
#include "platform/dir_reader.h"

namespace dups {

namespace {

constexpr auto kCancelCheck = std::chrono::milliseconds(50);

std::string join_path(const std::string& dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// Stops a listing part-way once the walk is told to stop.
struct StopHooks final : platform::ListingHooks {
  explicit StopHooks(const std::atomic<bool>& stop) : stop_(stop) {}
  void after_call(std::string_view) override {}
  bool keep_going() override { return !stop_.load(std::memory_order_relaxed); }
  const std::atomic<bool>& stop_;
};

// The listing side: tasks on the data-parallel pool, each listing one
// directory, queueing its files and starting a task per subdirectory.
class Lister {
 public:
  Lister(std::uint64_t device, std::unordered_set<std::uint64_t> pseudo) : device_(device), pseudo_(std::move(pseudo)) {}

  void start(const std::string& root) {
    pending_.fetch_add(1);
    try {
      tasks_.run([this, root] { list(root); });
    } catch (...) {
      pending_.fetch_sub(1);
      throw;
    }
  }

  // The next batch of files in arrival order; empty when the walk has ended
  // or `give_up` says so (asked at least every kCancelCheck).
  template <typename GiveUp>
  std::vector<Candidate> next(GiveUp&& give_up) {
    std::unique_lock hold(lock_);
    for (;;) {
      if (!ready_.empty()) {
        auto batch = std::move(ready_.front());
        ready_.pop_front();
        return batch;
      }
      if (finished_ || give_up()) return {};
      arrived_.wait_for(hold, kCancelCheck);
    }
  }

  // Tells the listings to stop and waits for the tasks; their files are dropped.
  void stop_and_wait() noexcept {
    stop_.store(true);
    try {
      tasks_.wait();
    } catch (...) {
      // A listing that failed (out of memory) only loses its own folder.
    }
  }

 private:
  void list(const std::string& dir) {
    struct Done {
      Lister& self;
      ~Done() {
        if (self.pending_.fetch_sub(1) == 1) {
          std::lock_guard hold(self.lock_);
          self.finished_ = true;
          self.arrived_.notify_all();
        }
      }
    } done{*this};
    if (stop_.load(std::memory_order_relaxed)) return;
    try {
      list_entries(dir);
    } catch (...) {
      // A folder that cannot be taken in (out of memory) is skipped like an unreadable one.
    }
  }

  void list_entries(const std::string& dir) {
    StopHooks hooks(stop_);
    const auto listing = platform::list_directory(dir, false, &hooks);
    std::vector<Candidate> files;
    for (const auto& entry : listing.entries) {
      const auto name = listing.name_of(entry);
      if (name.empty() || name.front() == '.' || entry.stat_error != 0) continue;
      if (entry.kind == platform::EntryKind::directory) {
        // Only the chosen folder's own mount: another file system, or a bind
        // mount that would show the same files twice, is not entered.
        if (entry.device != device_ || entry.mount_root || pseudo_.contains(entry.device)) continue;
        if (stop_.load(std::memory_order_relaxed)) continue;
        pending_.fetch_add(1);
        try {
          tasks_.run([this, sub = join_path(dir, name)] { list(sub); });
        } catch (...) {
          pending_.fetch_sub(1);  // this task still counts, so the walk cannot end here
          throw;
        }
      } else if (entry.kind == platform::EntryKind::file) {
        files.push_back(Candidate{.path = join_path(dir, name),
                                  .size = entry.size,
                                  .mtime = entry.mtime,
                                  .mtime_nsec = entry.mtime_nsec,
                                  .device = entry.device,
                                  .inode = entry.inode});
      }
    }
    if (files.empty() || stop_.load(std::memory_order_relaxed)) return;
    std::lock_guard hold(lock_);
    ready_.push_back(std::move(files));
    arrived_.notify_all();
  }

  const std::uint64_t device_;
  const std::unordered_set<std::uint64_t> pseudo_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> pending_{0};
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::vector<Candidate>> ready_;
  bool finished_ = false;
  tbb::task_group tasks_;
};

}  // namespace

WalkResult walk_folder(const std::string& root, Progress& progress, std::uint64_t max_files) {
  WalkResult out;
  platform::PathInfo info;
  if (platform::stat_path(root, true, info) != 0 || info.kind != platform::EntryKind::directory) return out;
  auto pseudo = platform::pseudo_filesystem_devices();
  if (pseudo.contains(info.device)) return out;

  Lister lister(info.device, std::move(pseudo));
  struct Stop {
    Lister& lister;
    ~Stop() { lister.stop_and_wait(); }
  } stop_at_end{lister};
  lister.start(root);

  auto last_time = platform::monotonic_now();
  std::uint64_t last_count = 0;
  for (;;) {
    auto batch = lister.next([&] { return progress.cancelled(); });
    if (batch.empty()) break;
    for (auto& file : batch) {
      if (progress.cancelled()) return out;
      const std::uint64_t count = ++out.files;
      progress.files_scanned.store(count, std::memory_order_relaxed);
      const auto now = platform::monotonic_now();
      if (count - last_count >= kWalkProgressFiles || now - last_time >= std::chrono::milliseconds(kWalkProgressMillis)) {
        if (progress.set_current_file) progress.set_current_file(file.path);
        last_time = now;
        last_count = count;
      }
      out.buckets[file.size].push_back(std::move(file));
      if (count >= max_files) return out;
    }
  }
  return out;
}

}  // namespace dups
