// Listing a folder: the one way the program reads what a folder holds.
// Every listing reads the same way, getdents64 batches on an open folder
// (held_path.h), names as the raw bytes the kernel gave ("." and ".." left
// out), in the kernel's order, and comes at one of two depths:
//  - read_dir_entries: the entries of a folder the caller holds, with the
//    kernel's type and, when asked, a file's size; a metadata call only
//    where that needs one. Walks and counts (trash, restore, delete, sizes,
//    processes) read this way.
//  - list_directory: the scanner's listing. It opens the folder itself (by
//    its parent, still held, or by its path), reads every entry's full
//    metadata relative to it, so no full path is resolved per entry, keeps
//    it all in a DirListing and can hand the open folder on for its
//    subdirectories.
// Any thread; nothing is shared between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_path.h"
#include "platform/mounts.h"

namespace platform {

// The calls a listing can fail in, as error texts name them.
inline constexpr std::string_view kOpenCall = "openat";
inline constexpr std::string_view kReadCall = "getdents64";

// EntryKind: file_identity.h.

// --- Reading a folder the caller holds -------------------------------------

// One entry as read_dir_entries gives it.
struct RawEntry {
  std::string_view name;  // raw bytes, valid for the callback only
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;  // files and other non-folders: bytes; 0 when unreadable
};

// How much a reader learns of each entry: its name and the kernel's type
// (`names`: a metadata call only where the file system gives no type), or
// also a non-folder's size (`sizes`: one metadata call per file).
enum class EntryDetail : std::uint8_t { names, sizes };

// Calls `each` for every entry of the open folder `dir` but "." and ".." in
// the kernel's order until it gives false, from the folder's first entry
// however far the descriptor was read before. Gives 0, or the errno of the
// failing read (the entries before it were delivered). An entry whose
// metadata cannot be read is left out when its type is unknown.
int read_dir_entries(const OpenDir& dir, const std::function<bool(const RawEntry&)>& each,
                     EntryDetail detail = EntryDetail::sizes);

// The raw names of the entries of the folder at `path` ("." and ".." left
// out), in the kernel's order. A final link is followed when `follow_link`.
// Error: "openat: <strerror> (os error N)" or "getdents64: <strerror> (os
// error N)" (no names then, even those read before the failure).
std::expected<std::vector<std::string>, std::string> entry_names(const std::string& path, bool follow_link);

// --- The scanner's listing: a folder opened and read with full metadata ----

// One entry of a listing. Its name lives in the listing's `names` buffer.
struct DirEntry {
  std::uint32_t name_offset = 0;
  std::uint16_t name_length = 0;
  EntryKind kind = EntryKind::other;
  bool via_link = false;         // a link that was followed: kind and sizes are the target's
  int stat_error = 0;            // errno when the metadata could not be read (sizes then 0)
  std::uint64_t size = 0;        // bytes (apparent size)
  std::uint64_t mtime = 0;       // last write, Unix seconds; 0 before 1970
  std::uint32_t mtime_nsec = 0;  // nanoseconds within that second
  std::uint64_t ctime = 0;       // last change (content or metadata), Unix seconds; 0 before 1970
  std::uint32_t ctime_nsec = 0;  // nanoseconds within that second
  bool name_not_utf8 = false;     // the name's bytes are not UTF-8 (kept as they are in `names`)
  bool mount_root = false;       // the entry is the root of a mount (mounts.h): walkers that must stay on one mount skip it
  std::uint64_t device = 0;      // packed major:minor of the file system holding it
  std::uint64_t inode = 0;
};

// A directory kept open after its listing, so its subdirectories are opened
// relative to it: no full path is resolved again, a path longer than the
// system's limit still opens, and names are used as the kernel gave them.
// The same OpenDir every other reader holds (not a handle of its own),
// shared by the listings of its subdirectories and counted against
// kMaxOpenHandles until the last of them lets go.
using DirHandleRef = std::shared_ptr<const OpenDir>;

// At most this many directories are kept open at once (across every scan);
// past it a listing hands no handle on and its subdirectories are opened by
// their full path.
inline constexpr int kMaxOpenHandles = 256;

// What one directory held, in the order the kernel returned it ("." and ".."
// left out). A failure part-way keeps the entries read before it.
struct DirListing {
  std::string names;  // every entry's name, back to back, raw bytes as the kernel gave them
  std::vector<DirEntry> entries;
  int error = 0;                // errno of the failing step; 0 when the whole directory was read
  std::string_view failed_op;   // kOpenCall or kReadCall when error != 0
  DirHandleRef handle;          // the directory, still open, when kept for its subdirectories

  std::string_view name_of(const DirEntry& entry) const { return {names.data() + entry.name_offset, entry.name_length}; }
};

// Metadata of the path itself (links followed when `follow_links`).
struct PathInfo {
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Hooks a caller gets between the system calls of one listing: after each
// call returns (`after_call`, with the call's name) and before the next one
// (`keep_going`; false stops the listing with no error).
struct ListingHooks {
  virtual ~ListingHooks() = default;
  virtual void after_call(std::string_view call) = 0;
  virtual bool keep_going() = 0;
};

// The longest path the system opens in one call (its final NUL included).
inline constexpr std::size_t kPathLimit = 4096;

// Which directory to list.
struct ListTarget {
  std::string_view path;   // its full path; opened by it when there is no parent handle
  DirHandleRef parent;     // its parent, open: the directory is opened relative to it by `name`
  std::string_view name;   // its own name in the parent
  // With no parent handle and a path the system cannot take in one call:
  // the way down (`below`, names joined by "/") from the nearest folder
  // above that is held (`anchor`), or else from the folder `anchor_path`
  // (short enough to open by its path). Opened a piece at a time, so a tree
  // of any depth is listed with only the folders held so far kept open.
  DirHandleRef anchor;
  std::string_view anchor_path;
  std::string_view below;
  bool keep_open = false;  // hand the open directory on (DirListing::handle) when it holds subdirectories
  bool must_exist = false; // a directory that is not there is an error (ENOENT), not an empty one
  bool refuse_link = false;  // without `follow_links`, the directory itself must not be a link
  // Each entry's details as its file system has them now, where the volume
  // keeps a cache of its own (FUSE: ntfs-3g, bindfs, network mounts), not
  // that cache, which may be a second old and differ from what an open of
  // the file then sees. Costs a round to the volume's driver per entry.
  bool fresh_details = false;
};

// Lists `target`. Links among the entries are followed to their target when
// `follow_links` (a link whose target cannot be read stays a link);
// otherwise a link is reported as a link with its own metadata (and, with
// `refuse_link`, the directory itself is not opened through one). A directory that vanished
// since its parent was listed lists as empty, unless `must_exist`.
DirListing list_directory(const ListTarget& target, bool follow_links, ListingHooks* hooks = nullptr);
// The same into `out`, whose buffers are kept and reused: a walker that keeps
// one listing for all its folders allocates only for a folder larger than
// any before it.
void list_directory_into(const ListTarget& target, bool follow_links, ListingHooks* hooks, DirListing& out);
DirListing list_directory(const std::string& path, bool follow_links, ListingHooks* hooks = nullptr);

// Metadata of `path`, or the errno.
int stat_path(const std::string& path, bool follow_links, PathInfo& out);

}  // namespace platform
