/*
 * Looks paths up in the file system and hands failures back as errno values.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/linux/stat_forms.h"

namespace platform {

std::expected<FileIdentity, int> file_identity(const std::filesystem::path& path, bool follow) {
  struct stat st {};
  // Without follow, a final link is identified itself, not its target; links earlier in the path
  // are still followed.
  int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return std::unexpected(errno);
  return linux_stat::identity_of(st);
}

std::expected<std::filesystem::path, int> real_path(const std::filesystem::path& path) {
  // realpath allocates the result with malloc, so free must release it.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(errno);
  return std::filesystem::path(resolved.get());
}

}  // namespace platform
