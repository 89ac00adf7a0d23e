// Reading a whole file: every byte whatever the size (around the first
// buffer's size and far past it), files that report no size (/proc), and
// the errors of a missing file and a folder, and what is not a regular file
// or is larger than the cap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

TEST(ReadFile, EveryByteOfAnySize) {
  testsupport::TempDir dir;
  for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 1000003u}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    auto got = platform::read_file(dir.write("f" + std::to_string(size), bytes));
    ASSERT_TRUE(got.has_value()) << size;
    EXPECT_EQ(*got, bytes) << size;
  }
}

TEST(ReadFile, ProcFilesAndFailures) {
  auto status = platform::read_file("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
  EXPECT_NE(status->find("\nVmPeak:"), std::string::npos);

  testsupport::TempDir dir;
  auto missing = platform::read_file(dir.path() / "none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("os error 2"), std::string::npos) << missing.error();
  auto folder = platform::read_file(dir.path());
  ASSERT_FALSE(folder.has_value());
  EXPECT_NE(folder.error().find("os error 21"), std::string::npos) << folder.error();
}

// A FIFO without a writer, a device and a link to one are refused at once
// (the FIFO would otherwise hold the reader for good, /dev/zero fill memory);
// a link to a regular file is read through, and sysfs texts still read.
TEST(ReadFile, RefusesWhatIsNotARegularFile) {
  testsupport::TempDir dir;
  auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto plain = dir.write("plain", "abc");
  std::filesystem::create_symlink("/dev/zero", dir.path() / "to-zero");
  std::filesystem::create_symlink(plain, dir.path() / "to-plain");
  std::filesystem::create_symlink(fifo, dir.path() / "to-fifo");
  for (const auto& path : {fifo, std::filesystem::path("/dev/zero"), std::filesystem::path("/dev/null"),
                           dir.path() / "to-zero", dir.path() / "to-fifo"}) {
    auto got = platform::read_file(path);
    ASSERT_FALSE(got.has_value()) << path;
    EXPECT_EQ(got.error(), platform::kNotRegularFile) << path;
    EXPECT_FALSE(platform::read_file_head(path, 16).has_value()) << path;
  }
  EXPECT_EQ(platform::read_file(dir.path() / "to-plain").value_or("?"), "abc");
  if (std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
    EXPECT_FALSE(platform::read_file("/sys/kernel/mm/transparent_hugepage/enabled").value_or("").empty());
  }
}

// The cap holds for files that state their size and for /proc files that do
// not; the head reader gives the first bytes instead of a refusal.
TEST(ReadFile, StopsAtTheCap) {
  testsupport::TempDir dir;
  auto file = dir.write("ten", "0123456789");
  struct Case {
    std::filesystem::path path;
    std::size_t cap;
    bool whole;
  } cases[] = {
      {file, 10, true},
      {file, 9, false},
      {file, 0, false},
      {"/proc/self/status", 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + std::to_string(c.cap));
    auto got = platform::read_file(c.path, c.cap);
    EXPECT_EQ(got.has_value(), c.whole);
    if (!got) {
      EXPECT_EQ(got.error(), "file larger than the limit of " + std::to_string(c.cap) + " bytes");
    }
    auto head = platform::read_file_head(c.path, c.cap);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->size(), c.cap);
  }
  EXPECT_EQ(platform::read_file_head(file, 4).value_or(""), "0123");
  EXPECT_EQ(platform::kMaxWholeFileBytes, std::size_t{64} << 20);
}


// The one write loop every writer of the Linux layer goes through: a pipe
// takes a large text in several short writes and every byte arrives; a full
// device and a descriptor opened for reading give their errno.
TEST(WriteAll, WholeTextOrTheErrno) {
  std::string text(1 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 253);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(platform::write_all(ends[1], text), 0);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received, text);

  struct Case {
    const char* path;
    int flags;
    int error;
  };
  for (const Case& c : {Case{"/dev/full", O_WRONLY, ENOSPC}, Case{"/dev/null", O_RDONLY, EBADF}}) {
    SCOPED_TRACE(c.path);
    int fd = ::open(c.path, c.flags | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::write_all(fd, "some bytes"), c.error);
    EXPECT_EQ(platform::write_all(fd, ""), 0);  // nothing to write is never an error
    ::close(fd);
  }
}

// The one flock: a new lock file gets the mode asked for; while one holder
// keeps the lock a try without waiting and a bounded wait both give
// EWOULDBLOCK; after it lets go, or once it is gone, the lock is free again.
TEST(FileLock, OneHolderAtATime) {
  testsupport::TempDir tmp;
  const auto path = tmp.path() / "held.lock";
  auto first = platform::FileLock::take(path, std::chrono::milliseconds(0), 0600);
  ASSERT_TRUE(first);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (auto wait : {std::chrono::milliseconds(0), std::chrono::milliseconds(50)}) {
    SCOPED_TRACE(wait.count());
    auto second = platform::FileLock::take(path, wait, 0600);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), EWOULDBLOCK);
  }
  std::thread release([held = std::move(*first)]() mutable { auto gone = std::move(held); });
  auto waited = platform::FileLock::take(path, platform::FileLock::kWaitForever, 0600);
  release.join();
  EXPECT_TRUE(waited);
  auto missing = platform::FileLock::take(tmp.path() / "no-such-folder" / "x.lock", std::chrono::milliseconds(0), 0600);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
