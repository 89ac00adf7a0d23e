#include "engines/fileops/dir_stats.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/path_guard.h"
#include "platform/dir_reader.h"
#include "platform/dir_walk.h"

namespace fileops {

namespace {

constexpr unsigned kMaxWalkThreads = 8;

// A folder still to list, with the device of the folder that holds it, so
// that a folder on another file system (a mount point) is recognised.
struct PendingDir {
  std::string path;
  std::uint64_t parent_device = 0;
  bool is_root = false;
};

// Shared between the walking threads: the stack of folders still to list
// and the entry counter. Each thread keeps its own counts and adds them up
// at the end.
class Walk {
 public:
  explicit Walk(std::uint64_t limit) : limit_(limit) {}

  void push(PendingDir dir) {
    {
      std::lock_guard lock(mutex_);
      stack_.push_back(std::move(dir));
    }
    wake_.notify_one();
  }

  // The next folder, or none once the stack is empty and nobody is listing
  // (nothing more can appear) or the limit was passed.
  bool pop(PendingDir& out) {
    std::unique_lock lock(mutex_);
    --busy_;
    if (busy_ == 0 && stack_.empty()) wake_.notify_all();
    wake_.wait(lock, [&] { return stopped() || !stack_.empty() || busy_ == 0; });
    if (stopped() || stack_.empty()) return false;
    out = std::move(stack_.back());
    stack_.pop_back();
    ++busy_;
    return true;
  }

  // A thread that will call pop() counts as busy from before it starts, so
  // the walk cannot look finished while it is being started.
  void add_thread() {
    std::lock_guard lock(mutex_);
    ++busy_;
  }
  void drop_thread() {
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) wake_.notify_all();
  }

  // Counts one entry; false once the count passes the limit.
  bool count_entry() {
    if (entries_.fetch_add(1, std::memory_order_relaxed) + 1 <= limit_) return true;
    stop_.store(true, std::memory_order_relaxed);
    wake_.notify_all();
    return false;
  }

  bool stopped() const { return stop_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<PendingDir> stack_;
  unsigned busy_ = 0;
  std::atomic<std::uint64_t> entries_{0};
  std::atomic<bool> stop_{false};
  std::uint64_t limit_;
};

void list_one(Walk& walk, const PendingDir& dir, DirStats& counts) {
  auto opened = platform::open_dir(dir.path, dir.is_root);
  if (!opened) {
    if (!dir.is_root) ++counts.dirs;
    ++counts.errors;
    return;
  }
  auto facts = platform::dir_facts(*opened);
  if (!dir.is_root) {
    // A mount point below the folder is skipped like a link.
    if (!facts || facts->device != dir.parent_device || facts->mount_root) return;
    ++counts.dirs;
  }
  const std::uint64_t device = facts ? facts->device : 0;
  std::string prefix = dir.path;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  platform::read_dir_entries(*opened, [&](const platform::RawEntry& entry) {
    if (!walk.count_entry()) return false;
    switch (entry.kind) {
      case platform::RawKind::link: break;
      case platform::RawKind::directory: walk.push({prefix + std::string(entry.name), device, false}); break;
      default:
        ++counts.files;
        counts.total_bytes += entry.size;
    }
    return true;
  });
}

void walk_thread(Walk& walk, DirStats& counts) {
  PendingDir dir;
  while (walk.pop(dir)) list_one(walk, dir, counts);
}

}  // namespace

DirStats count_dir_tree(const std::string& folder, std::uint64_t entry_limit, unsigned threads) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWalkThreads);
  Walk walk(entry_limit);
  std::vector<DirStats> counts(threads);
  walk.add_thread();
  walk.push({folder, 0, true});
  {
    std::vector<std::jthread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
      walk.add_thread();
      try {
        helpers.emplace_back([&walk, &counts, i] { walk_thread(walk, counts[i]); });
      } catch (const std::system_error&) {
        walk.drop_thread();  // fewer helpers; the walk still completes
        break;
      }
    }
    walk_thread(walk, counts[0]);
  }
  DirStats total;
  for (const auto& c : counts) {
    total.dirs += c.dirs;
    total.errors += c.errors;
    total.files += c.files;
    total.total_bytes += c.total_bytes;
  }
  total.truncated = walk.stopped();
  return total;
}

std::expected<DirStats, std::string> dir_stats(std::string_view path, std::uint64_t entry_limit) {
  auto valid = guard::validate_user_path(path);
  if (!valid) return std::unexpected(valid.error());
  platform::PathInfo info;
  if (platform::stat_path(*valid, true, info) != 0 || info.kind != platform::EntryKind::directory)
    return std::unexpected(std::string(kNotADirectory));
  return count_dir_tree(*valid, entry_limit);
}

}  // namespace fileops
