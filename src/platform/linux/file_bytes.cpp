/*
 * Serves reads at any offset from a borrowed descriptor, which must stay open as long as the
 * result is used.
 */
#include "platform/file_bytes.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

PictureBytes file_bytes(int fd, std::uint64_t size) {
  return {size, [fd](std::uint64_t offset, char* into, std::size_t length) -> std::int64_t {
            for (;;) {
              const ssize_t got = ::pread(fd, into, length, static_cast<off_t>(offset));
              // A short count, or 0 at the end, is passed on.
              if (got >= 0) return got;
              if (errno != EINTR) return -1;
            }
          }};
}

}  // namespace platform
