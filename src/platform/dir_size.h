// The total apparent size of a file or a folder tree.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Bytes of the file at `path`, or the sum over every file below the folder at
// `path`. Links are never followed and count 0 (the path itself included);
// what cannot be read counts 0; a folder on a kernel pseudo file system
// (proc, sysfs, ...) counts 0, and no mount point below the folder (mounts.h)
// is walked into. The walk keeps its own stack of open
// folders, so depth costs no thread stack. Never fails. Any thread; blocks
// for as long as the walk takes.
std::uint64_t dir_size_recursive(const std::string& path);

}  // namespace platform
