// Pieces every back end shares while it walks: path joining, the per-thread
// progress clock, the guards against pseudo file systems and link loops, and
// the texts of their diagnostics lines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/clock.h"
#include "platform/dir_reader.h"
#include "engines/scan/scan_rules.h"
#include "engines/scan/tree.h"

namespace scanner {

inline constexpr auto kProgressInterval = std::chrono::milliseconds(100);
inline constexpr std::uint64_t kRecentPathStride = 100;

// `dir` + "/" + `name`, without doubling a separator `dir` already ends with
// (a root of "/" or "/data/").
void join_path(std::string& out, std::string_view dir, std::string_view name);
std::string join_path(std::string_view dir, std::string_view name);

// One reporting thread's 100 ms clock.
class ProgressClock {
 public:
  explicit ProgressClock(platform::MonotonicInstant start) : last_(start) {}
  // True (and restarts the clock) when a report is due.
  bool due() {
    const auto now = platform::monotonic_now();
    if (now - last_ < kProgressInterval) return false;
    last_ = now;
    return true;
  }

 private:
  platform::MonotonicInstant last_;
};

// A directory being walked and the chain of directories above it, identified
// by device and inode so a followed link (or bind mount) that leads back up is
// caught. Shared by every job below it; immutable.
struct Ancestry {
  std::string path;
  std::uint32_t node = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::shared_ptr<const Ancestry> up;
  platform::DirHandleRef parent_handle;  // the parent, still open, when its listing kept it

  // The ancestor (this directory included) with that identity, or null.
  const Ancestry* find(std::uint64_t dev, std::uint64_t ino) const;
};

// How `dir` is listed: by its name relative to its open parent when there is
// one, else by its path; it hands its own handle on for its subdirectories.
// The root (no ancestor) must exist: a root gone since the scan began is an
// error, not an empty folder.
platform::ListTarget list_target(const Ancestry& dir);

// Decides, per directory entry, whether the walk goes into it.
class DescentPolicy {
 public:
  DescentPolicy(const ScanConfig& config);
  // The root's own ancestry; its identity is read here (links followed).
  std::shared_ptr<const Ancestry> root_ancestry(std::uint32_t root_node) const;
  // A directory on a kernel pseudo file system: gets a node, is never listed.
  bool on_pseudo_fs(std::uint64_t device) const { return pseudo_devices_.contains(device); }
  bool excluded(std::string_view full_path) const;
  // excluded(full_path) for `name` in a folder the walk went into.
  bool excluded_child(std::string_view full_path, std::string_view name) const;

  const ScanConfig& config() const { return config_; }

 private:
  const ScanConfig& config_;
  const ExclusionSets exclusions_;
  std::unordered_set<std::uint64_t> pseudo_devices_;
};

// The first word of every diagnostics line a back end writes, followed by a
// blank and the rest of the line. The error summary counts a line that starts
// with one of them as an input/output error.
inline constexpr std::string_view kOpenPrefix = "openat:";        // native: opening a directory
inline constexpr std::string_view kReadPrefix = "getdents64:";    // native: reading a directory
inline constexpr std::string_view kMetadataPrefix = "metadata:";  // any back end: an entry's metadata
inline constexpr std::string_view kParallelPrefix = "swarm:";     // the parallel walker
inline constexpr std::string_view kSequentialPrefix = "trek:";    // the sequential walker
inline constexpr std::array<std::string_view, 5> kErrorLinePrefixes{kOpenPrefix, kReadPrefix, kMetadataPrefix,
                                                                    kParallelPrefix, kSequentialPrefix};

// `prefix`, a blank and `rest`.
std::string prefixed_line(std::string_view prefix, std::string_view rest);

// Diagnostics texts.
std::string loop_text(std::string_view link, std::string_view ancestor);
std::string io_error_text(std::string_view path, int error);
std::string metadata_line(std::string_view path, int error);

// The entry kinds a walk descends into: real directories, and followed links
// to directories (the reader reports those as directories already).
inline bool is_directory(const platform::DirEntry& entry) { return entry.kind == platform::EntryKind::directory; }

}  // namespace scanner
