// The scan tree: one flat arena of fixed-size nodes linked by u32 index, with
// every name kept in one chunked text pool instead of a heap string per node.
// A walk hands what it finds to an ArenaSink, which fills a NodeArena and
// moves it into the ScanTree the back end returns; after that the tree is
// read-only and owned by the scan session.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

class ActivityRegistry;  // activity.h
class DiagnosticsLog;    // bounded_logs.h
class RecentPaths;       // bounded_logs.h

// "No node": the parent of the root, the first child of a leaf, the next
// sibling of a last child. Never a valid index; node limits keep arenas far
// below it.
inline constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

inline constexpr std::uint8_t kNodeDirectory = 0;
inline constexpr std::uint8_t kNodeFile = 1;

// Where a node's name lives in its NamePool: the byte offset in the upper 48
// bits, the length in the lower 16. Names longer than kMaxNameBytes are cut.
struct NameRef {
  std::uint64_t packed = 0;
};

inline constexpr std::size_t kMaxNameBytes = 0xFFFF;

// Append-only text storage in fixed blocks, so growing it never moves (or
// copies) names already stored and views into it stay valid until the pool
// dies. Not thread-safe: its one owner serialises appends.
class NamePool {
 public:
  NamePool() = default;
  NamePool(NamePool&&) noexcept = default;
  NamePool& operator=(NamePool&&) noexcept = default;

  NameRef add(std::string_view name);
  std::string_view view(NameRef ref) const;
  // Bytes held by the pool's blocks.
  std::size_t bytes_reserved() const { return blocks_.size() * kBlockBytes; }

  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_in_last_ = kBlockBytes;  // forces a block on the first add
};

// One directory or file of the arena. Fields follow the order the tree is
// described in; `name` points into the owning arena's NamePool.
struct TreeNode {
  NameRef name;
  std::uint64_t size = 0;        // files: bytes; directories: sum below, after finalize_tree
  std::uint64_t file_count = 0;  // files: 1; directories: files below, after finalize_tree
  std::uint64_t dir_count = 0;   // directories: 1 (itself) + directories below, after finalize_tree
  std::uint64_t mtime = 0;       // Unix seconds; 0 when the back end has no time
  std::uint32_t parent = kNoNode;
  std::uint32_t first_child = kNoNode;
  std::uint32_t next_sibling = kNoNode;
  std::uint32_t reserved = 0;  // always 0, never sent
  std::uint16_t depth = 0;     // root 0
  std::uint8_t node_type = kNodeDirectory;
};

// 64 bytes a node plus its name keeps a 20-million-node tree inside the
// 128 bytes of available memory per node that the node limit allows.
static_assert(sizeof(TreeNode) == 64, "TreeNode must stay one cache line");

// Room for nodes: a small arena from the heap, a large one (the up-front
// reservation of a scan, kNodePagesFrom bytes or more) from whole pages of
// its own, which cost address space only until written, in every build.
void* allocate_node_room(std::size_t bytes);
void free_node_room(void* room, std::size_t bytes) noexcept;
inline constexpr std::size_t kNodePagesFrom = std::size_t{1} << 20;

// The allocator of every node array. Nodes hold indices, never pointers,
// so pages the leak checker does not scan may hold them.
template <class T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}  // implicit, as std::allocator's
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_node_room(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_node_room(p, n * sizeof(T)); }
  friend bool operator==(const NodeAllocator&, const NodeAllocator&) { return true; }
};

using NodeVector = std::vector<TreeNode, NodeAllocator<TreeNode>>;

// What a back end fills while it walks: nodes (root at 0, every parent before
// its children) and the text of their names.
struct NodeArena {
  NodeVector nodes;
  NamePool names;

  std::string_view name_of(std::uint32_t index) const { return names.view(nodes[index].name); }
};

// One row of the largest-files list.
struct TopFile {
  std::string path;
  std::uint64_t size = 0;
  std::string size_human;
};

// One row of the per-extension statistics.
struct ExtensionStat {
  std::string extension;  // "(none)" for a name without one
  std::uint64_t count = 0;
  std::uint64_t total_size = 0;
  std::string size_human;
};

// How a walk ended.
enum class ScanStatus : std::uint8_t {
  completed = 0,
  cancelled = 1,
  timed_out = 2,
  limit_reached = 3,
};

// "completed", "cancelled", "timed_out" or "limit_reached".
std::string_view scan_status_text(ScanStatus status);

// What a back end returns: the finalised arena and what was collected beside it.
struct ScanTree {
  NodeVector nodes;
  NamePool names;  // the text of every node's `name`
  std::vector<TopFile> top_files;        // largest first, at most top_files_limit
  std::vector<ExtensionStat> file_types;  // largest total_size first
  std::uint64_t total_files = 0;
  std::uint64_t total_dirs = 0;
  std::uint64_t total_size = 0;
  std::uint64_t scan_time_ms = 0;
  ScanStatus scan_status = ScanStatus::completed;

  std::string_view name_of(std::uint32_t index) const { return names.view(nodes[index].name); }
};

// One progress report from the walk to the scan monitor.
struct ProgressUpdate {
  std::uint64_t files = 0;
  std::uint64_t dirs = 0;
  std::uint64_t bytes = 0;
  std::string path;  // the entry just handled, or kFinalizingPath for the last report
};

inline constexpr std::string_view kFinalizingPath = "Finalizing tree...";

// The progress callback a back end calls with its running counts and a path.
// Several threads of one walk may call it at once; it must never block.
using ProgressSink =
    std::function<void(std::uint64_t files, std::uint64_t dirs, std::uint64_t bytes, std::string_view path)>;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline constexpr std::uint64_t kTopFilesLimit = 100;

// Folder names no scan walks into below its root.
inline const std::vector<std::string>& default_exclusions() {
  static const std::vector<std::string> names{"Windows", "target", ".git"};
  return names;
}

// What the scan monitor hands to a back end. The shared members are also held
// by the monitor (and by a walk it abandons), so each lives as long as its
// last holder.
struct ScanConfig {
  std::string root;
  std::vector<std::string> exclusions = default_exclusions();
  std::shared_ptr<ActivityRegistry> activity;
  std::shared_ptr<DiagnosticsLog> diagnostics;
  std::shared_ptr<RecentPaths> recent_paths;
  std::uint64_t top_files_limit = kTopFilesLimit;
  std::uint64_t timeout_secs = 0;  // 0: no watchdog
  CancelFlag cancel;               // null: the walk never checks for a cancel
  bool follow_symlinks = false;
};

}  // namespace scanner
