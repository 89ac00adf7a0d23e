// What identifies a file on this machine, and link resolution.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

namespace platform {

struct FileIdentity {
  std::uint64_t device = 0;  // the volume
  std::uint64_t inode = 0;   // the file on that volume
  bool is_dir = false;       // a directory, not a link to one
  bool is_link = false;      // a symbolic link
};

// The entry's own identity (the final link not followed when !follow). Error: errno.
std::expected<FileIdentity, int> file_identity(const std::filesystem::path& path, bool follow);

// The absolute path with every link and "."/".." resolved (realpath). Error: errno.
std::expected<std::filesystem::path, int> real_path(const std::filesystem::path& path);

}  // namespace platform
