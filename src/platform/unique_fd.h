// The one owner of a file descriptor in the platform layer: every descriptor
// held past the call that opened it (an open folder, a file being read, a
// lock, a pidfd) is a UniqueFd, closed when its owner goes away. Move-only;
// any thread, one owner at a time.
#pragma once

#include <utility>

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes `fd`, which may be -1 (nothing held).
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  // The descriptor, -1 when none is held.
  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who closes it; this one is then empty.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes what is held and takes `fd` instead.
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

}  // namespace platform
