#include "engines/dups/walk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

#include "core/thread_budget.h"
#include "platform/clock.h"
#include "platform/dir_reader.h"
#include "platform/trash_places.h"

namespace dups {

namespace {

constexpr auto kCancelCheck = std::chrono::milliseconds(50);

using FolderKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode as the listing packs them

// The Trash folders that exist, by identity as the listing gives it.
std::set<FolderKey> trash_folders_of(const std::vector<platform::TrashPlace>& places) {
  std::set<FolderKey> out;
  for (const auto& place : places) {
    platform::PathInfo info;
    if (platform::stat_path(place.base.string(), false, info) == 0 && info.kind == platform::EntryKind::directory)
      out.insert({info.device, info.inode});
  }
  return out;
}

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

// The listing side: a few threads of the walk's own (the thread budget's
// share for a walk), each taking the next folder from one queue, listing it,
// queueing its subfolders and handing its files to the search's thread. With
// no thread to spare the search's thread lists, one folder per batch it asks for.
class Lister {
 public:
  Lister(std::uint64_t device, std::unordered_set<std::uint64_t> pseudo, std::set<FolderKey> trashes)
      : device_(device), pseudo_(std::move(pseudo)), trashes_(std::move(trashes)) {}
  ~Lister() { stop_and_wait(); }
  Lister(const Lister&) = delete;
  Lister& operator=(const Lister&) = delete;

  void start(const std::string& root) {
    folders_.push_back(root);
    core::start_threads(threads_, core::scan_workers(), [this] { work(); });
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
      if (finished() || give_up()) return {};
      if (threads_.empty()) {
        list_next(hold);
      } else {
        arrived_.wait_for(hold, kCancelCheck);
      }
    }
  }

  // Tells the listings to stop and waits for the threads; their files are dropped.
  void stop_and_wait() noexcept {
    {
      std::lock_guard hold(lock_);
      stop_.store(true);
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  bool finished() const { return folders_.empty() && listing_ == 0; }

  void work() {
    std::unique_lock hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return stop_.load() || finished() || !folders_.empty(); });
      if (stop_.load() || finished()) return;
      list_next(hold);
    }
  }

  // Lists the first queued folder with the lock let go; called and returns
  // with it held.
  void list_next(std::unique_lock<std::mutex>& hold) {
    std::string dir = std::move(folders_.front());
    folders_.pop_front();
    ++listing_;
    hold.unlock();
    Listed listed;
    try {
      if (!stop_.load(std::memory_order_relaxed)) listed = list_entries(dir);
    } catch (...) {
      // A folder that cannot be taken in (out of memory) is skipped like an unreadable one.
      listed = {};
    }
    hold.lock();
    --listing_;
    try {
      for (auto& sub : listed.folders) folders_.push_back(std::move(sub));
      if (!listed.files.empty() && !stop_.load(std::memory_order_relaxed)) ready_.push_back(std::move(listed.files));
    } catch (...) {
      // As above: only this folder's part is lost.
    }
    if (!listed.folders.empty()) wake_.notify_all();
    if (finished()) wake_.notify_all();
    arrived_.notify_all();
  }

  struct Listed {
    std::vector<std::string> folders;
    std::vector<Candidate> files;
  };

  Listed list_entries(const std::string& dir) {
    StopHooks hooks(stop_);
    // The details each file is later opened and checked against: as the
    // file system has them, not a volume's cache of them (a file written a
    // moment ago on a FUSE volume would otherwise read as changed).
    platform::ListTarget target;
    target.path = dir;
    target.fresh_details = true;
    const auto listing = platform::list_directory(target, false, &hooks);
    Listed out;
    for (const auto& entry : listing.entries) {
      const auto name = listing.name_of(entry);
      if (name.empty() || name.front() == '.' || entry.stat_error != 0) continue;
      if (entry.kind == platform::EntryKind::directory) {
        // Only the chosen folder's own mount: another file system, or a bind
        // mount that would show the same files twice, is not entered.
        if (entry.device != device_ || entry.mount_root || pseudo_.contains(entry.device)) continue;
        if (trashes_.contains({entry.device, entry.inode})) continue;
        if (stop_.load(std::memory_order_relaxed)) continue;
        out.folders.push_back(join_path(dir, name));
      } else if (entry.kind == platform::EntryKind::file) {
        out.files.push_back(Candidate{.path = join_path(dir, name),
                                      .size = entry.size,
                                      .mtime = entry.mtime,
                                      .mtime_nsec = entry.mtime_nsec,
                                      .ctime = entry.ctime,
                                      .ctime_nsec = entry.ctime_nsec,
                                      .device = entry.device,
                                      .inode = entry.inode});
      }
    }
    return out;
  }

  const std::uint64_t device_;
  const std::unordered_set<std::uint64_t> pseudo_;
  const std::set<FolderKey> trashes_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable wake_;     // a folder is queued, or the walk ends
  std::condition_variable arrived_;  // files are ready, or the walk ends
  std::deque<std::string> folders_;
  std::size_t listing_ = 0;
  std::deque<std::vector<Candidate>> ready_;
  std::vector<std::thread> threads_;
};

}  // namespace

WalkResult walk_folder(const std::string& root, Progress& progress, std::uint64_t max_files) {
  WalkResult out;
  platform::PathInfo info;
  if (platform::stat_path(root, true, info) != 0 || info.kind != platform::EntryKind::directory) return out;
  auto pseudo = platform::pseudo_filesystem_devices();
  if (pseudo.contains(info.device)) return out;
  const auto trashes = platform::candidate_trashes();
  {
    auto top = platform::open_dir(root, true);
    if (!top || platform::folder_in_trash(*top, trashes)) return out;
  }

  Lister lister(info.device, std::move(pseudo), trash_folders_of(trashes));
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
