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

#include "platform/held_path.h"

namespace platform {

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

}  // namespace platform
