// The one descriptor owner: it closes what it holds when it goes away or
// takes another, hands the descriptor on when moved or released, and
// never closes what it no longer holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/unique_fd.h"

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesExactlyWhatItHolds) {
  int first = open_null();
  ASSERT_GE(first, 0);
  {
    platform::UniqueFd held(first);
    EXPECT_TRUE(held.valid());
    EXPECT_EQ(held.fd(), first);
  }
  EXPECT_FALSE(is_open(first));

  platform::UniqueFd a(open_null());
  const int a_fd = a.fd();
  platform::UniqueFd b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(b.fd(), a_fd);
  EXPECT_TRUE(is_open(a_fd));

  platform::UniqueFd c(open_null());
  const int c_fd = c.fd();
  c = std::move(b);  // closes what c held
  EXPECT_FALSE(is_open(c_fd));
  EXPECT_EQ(c.fd(), a_fd);

  c.reset(c.fd());  // taking what it already holds closes nothing
  EXPECT_TRUE(is_open(a_fd));

  const int released = c.release();
  EXPECT_EQ(released, a_fd);
  EXPECT_FALSE(c.valid());
  c.reset();
  EXPECT_TRUE(is_open(released));
  ::close(released);

  platform::UniqueFd empty;
  EXPECT_FALSE(empty.valid());
  EXPECT_EQ(empty.fd(), -1);
}

}  // namespace
