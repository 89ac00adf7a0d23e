// A downloaded program handed over to run: written into a fresh folder only
// its owner may enter, the folder gone again when the write fails, and
// started in a session of its own through the one spawner, its exit status
// collected by the one reaper.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/private_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(PrivateFiles, WritesIntoAnOwnerOnlyFolderAndLeavesNothingOnFailure) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.path().string());
  const std::string bytes("#!/bin/sh\nexit 0\n\0tail", 22);
  auto file = platform::write_private_file("vt-hand-", "setup.bin", bytes);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->parent_path().parent_path(), tmp.path());
  EXPECT_TRUE(file->parent_path().filename().string().starts_with("vt-hand-"));
  EXPECT_EQ(platform::read_file(*file).value_or(""), bytes);
  EXPECT_EQ(mode_of(*file), 0700u);
  EXPECT_EQ(mode_of(file->parent_path()), 0700u);
  fs::remove_all(file->parent_path());

  // A name the folder cannot hold: the open fails and the new folder goes.
  auto refused = platform::write_private_file("vt-hand-", "no/such/place", bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "open: No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Reads a file the child writes last; empty when it never comes.
std::string wait_for_text(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    std::this_thread::yield();
  }
  return {};
}

TEST(PrivateFiles, StartsInASessionOfItsOwnAndIsReaped) {
  TempDir tmp;
  const fs::path out = tmp.path() / "out";
  // Field 6 of /proc/PID/stat is the session; the name (sh) holds no blank.
  auto script = tmp.write("child.sh", "#!/bin/sh\nread -r pid name state ppid group session rest < /proc/$$/stat\n"
                                      "echo \"$pid $session\" > '" + out.string() + ".part'\nmv '" + out.string() +
                                          ".part' '" + out.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  ASSERT_TRUE(platform::start_in_new_session(script));
  std::istringstream fields(wait_for_text(out));
  long pid = 0;
  long session = 0;
  ASSERT_TRUE(fields >> pid >> session);
  EXPECT_EQ(session, pid);  // it leads a session of its own
  // Its exit status is collected: no zombie stays behind.
  const fs::path proc = "/proc/" + std::to_string(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(fs::exists(proc));

  EXPECT_FALSE(platform::start_in_new_session(tmp.path() / "missing"));
}

}  // namespace
