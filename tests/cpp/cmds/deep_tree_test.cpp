// A folder far deeper than the open-file limit is deep: deleting it,
// emptying it from the Trash and restoring it across volumes walk it
// without holding a descriptor for every level, so the usual limit of
// 1,024 open files is no bound on depth.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cmds/trash_fixture.h"
#include "support/driver_pipe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kLevels = 1201;
// The driver runs with the usual soft and hard limit on open files.
constexpr const char* kLimited = "prlimit --nofile=1024:1024";

// `levels` folders "d" one inside the other below `top`, each (and `top`) with a file;
// made relative to the last one, as its path grows past what one call takes.
void make_deep(const fs::path& top, int levels) {
  fs::create_directories(top);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i <= levels; ++i) {
    int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "x", 1), 1);
    ::close(file);
    if (i == levels) break;
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
}

// The depth of the chain of "d" folders below `top` and whether each level holds its file.
int depth_of(const fs::path& top, bool& whole) {
  whole = true;
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int depth = 0;
  while (fd >= 0) {
    struct stat st {};
    whole = whole && ::fstatat(fd, "f", &st, 0) == 0 && st.st_size == 1;
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    depth += fd >= 0;
  }
  return depth;
}

// Removes what a test made, however deep (the test process has no such limit).
void remove_deep(const fs::path& top) {
  std::string cmd = "rm -rf \"" + top.string() + "\"";
  (void)std::system(cmd.c_str());
}

class DeepTree : public trashtest::TrashFixture {};

TEST_F(DeepTree, DeleteAndEmptyTrashReachEveryLevel) {
  if (std::system((std::string(kLimited) + " true >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "prlimit is missing";
  make_deep(home() / "deep", kLevels);
  make_deep(trash() / "files/deep", kLevels);
  fs::create_directories(trash() / "info");
  std::ofstream(trash() / "info/deep.trashinfo") << "[Trash Info]\nPath=" << (home() / "deep").string() << "\n";
  testsupport::DriverSession session({.config_home = config(), .env = {}, .wrapper = kLimited, .driver = {}});
  EXPECT_EQ(session.call("delete_permanent", {{"path", (home() / "deep").string()}}).raw, R"({"success":true})");
  EXPECT_EQ(session.call("empty_trash").raw, R"({"success":true})");
  session.finish();
  EXPECT_FALSE(fs::exists(home() / "deep"));
  EXPECT_TRUE(fs::is_empty(trash() / "files"));
  EXPECT_TRUE(fs::is_empty(trash() / "info"));
  remove_deep(home() / "deep");
  remove_deep(trash() / "files/deep");
}

TEST_F(DeepTree, ARestoreAcrossVolumesCopiesEveryLevel) {
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "a private mount namespace (unshare -m) is not allowed here";
  const fs::path vol = home() / "vol";
  fs::create_directories(vol);
  make_deep(trash() / "files/deep", kLevels);
  fs::create_directories(trash() / "info");
  std::ofstream(trash() / "info/deep.trashinfo") << "[Trash Info]\nPath=" << (vol / "deep").string() << "\n";
  const fs::path pid_file = dir_.path() / "pid";
  const std::string wrapper = "unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs \"" + vol.string() +
                              "\" && echo $$ > \"" + pid_file.string() + "\" && exec " + kLimited + " \"$0\"'";
  testsupport::DriverSession session({.config_home = config(), .env = {}, .wrapper = wrapper, .driver = {}});
  auto answer = session.call("restore_trash", {{"trashPath", (trash() / "files/deep").string()}, {"originalPath", (vol / "deep").string()}});
  EXPECT_EQ(answer.raw, R"({"success":true,"data":{"restored_to":)" + json((vol / "deep").string()).dump() + "}}");
  std::string pid;
  std::ifstream(pid_file) >> pid;
  bool whole = false;
  EXPECT_EQ(depth_of(fs::path("/proc") / pid / "root" / (vol / "deep").relative_path(), whole), kLevels);
  EXPECT_TRUE(whole);
  session.finish();
  EXPECT_FALSE(fs::exists(trash() / "files/deep"));
  remove_deep(trash() / "files/deep");
}

}  // namespace
