#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/unique_fd.h"

namespace platform {

std::expected<SmallFile, SmallFileFailure> open_small_regular_file(const std::string& path, std::uint64_t max_bytes,
                                                                   FinalLink link) {
  using enum SmallFileFailure;
  const bool follow = link == FinalLink::follow;
  struct stat before {};
  if ((follow ? stat(path.c_str(), &before) : lstat(path.c_str(), &before)) != 0) return std::unexpected(unreadable);
  if (S_ISLNK(before.st_mode)) return std::unexpected(unreadable);
  if (!S_ISREG(before.st_mode)) return std::unexpected(too_large);
  auto size = static_cast<std::uint64_t>(before.st_size);
  if (size == 0 || size > max_bytes) return std::unexpected(too_large);

  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  UniqueFd file(open(path.c_str(), flags));
  if (!file.valid()) return std::unexpected(unreadable);
  struct stat opened {};
  if (fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
      opened.st_ino != before.st_ino)
    return std::unexpected(unreadable);
  size = static_cast<std::uint64_t>(opened.st_size);
  if (size == 0 || size > max_bytes) return std::unexpected(too_large);

  // Room for the size the file has and one byte more, so that a file that
  // grew shows; it grows only while the file does, up to max_bytes + 1. A
  // buffer of the limit's size for every file would be megabytes a file,
  // written and freed again, which the allocator then keeps.
  std::string bytes(size + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > max_bytes) break;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes + 1, std::uint64_t{bytes.size()} * 2)));
    }
    ssize_t n = read(file.fd(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(unreadable);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) return std::unexpected(too_large);
  if (got == 0) return std::unexpected(too_large);
  bytes.resize(got);
  return SmallFile{std::move(file), std::move(bytes)};
}

std::expected<std::string, SmallFileFailure> read_small_regular_file(const std::string& path, std::uint64_t max_bytes) {
  auto file = open_small_regular_file(path, max_bytes);
  if (!file) return std::unexpected(file.error());
  return std::move(file->bytes);
}

}  // namespace platform
