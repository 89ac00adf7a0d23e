// What a volume offers for placing an entry at a free name without ever
// replacing what is there (file_moves.h place_at): RENAME_NOREPLACE, or,
// without it, a hard link (a file) or a folder renamed over an empty one
// made for it (a folder), and, without links, a file renamed over an empty
// file made for it. Learned by trying each inside a private folder
// of ours, where nothing else is written, on names that begin kProbePrefix
// and are removed again. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "platform/held_path.h"

namespace platform {

inline constexpr std::string_view kProbePrefix = "probe-";

struct PlaceWays {
  bool noreplace = false;    // renameat2 RENAME_NOREPLACE
  bool links = false;        // linkat
  bool placeholder = false;  // a folder renamed over an empty folder
  bool files_over = false;   // a file renamed over an empty file
  // Whether an entry of this kind can be placed, and placed back, here;
  // with `over_empty`, a file also over an empty file made for it where
  // there are no links (place_at), which only a restore asks for.
  bool can_place(bool is_dir, bool over_empty = false) const {
    return noreplace || (is_dir ? placeholder : links || (over_empty && files_over));
  }
};

// The ways of the volume of `own`, an empty private folder of ours, tried
// there; whatever the tries made is removed again.
PlaceWays probe_place_ways(const OpenDir& own);

// What tells the volume of the open folder `dir` from every other mounted
// in this session, before or after it (device, the mount's unique id, file
// system type and id), for a cache. ENOTSUP where the kernel gives no
// unique mount id (before Linux 6.8): the old id and the device number of
// a FUSE volume are reused by the next mount at the same place, so nothing
// may be kept by them.
struct VolumeKey {
  std::uint64_t device = 0, mount = 0, type = 0, id = 0;
  auto operator<=>(const VolumeKey&) const = default;
};
std::expected<VolumeKey, int> volume_key(const OpenDir& dir);

}  // namespace platform
