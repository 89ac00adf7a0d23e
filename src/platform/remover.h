// The removal of folder trees through folders held open: the system calls
// under the one remover (engines/acts/entries.h, which takes an entry into
// a private folder of ours and removes it there) and under the emptying of
// a Trash.
//
// It acts relative to the folders it holds: a symbolic link is removed as
// the link, its target is never touched; a tree is walked with descriptors
// (openat O_NOFOLLOW, getdents64, unlinkat) one folder open at a time, so
// depth costs no call stack and a folder swapped for a link mid-walk is not
// followed. A mount point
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
  // after a failed removal, or, with ESTALE, the other entry.
  std::string left_at;
};

// The mount point that a removal or move of the held entry would meet: the
// entry itself when it is one, else the first mount point below it.
std::optional<std::string> mount_within(const HeldEntry& entry);

// Empties the real folder `name` of `dir`, which must be the entry `id`,
// through a descriptor opened without following anything and checked to
// be it (ESTALE otherwise): everything in it is removed, no mount entered
// (EBUSY, with the mount point), the first failure ends the walk; the
// folder itself stays, its mode as it was. The user's own folders without
// access are given it first, on what is held. Entries another process
// removes meanwhile are gone, as they were to be. What was removed before
// a failure stays removed.
std::expected<void, RemoveError> empty_folder_at(const OpenDir& dir, const std::string& name, const FileIdentity& id);

// Removes the entry `name` of `dir`, which must be the entry `id`
// (ESTALE), where it is: a real folder emptied first (empty_folder_at),
// anything else as the single entry. For what is ours: the last of a
// removal a process did not live to end, a copy of ours made half-way.
// Error: errno.
std::expected<void, RemoveError> remove_tree_at(const OpenDir& dir, const std::string& name, const FileIdentity& id);

// A folder of the user's own that its owner may not write (a rename of a
// folder changes its ".."): gives the owner full access, on what is held;
// the mode it had, none when it was left as it was.
std::optional<unsigned> grant_owner_access(const HeldEntry& entry);
// Puts back a mode grant_owner_access changed.
void put_back_mode(const HeldEntry& entry, unsigned mode);

// Removes everything inside the open folder `dir` (however far its
// descriptor was read before) and keeps the folder itself. The walk goes on past a failing entry; the error is the first one met.
std::expected<void, RemoveError> remove_contents(const OpenDir& dir);

}  // namespace platform
