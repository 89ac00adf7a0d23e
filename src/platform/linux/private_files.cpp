#include "platform/private_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/folders.h"

namespace platform {

namespace {

constexpr mode_t kOwnerOnly = 0700;

std::string failed(std::string_view call, int err) { return fmt::format("{}: {}", call, os_error_text(err)); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<std::filesystem::path, std::string> write_private_file(std::string_view folder_prefix,
                                                                     std::string_view file_name,
                                                                     std::string_view bytes) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::absolute(temp_dir(), ec);
  if (ec) base = temp_dir();
  std::string pattern = (base / (std::string(folder_prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(failed("mkdtemp", errno));
  const std::filesystem::path folder(pattern);
  const std::filesystem::path file = folder / std::string(file_name);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) {
    int err = errno;
    std::filesystem::remove_all(folder, ec);
    return std::unexpected(failed("open", err));
  }
  bool ok = write_all(fd, bytes);
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    std::filesystem::remove_all(folder, ec);
    return std::unexpected(failed("write", err));
  }
  return file;
}

bool start_in_new_session(const std::filesystem::path& program) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
