#include "platform/dir_size.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dir_reader.h"
#include "platform/linux/stat_forms.h"
#include "platform/mounts.h"

namespace platform {

namespace {

constexpr const char* kHelperName = "vt-count";

// Shared between the walking threads: the stack of folders still to list (as
// paths below the top, so a waiting folder holds no descriptor) and the
// entry counter. Each thread keeps its own counts and adds them up at the end.
class Walk {
 public:
  Walk(const OpenDir& top, std::optional<MountFacts> top_mount, std::uint64_t limit)
      : top_(top), top_mount_(top_mount), limit_(limit) {}

  const OpenDir& top() const { return top_; }
  const std::optional<MountFacts>& top_mount() const { return top_mount_; }

  void push(std::string rel) {
    {
      std::lock_guard lock(mutex_);
      stack_.push_back(std::move(rel));
    }
    wake_.notify_one();
  }

  // The next folder, or none once the stack is empty and nobody is listing
  // (nothing more can appear) or the limit was passed.
  bool pop(std::string& out) {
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

  // A walking thread failed while it counted as busy (only pop's first lock
  // can throw before it is, and never does): the walk stops, as its counts
  // would be short, and the thread's place is given up, so no other thread
  // waits for a folder it will never finish. The first failure is kept.
  void fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::move(error);
      --busy_;
    }
    stop_.store(true, std::memory_order_relaxed);
    wake_.notify_all();
  }

  // The first failure of a walking thread; null when none failed.
  std::exception_ptr failure() {
    std::lock_guard lock(mutex_);
    return error_;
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
  const OpenDir& top_;
  std::optional<MountFacts> top_mount_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> stack_;
  unsigned busy_ = 0;
  std::exception_ptr error_;
  std::atomic<std::uint64_t> entries_{0};
  std::atomic<bool> stop_{false};
  std::uint64_t limit_;
};

void list_one(Walk& walk, const std::string& rel, TreeCounts& counts) {
  const bool is_top = rel.empty();
  auto opened = open_below(walk.top(), rel);
  if (!opened) {
    if (opened.error() == EXDEV) return;  // a mount point: skipped like a link
    if (!is_top) ++counts.dirs;
    ++counts.errors;
    return;
  }
  if (!is_top) {
    // Where the kernel has no openat2 a mount on the way shows only here.
    auto facts = mount_facts_at(opened->fd(), "");
    if (!facts || !walk.top_mount() || crosses_mount(*walk.top_mount(), *facts)) return;
    ++counts.dirs;
  }
  const std::string prefix = is_top ? std::string() : rel + "/";
  read_dir_entries(*opened, [&](const RawEntry& entry) {
    if (!walk.count_entry()) return false;
    switch (entry.kind) {
      case EntryKind::symlink: break;
      case EntryKind::directory: walk.push(prefix + std::string(entry.name)); break;
      default:
        ++counts.files;
        counts.total_bytes += entry.size;
    }
    return true;
  });
}

// The body of every walking thread, the caller's included: whatever it
// throws ends the walk through Walk::fail, never the process (a helper) or
// the other threads' wait (the caller).
void walk_thread(Walk& walk, unsigned index, const TreeCountLimits& limits, TreeCounts& counts) noexcept {
  try {
    std::string rel;
    while (walk.pop(rel)) {
      if (limits.before_listing) limits.before_listing(index, rel);
      list_one(walk, rel, counts);
    }
  } catch (...) {
    walk.fail(std::current_exception());
  }
}

}  // namespace

TreeCounts count_tree(const OpenDir& top, const TreeCountLimits& limits) {
  unsigned threads = std::max(limits.threads, 1u);
  // Without the top's mount facts no folder below can be told apart from a
  // mount point: only the top's own entries count.
  std::optional<MountFacts> top_mount;
  if (auto facts = mount_facts_at(top.fd(), "")) top_mount = *facts;
  Walk walk(top, top_mount, limits.entry_limit);
  std::vector<TreeCounts> counts(threads);
  walk.add_thread();
  walk.push(std::string());
  {
    std::vector<std::jthread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
      walk.add_thread();
      try {
        helpers.emplace_back([&walk, &limits, &counts, i] {
          ::pthread_setname_np(::pthread_self(), kHelperName);
          walk_thread(walk, i, limits, counts[i]);
        });
      } catch (...) {
        walk.drop_thread();  // fewer helpers; the walk still completes
        break;
      }
    }
    walk_thread(walk, 0, limits, counts[0]);
  }
  if (auto failure = walk.failure()) std::rethrow_exception(failure);
  TreeCounts total;
  for (const auto& c : counts) {
    total.dirs += c.dirs;
    total.errors += c.errors;
    total.files += c.files;
    total.total_bytes += c.total_bytes;
  }
  total.truncated = walk.stopped();
  return total;
}

std::uint64_t dir_size_recursive(const std::string& path) {
  struct stat st;
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISLNK(st.st_mode)) return 0;
  if (!S_ISDIR(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  if (pseudo_filesystem_devices().contains(linux_stat::device_of(st))) return 0;
  auto top = open_dir(path, false);
  if (!top) return 0;
  return count_tree(*top).total_bytes;
}

}  // namespace platform
