// Reading a whole file: every byte whatever the size (around the first
// buffer's size and far past it), files that report no size (/proc), and
// the errors of a missing file and a folder.
#include <gtest/gtest.h>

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

}  // namespace
