// Moving entries between folders already held open, without ever replacing
// what is already there, and the copy that stands in for a rename across
// volumes. Every name is one entry of its folder; nothing on the way is
// looked up again, so a folder swapped for a link cannot redirect a move.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_path.h"
#include "platform/remover.h"

namespace platform {

// renameat2 with RENAME_NOREPLACE: EEXIST when `to` is taken. Error: errno.
std::expected<void, int> rename_noreplace_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                             const std::string& to);

// A plain rename, which replaces a file or an empty folder at `to`: only
// for a name inside a private folder of ours, which nobody else writes,
// where the file system has no RENAME_NOREPLACE; or, where it has no way
// at all to place without replacing (place_at gives EOPNOTSUPP), to put an
// entry back under its own name, found free the instant before. Error:
// errno.
std::expected<void, int> rename_over_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                        const std::string& to);

// Puts the entry `from` of `from_dir` (a real folder when `is_dir`) at the
// name `to` of `to_dir`, which must be free, never replacing what is there:
// renameat2 RENAME_NOREPLACE; where the file system has no such flag
// (EINVAL: NFS, many FUSE file systems), a file is linked at `to` (a link
// never replaces) and `from` unlinked, and a folder renamed over an empty
// folder made at `to` for it (a rename replaces only an empty folder, so
// nothing with content is lost). Where links are refused too, a file is
// renamed over an empty file made at `to` for it (O_EXCL) and found there,
// still empty, the instant before: only another program's rename onto that
// name in that instant could be replaced. `from` must be a name only we
// use (inside a private folder) when the flag is missing. A process ended
// between the two leaves the empty folder or file at `to`. Error: errno,
// EEXIST when `to` is taken, EOPNOTSUPP when the file system can do
// neither.
std::expected<void, int> place_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                  const std::string& to, bool is_dir);

// The call that failed and its errno.
struct CallError {
  std::string_view call;
  int error = 0;
};

// Makes the file `name` in the open folder `dir` with `bytes` (mode 0600),
// claiming the name: EEXIST when it is taken; a file that could not be
// written whole is removed again. Error: the failing call.
std::expected<void, CallError> create_file_at(const OpenDir& dir, const std::string& name, std::string_view bytes);

// renameat2 with RENAME_EXCHANGE: the two entries trade places in one
// step, so neither name is ever free. Error: errno.
std::expected<void, int> rename_exchange_at(const OpenDir& a_dir, const std::string& a, const OpenDir& b_dir,
                                            const std::string& b);

// Writes `bytes` as the file `name` of the open folder `dir` (mode 0600):
// written whole to "<name>.new" first and renamed onto `name`, so the name
// never holds a part; without `replace` it is placed as place_at does
// (EEXIST when the name is taken). A "<name>.new" left by an earlier writer is replaced; one
// left by a process that ended mid-way stays. The file and then the folder
// are flushed to the disk (fsync) before it returns. Error: errno.
std::expected<void, int> write_file_at(const OpenDir& dir, const std::string& name, std::string_view bytes,
                                       bool replace);

// Copies the held entry to the new name `to` of `to_dir` (which must not
// exist): a folder as a tree, a file with its content and mode, a symbolic
// link as a link with the same target; nothing is followed and no mount is
// entered (EBUSY). The entry is opened once relative to its held folder and
// must still be the entry that was held (ESTALE otherwise); a folder is
// walked by descriptors. Once made, the copy is counted again against the
// source (entries and bytes) and any difference fails with EIO. FIFOs,
// sockets and device nodes fail with ENOTSUP. On failure whatever was made at
// `to` is removed again. Error: errno.
std::expected<void, int> copy_held_entry(const HeldEntry& entry, const OpenDir& to_dir, const std::string& to);

// The same for the entry `from` of `from_dir`, held first.
std::expected<void, int> copy_entry_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                       const std::string& to);

// Why the held entry could not be removed entirely, found out before
// anything is removed: a mount point at or below it (EBUSY with the mount
// point), a folder on the way (its own parent included) that the process
// may not write or search and does not own, a sticky folder holding an
// entry of another user, or an entry (or a folder on the way, its parent
// included) with the immutable or append-only attribute (EPERM). None when the remover can take it all;
// the removal itself may still fail for reasons not seen here.
std::optional<RemoveError> removal_blocker(const HeldEntry& entry);

}  // namespace platform

