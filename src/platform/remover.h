// Permanent removal of files and folder trees, the one remover behind
// deleting, emptying the Trash and replacing a restore destination.
//
// A symbolic link is removed as the link; its target is never touched. A
// tree is walked with descriptors (openat with O_NOFOLLOW, getdents64,
// unlinkat) and an explicit stack, so depth costs no call stack and a folder
// swapped for a link mid-walk is not followed. A mount point below the top is
// not entered: removing it fails with EBUSY. What was removed before a
// failure stays removed. Any thread; nothing shared.
#pragma once

#include <expected>
#include <string>

namespace platform {

// Removes `path`: a real folder with everything in it, anything else (file,
// link, FIFO, socket, device node) as the single entry. Error: the errno of
// the first step that failed ("ENOENT" when the entry is gone).
std::expected<void, int> remove_path(const std::string& path);

// Removes everything inside the folder `dir` and keeps the folder itself.
// The walk goes on past a failing entry; the error is the first one met.
std::expected<void, int> remove_contents(const std::string& dir);

}  // namespace platform
