/*
 * Walks a directory tree on one thread, with an explicit stack of frames in place of recursion.
 * Each pass of the loop checks the reasons to stop, then does one step on the top frame: loads its
 * listing, takes its next entry or pops it. Loading requests the subdirectories' listings before
 * any entry is taken, so a source may read them while entries go to the sink. Paths are joined
 * into one shared string, which the next join overwrites.
 */
#include "engines/scan/ordered_walk.h"

#include <vector>

#include "engines/scan/activity.h"
#include "engines/scan/bounded_logs.h"
#include "engines/scan/walk_common.h"

namespace scanner {

// The listing and the ready flag change under one lock, so wait() cannot see the flag without the
// data. Notifying after the lock is released lets a woken waiter take it at once.
void PendingListing::fulfil(platform::DirListing listing, Ahead ahead) {
  {
    std::lock_guard hold(lock_);
    listing_ = std::move(listing);
    ahead_ = std::move(ahead);
    ready_ = true;
  }
  ready_cv_.notify_all();
}

void PendingListing::fail(std::exception_ptr failure) {
  {
    std::lock_guard hold(lock_);
    failure_ = std::move(failure);
    ready_ = true;
  }
  ready_cv_.notify_all();
}

platform::DirListing PendingListing::wait(Ahead* ahead) {
  // Nobody signals a deferred listing, so the caller reads the directory here, without the lock,
  // and `*ahead` stays as it was.
  if (deferred_dir) return platform::list_directory(list_target(*deferred_dir), follow_links);
  std::unique_lock hold(lock_);
  ready_cv_.wait(hold, [this] { return ready_; });
  if (failure_) std::rethrow_exception(failure_);
  if (ahead != nullptr) *ahead = std::move(ahead_);
  // Moved out, so a pending listing serves a single wait.
  return std::move(listing_);
}

namespace {

// What becomes of an entry: `none` is not a directory and is added as a file, `stay_out` gets a
// node but no frame, `enter` gets both, and `loop` gets no node, at most a diagnostic.
enum class Descent : std::uint8_t { none, stay_out, enter, loop };

// A directory on the walk's stack: its listing and how far the walk got.
struct Frame {
  Frame(std::shared_ptr<const Ancestry> d, std::shared_ptr<PendingListing> p)
      : dir(std::move(d)), pending(std::move(p)) {}

  std::shared_ptr<const Ancestry> dir;
  std::shared_ptr<PendingListing> pending;
  platform::DirListing listing;
  std::vector<Descent> descent;
  std::vector<std::shared_ptr<PendingListing>> children;
  bool loaded = false;
  std::size_t next = 0;
};

class OrderedWalk {
 public:
  OrderedWalk(const ScanConfig& config, const ProgressSink& progress, const WalkStyle& style, ListingSource& source,
              WalkSink& sink)
      : config_(config), progress_(progress), style_(style), source_(source), sink_(sink), policy_(config),
        clock_(platform::monotonic_now()) {}

  ScanStatus run();

 private:
  std::optional<ScanStatus> stop_reason();
  void load(Frame& frame);
  void take_entry(std::size_t frame_index);
  void take_directory(std::size_t frame_index, const platform::DirEntry& entry, Descent descent);
  void take_file(const Frame& frame, const platform::DirEntry& entry);
  void report(std::string_view path) {
    if (clock_.due()) progress_(files_, dirs_, bytes_, path);
  }

  const ScanConfig& config_;
  const ProgressSink& progress_;
  const WalkStyle& style_;
  ListingSource& source_;
  WalkSink& sink_;
  DescentPolicy policy_;
  ProgressClock clock_;
  std::vector<Frame> stack_;
  std::string path_;
  // `items_` is what the entry limit is measured against; unlike files_ and dirs_ it also counts
  // the root, loops and failed listings.
  std::uint64_t files_ = 0, dirs_ = 0, bytes_ = 0, items_ = 0;
};

// When several reasons hold at once, cancelling wins over a time-out and a time-out over the
// limit. With an entry limit of 3, the root and two entries are taken and the next check ends the
// walk.
std::optional<ScanStatus> OrderedWalk::stop_reason() {
  if (config_.cancel && config_.cancel->load(std::memory_order_relaxed)) return ScanStatus::cancelled;
  if (config_.activity) {
    if (auto text = check_scan_timeout(*config_.activity, config_.timeout_secs, config_.root)) {
      if (config_.diagnostics) push_scan_diagnostic(*config_.diagnostics, std::move(*text));
      return ScanStatus::timed_out;
    }
  }
  if (sink_.full() || items_ >= style_.entry_limit) return ScanStatus::limit_reached;
  return std::nullopt;
}

// Reads the frame's listing, decides which subdirectories the walk enters and
// asks the source for their listings (a prefetching source starts them now).
void OrderedWalk::load(Frame& frame) {
  {
    ActivityGuard guard = begin_activity(config_.activity, frame.dir->path, style_.next_label);
    frame.listing = frame.pending->wait(&frame.children);
    if (config_.activity) config_.activity->mark_progress();
  }
  frame.pending.reset();
  frame.loaded = true;
  const auto& entries = frame.listing.entries;
  frame.descent.assign(entries.size(), Descent::none);
  frame.children.resize(entries.size());  // read-ahead listings, where a reader made them
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!is_directory(entries[i])) continue;
    join_path(path_, frame.dir->path, frame.listing.name_of(entries[i]));
    // The loop test comes before the others: a directory with the same device and inode as one in
    // the chain above it would otherwise be entered again and again.
    if (frame.dir->find(entries[i].device, entries[i].inode) != nullptr) {
      frame.descent[i] = Descent::loop;
      frame.children[i].reset();
    } else if (policy_.excluded(path_) || policy_.on_pseudo_fs(entries[i].device)) {
      frame.descent[i] = Descent::stay_out;
      frame.children[i].reset();
    } else {
      frame.descent[i] = Descent::enter;
      if (!frame.children[i]) {
        // The node is given as 0 because the directory is not in the sink yet; take_directory
        // later builds the link that carries its real node.
        frame.children[i] = source_.request(std::make_shared<Ancestry>(
            Ancestry{path_, 0, entries[i].device, entries[i].inode, frame.dir, frame.listing.handle}));
      }
    }
  }
  // A failed listing uses up one item, and entries that came with the error are still walked.
  if (frame.listing.error != 0) {
    ++items_;
    if (config_.diagnostics) {
      push_scan_diagnostic(*config_.diagnostics,
                           prefixed_line(style_.error_prefix, io_error_text(frame.dir->path, frame.listing.error)));
    }
  }
}

void OrderedWalk::take_directory(std::size_t frame_index, const platform::DirEntry& entry, Descent descent) {
  const Frame& frame = stack_[frame_index];
  const std::string_view name = frame.listing.name_of(entry);
  join_path(path_, frame.dir->path, name);
  if (descent == Descent::loop) {
    const Ancestry* ancestor = frame.dir->find(entry.device, entry.inode);
    if (config_.diagnostics) {
      push_scan_diagnostic(*config_.diagnostics, prefixed_line(style_.error_prefix, loop_text(path_, ancestor->path)));
    }
    return;
  }
  ++dirs_;
  const std::uint32_t node = sink_.add_item(frame.dir->node, frame.dir->path, ChildSpec{name, kNodeDirectory, 0, 0});
  if (descent == Descent::enter) {
    auto dir = std::make_shared<Ancestry>(Ancestry{path_, node, entry.device, entry.inode, frame.dir, frame.listing.handle});
    // take_entry has already advanced `next`, so this entry's listing is at next - 1.
    auto pending = stack_[frame_index].children[stack_[frame_index].next - 1];
    // The push may reallocate the stack and leave `frame` dangling, so nothing below may use it.
    stack_.emplace_back(std::move(dir), std::move(pending));
  }
  report(path_);
}

void OrderedWalk::take_file(const Frame& frame, const platform::DirEntry& entry) {
  const std::string_view name = frame.listing.name_of(entry);
  std::uint64_t size = entry.size;
  std::uint64_t mtime = entry.mtime;
  bool have_path = false;
  // Joins the path at most once per file, and only when a diagnostic or a due progress report
  // needs it.
  const auto full_path = [&]() -> const std::string& {
    if (!have_path) join_path(path_, frame.dir->path, name);
    have_path = true;
    return path_;
  };
  if (entry.stat_error != 0) {
    if (config_.diagnostics) push_scan_diagnostic(*config_.diagnostics, metadata_line(full_path(), entry.stat_error));
    size = 0;
    mtime = 0;
  }
  sink_.add_item(frame.dir->node, frame.dir->path, ChildSpec{name, kNodeFile, size, mtime});
  ++files_;
  bytes_ += size;
  if (clock_.due()) progress_(files_, dirs_, bytes_, full_path());
}

void OrderedWalk::take_entry(std::size_t frame_index) {
  Frame& frame = stack_[frame_index];
  const std::size_t i = frame.next++;
  const platform::DirEntry& entry = frame.listing.entries[i];
  ++items_;
  if (items_ % kRecentPathStride == 0 && config_.recent_paths) {
    push_recent_path(*config_.recent_paths, frame.listing.name_of(entry));
  }
  if (frame.descent[i] == Descent::none) {
    take_file(frame, entry);
  } else {
    take_directory(frame_index, entry, frame.descent[i]);
  }
}

ScanStatus OrderedWalk::run() {
  const std::uint32_t root = sink_.root(config_.root);
  auto root_dir = policy_.root_ancestry(root);
  ++items_;  // the root's own item
  // A root on a pseudo file system gets its node but no frame, so the walk ends as completed with
  // that one node.
  if (!policy_.on_pseudo_fs(root_dir->device)) {
    auto pending = source_.request(root_dir);
    stack_.emplace_back(std::move(root_dir), std::move(pending));
  }
  ScanStatus status = ScanStatus::completed;
  while (!stack_.empty()) {
    if (auto reason = stop_reason()) {
      status = *reason;
      break;
    }
    Frame& top = stack_.back();
    if (!top.loaded) {
      load(top);
    } else if (top.next == top.listing.entries.size()) {
      // A subdirectory's frame lies above its parent's until its last entry is done, so the whole
      // subtree is taken before the parent's next entry.
      stack_.pop_back();
    } else {
      take_entry(stack_.size() - 1);
    }
  }
  stack_.clear();
  progress_(files_, dirs_, bytes_, kFinalizingPath);
  return status;
}

}  // namespace

ScanStatus ordered_walk(const ScanConfig& config, const ProgressSink& progress, const WalkStyle& style,
                        ListingSource& source, WalkSink& sink) {
  OrderedWalk walk(config, progress, style, source, sink);
  return walk.run();
}

}  // namespace scanner
