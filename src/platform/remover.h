// Permanent removal of files and folder trees: the one remover behind
// deleting, emptying the Trash, the browser cleaner and replacing a restore
// destination.
//
// It starts from an entry already reached (held_path.h) and acts relative to
// the folders it holds: a symbolic link is removed as the link, its target is
// never touched; a tree is walked with descriptors (openat O_NOFOLLOW,
// getdents64, unlinkat) and an explicit stack, so depth costs no call stack
// and a folder swapped for a link mid-walk is not followed. A mount point
// (mounts.h: bind mounts of the same file system included) is never entered:
// a tree that holds one is refused before anything is removed, and one that
// appears mid-walk stops that branch with EBUSY. What was removed before a
// later failure stays removed. Any thread; nothing shared.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/held_path.h"

namespace platform {

struct RemoveError {
  int error = 0;            // errno of the first step that failed; ESTALE: the name held another entry
  std::string mount_point;  // set (with EBUSY) when a mount point inside stopped the removal
  // The name in the entry's folder under which something stays that could
  // not go back under the entry's name (taken again meanwhile): the entry
  // after a failed unlink, or, with ESTALE, the other entry.
  std::string left_at;
};

// The mount point that a removal or move of the held entry would meet: the
// entry itself when it is one, else the first mount point below it.
std::optional<std::string> mount_within(const HeldEntry& entry);

// Removes the held entry: a real folder with everything in it, anything else
// (file, link, FIFO, socket, device node) as the single entry. The entry is
// first taken into a private folder of ours beside it (act_journal.h:
// journaled before it is made, a short name that fits any file system) and
// checked there by identity: another entry found under the name is put back
// in view and the error is ESTALE. A folder is then emptied there through a
// descriptor checked to be the folder held, and the entry removed there; a
// link count of the held entry that did not drop (another entry went under
// the private name) gives ESTALE too, never success. An entry that cannot
// be removed entirely goes back in view under its name (else beside it:
// `left_at`). Entries that another process removes meanwhile are gone, as
// they were to be: only the entry's own disappearance gives ENOENT.
// With `record` (the held folder of a Trash's records and the name of the
// entry's record there), the record goes with the entry, journaled with it:
// a kill anywhere leaves neither a record without its item nor the item
// without its record.
struct RecordOf {
  const OpenDir* folder = nullptr;
  std::string name;
};
std::expected<void, RemoveError> remove_entry(const HeldEntry& entry, const std::optional<RecordOf>& record = std::nullopt);

// Removes everything inside the open folder `dir` (however far its
// descriptor was read before) and keeps the folder itself. The walk goes on past a failing entry; the error is the first one met.
std::expected<void, RemoveError> remove_contents(const OpenDir& dir);

}  // namespace platform
