// Moving entries between folders already held open, without ever replacing
// what is already there, and the copy that stands in for a rename across
// volumes. Every name is one entry of its folder; nothing on the way is
// looked up again, so a folder swapped for a link cannot redirect a move.
#pragma once

#include <expected>
#include <functional>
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

// Why a checked move of a held entry did not leave it at its new name.
struct CheckedMoveError {
  int error = 0;  // errno of the move; ESTALE: another entry had taken the held name
  int left = 0;   // with ESTALE: the errno that kept that entry at the new
                  // name; 0 when it is back under the held name (or was
                  // taken away from the new name by someone else)
};

// Moves the held entry to the new name `to` of `to_dir` (RENAME_NOREPLACE),
// then checks by identity what arrived there. A rename can only go by
// name, and another process may have given the name another entry since it
// was held (renamed or exchanged something onto it): what arrived that is
// not the entry held is moved back under its name, and the error is
// ESTALE. Error: errno (EEXIST when `to` is taken).
std::expected<void, CheckedMoveError> move_held_entry(const HeldEntry& entry, const OpenDir& to_dir,
                                                      const std::string& to);

// Moves the entry `from` of `from_dir` to the free name `to` of `to_dir`
// (RENAME_NOREPLACE), then asks `is_it` about what arrived there: anything
// else (another process gave `from` another entry before the rename) goes
// back under `from` and the error is ESTALE. For an entry known by a
// record (a journal) rather than held. Error: errno (EEXIST when `to` is
// taken).
std::expected<void, int> move_entry_checked(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                            const std::string& to,
                                            const std::function<bool(const OpenDir&, const std::string&)>& is_it);

// renameat2 with RENAME_EXCHANGE: the two entries trade places in one
// step, so neither name is ever free. Error: errno.
std::expected<void, int> rename_exchange_at(const OpenDir& a_dir, const std::string& a, const OpenDir& b_dir,
                                            const std::string& b);

// Writes `bytes` as the file `name` of the open folder `dir` (mode 0600):
// written whole to "<name>.new" first and renamed onto `name`, so the name
// never holds a part; without `replace` the rename gives EEXIST when the
// name is taken. A "<name>.new" left by an earlier writer is replaced; one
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

