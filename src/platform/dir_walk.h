// Raw directory reading for counting walks: one open folder at a time, the
// kernel's entry types used as they come, metadata read only where a count
// needs it (a file's size, an entry of unknown type). Names are the raw
// bytes. Any thread; nothing is shared between handles.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// An open folder: a descriptor like any other (closed when the handle goes
// away, move-only); the name says what it holds.
using OpenDir = UniqueFd;

// Opens a folder; with !follow_link a final symbolic link is refused
// (O_NOFOLLOW). Error: errno.
std::expected<OpenDir, int> open_dir(const std::string& path, bool follow_link);

struct DirFacts {
  std::uint64_t device = 0;  // packed major:minor of the file system
  bool mount_root = false;   // the folder is the root of a mount (bind mounts included)
};

// Error: errno.
std::expected<DirFacts, int> dir_facts(const OpenDir& dir);

// The calls a directory read can fail in, as error texts name them.
inline constexpr std::string_view kOpenCall = "openat";
inline constexpr std::string_view kReadCall = "getdents64";

enum class RawKind : std::uint8_t { file, directory, link, other };

struct RawEntry {
  std::string_view name;  // raw bytes, valid for the callback only
  RawKind kind = RawKind::other;
  std::uint64_t size = 0;  // files and other non-folders: bytes; 0 when unreadable
};

// How much a reader learns of each entry: its name and the kernel's type
// (`names`: a metadata call only where the file system gives no type), or
// also a non-folder's size (`sizes`: one metadata call per file).
enum class EntryDetail : std::uint8_t { names, sizes };

// The directory reader of every listing, walk and count (getdents64
// batches on the held descriptor, the same loop the scan's listing in
// dir_reader.h and the remover read with).
// Calls `each` for every entry but "." and ".." in the kernel's order until
// it gives false. Gives 0, or the errno of the failing read (the entries
// before it were delivered). An entry whose metadata cannot be read is left
// out when its type is unknown.
int read_dir_entries(const OpenDir& dir, const std::function<bool(const RawEntry&)>& each,
                     EntryDetail detail = EntryDetail::sizes);

// The raw names of the entries of the folder at `path` ("." and ".." left
// out), in the kernel's order. A final link is followed when `follow_link`.
// Error: "openat: <strerror> (os error N)" or "getdents64: <strerror> (os
// error N)" (no names then, even those read before the failure).
std::expected<std::vector<std::string>, std::string> entry_names(const std::string& path, bool follow_link);

// How open_below goes down: by default no link is followed and no mount
// crossed; a walk that follows links, or enters mounts, says so.
struct BelowRules {
  bool follow_links = false;
  bool cross_mounts = false;
};

// Opens the folder `rel` (a relative path, "" for `top` itself) below the
// open folder `top` without following any link or crossing any mount on the
// way (unless `rules` allow it), the last component included, in pieces, so
// a path longer than the kernel takes in one call still opens. Errors:
// ELOOP for a link, EXDEV for a mount point, else the errno of the piece
// that failed.
std::expected<OpenDir, int> open_below(const OpenDir& top, std::string_view rel, BelowRules rules = {});
// The same below the folder open as `top_fd`, which stays open.
std::expected<OpenDir, int> open_below_fd(int top_fd, std::string_view rel, BelowRules rules);

}  // namespace platform
