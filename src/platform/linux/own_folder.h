// The pieces every act on a held entry is made of (Linux layer only):
// placing an entry at a free name without ever replacing what is there,
// putting an entry back in view, and the private folder an entry is taken
// into while it is removed (or moved where the file system cannot move
// without replacing). Any thread; nothing shared.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/act_journal.h"
#include "platform/held_path.h"
#include "platform/own_folder.h"

namespace platform::linux_acts {

// Puts the entry `from` of `from_dir` (a real folder when `is_dir`) at the
// name `to` of `to_dir`, which must be free: renameat2 RENAME_NOREPLACE;
// where the file system has no such flag (EINVAL: NFS, many FUSE file
// systems), a file is linked at `to` (a link never replaces) and `from`
// unlinked, and a folder renamed over an empty folder made at `to` for it
// (a rename replaces only an empty folder, so nothing with content is
// lost). `from` must be a name only we use (inside a private folder) when
// the flag is missing. Gives 0 or errno: EEXIST when `to` is taken,
// EOPNOTSUPP when the file system can do neither.
int place_at(int from_dir, const char* from, int to_dir, const char* to, bool is_dir);

// Puts the entry `from` of `from_dir` back in view in `to_dir`: under
// `want`, else under `want` with "~N" (made to fit the file system's name
// limit). Gives the name it got. Error: errno.
std::expected<std::string, int> keep_in_view(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                             const std::string& want);

// Removes the entry `name` (inode `inode`) of `dir` where it is, a folder
// with everything in it, never entering a mount: the last of a removal a
// process did not live to end. Gives 0 or errno.
int remove_here(const OpenDir& dir, const std::string& name, std::uint64_t inode);

}  // namespace platform::linux_acts
