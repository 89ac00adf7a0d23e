// Moving entries between folders already held open, without ever replacing
// what is already there, and the copy that stands in for a rename across
// volumes. Every name is one entry of its folder; nothing on the way is
// looked up again, so a folder swapped for a link cannot redirect a move.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/dir_walk.h"

namespace platform {

// renameat2 with RENAME_NOREPLACE: EEXIST when `to` is taken. Error: errno.
std::expected<void, int> rename_noreplace_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                             const std::string& to);

// Copies the entry `from` of `from_dir` to the new name `to` of `to_dir`
// (which must not exist): a folder as a tree, a file with its content and
// mode, a symbolic link as a link with the same target; nothing is followed.
// FIFOs, sockets and device nodes fail with ENOTSUP. On failure whatever was
// made at `to` is removed again. Error: errno.
std::expected<void, int> copy_entry_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                       const std::string& to);

}  // namespace platform

namespace platform {

// The raw names of a folder's entries ("." and ".." left out), in the order
// the system gives them. Error: errno of opening or reading the folder.
std::expected<std::vector<std::string>, int> entry_names(const std::string& dir);

}  // namespace platform
