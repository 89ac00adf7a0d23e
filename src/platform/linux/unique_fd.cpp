#include "platform/unique_fd.h"

#include <unistd.h>

namespace platform {

void UniqueFd::reset(int fd) noexcept {
  // Not retried on EINTR: on Linux the descriptor is gone whatever close
  // reports, and a second close could close one another thread just opened.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

}  // namespace platform
