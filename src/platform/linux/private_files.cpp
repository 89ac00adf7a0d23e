/*
 * Writes bytes into a new file inside a new folder that only the owner can enter, and starts a
 * program in a session of its own. The write builds a name under the temp folder and lets mkdtemp
 * make it, then creates the file inside. When a step after that fails, the folder is removed
 * again, so the caller gets either a complete file or an error text. On success the folder stays,
 * and removing it is up to the caller.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_path.h"
#include "platform/linux/spawn.h"
#include "platform/remover.h"
#include "platform/linux/no_follow.h"

namespace platform {

namespace {

constexpr mode_t kOwnerOnly = 0700;

std::string failed(std::string_view call, int err) { return fmt::format("{}: {}", call, os_error_text(err)); }

// Removes the folder this call made, with what is in it, where it is: a
// folder of ours, made a moment ago under a name mkdtemp chose.
void remove_made_folder(const std::filesystem::path& folder) {
  auto parent = open_dir(folder.parent_path().string(), true);
  if (!parent) return;
  const std::string name = folder.filename().string();
  if (auto id = identity_at(*parent, name)) (void)remove_tree_at(*parent, name, *id);
}

}  // namespace

std::expected<std::filesystem::path, std::string> write_private_file(std::string_view folder_prefix,
                                                                     std::string_view file_name,
                                                                     std::string_view bytes) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::absolute(temp_dir(), ec);
  if (ec) base = temp_dir();
  // mkdtemp replaces the six X in place, so the pattern has to be a writable string and holds the
  // real folder name afterwards.
  std::string pattern = (base / (std::string(folder_prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(failed("mkdtemp", errno));
  const std::filesystem::path folder(pattern);
  const std::filesystem::path file = folder / std::string(file_name);
  int fd = ::open(file.c_str(), linux_open::kNewFile, kOwnerOnly);
  if (fd < 0) {
    // Saved first, because the calls that remove the folder may change errno.
    int err = errno;
    remove_made_folder(folder);
    return std::unexpected(failed("open", err));
  }
  int err = write_all(fd, bytes);
  // close can report a write error that came late; an earlier error from write_all is kept
  // instead.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    remove_made_folder(folder);
    return std::unexpected(failed("write", err));
  }
  return file;
}

bool start_in_new_session(const std::filesystem::path& program) {
  linux_spawn::SpawnSpec spec;
  spec.program = program.string();
  spec.stdin_null = false;
  spec.new_session = true;
  return linux_spawn::spawn_reaped(spec).has_value();
}

}  // namespace platform
