// Moving entries without ever replacing what is already there, and the copy
// that stands in for a rename across volumes.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace platform {

// renameat2 with RENAME_NOREPLACE: EEXIST when `to` is taken. Error: errno.
std::expected<void, int> rename_noreplace(const std::string& from, const std::string& to);

// Copies the entry `from` to the new name `to` (which must not exist): a
// folder as a tree, a file with its content and mode, a symbolic link as a
// link with the same target. FIFOs, sockets and device nodes fail with
// ENOTSUP. On failure whatever was made at `to` is removed again.
// Error: errno.
std::expected<void, int> copy_entry(const std::string& from, const std::string& to);

// Creates `dir` and every missing folder above it. Error: errno.
std::expected<void, int> make_dirs(const std::string& dir);

// Removes one non-folder entry. Error: errno.
std::expected<void, int> unlink_entry(const std::string& path);

}  // namespace platform

namespace platform {

// The raw names of a folder's entries ("." and ".." left out), in the order
// the system gives them. Error: errno of opening or reading the folder.
std::expected<std::vector<std::string>, int> entry_names(const std::string& dir);

}  // namespace platform
