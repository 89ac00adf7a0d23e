// The FUSE volumes the act tests run on are what those tests take them for:
// a volume of its own, where a rename with flags is refused, and (bindfs
// --force-user) where new entries show another owner than their maker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fuse_volume.h"
#include "support/self_run.h"
#include "support/temp_dir.h"

namespace {
using testsupport::FuseVolume;

TEST(FuseVolume, EachVolumeRefusesRenameFlagsAndIsAVolumeOfItsOwn) {
  for (const FuseVolume::Kind kind : {FuseVolume::Kind::Ntfs, FuseVolume::Kind::Bind}) {
    SCOPED_TRACE(testsupport::kind_name(kind));
    auto vol = FuseVolume::make(kind);
    if (!vol) continue;  // this kind alone, skipped or failed by make()
    const auto& root = (*vol)->root();
    struct stat top{}, up{};
    ASSERT_EQ(::stat(root.c_str(), &top), 0);
    ASSERT_EQ(::stat(root.parent_path().c_str(), &up), 0);
    EXPECT_NE(top.st_dev, up.st_dev);
    std::ofstream(root / "a") << "x";
    EXPECT_EQ(::renameat2(AT_FDCWD, (root / "a").c_str(), AT_FDCWD, (root / "b").c_str(), RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EINVAL);
  }
}

TEST(FuseVolume, ABindfsForcedUserShowsNewEntriesUnderThatOwner) {
  auto vol = FuseVolume::make(FuseVolume::Kind::Bind, "--force-user=nobody");
  if (!vol) GTEST_SKIP() << vol.error();
  if (::geteuid() == 65534) GTEST_SKIP() << "this test runs as nobody itself";
  ASSERT_EQ(::mkdir(((*vol)->root() / "d").c_str(), 0700), 0);
  struct stat st{};
  ASSERT_EQ(::stat(((*vol)->root() / "d").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  ASSERT_EQ(::stat(((*vol)->backing() / "d").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// A folder of links to every program on PATH but `hidden`, each of
// `replaced` (name, script) a script of its own instead.
std::filesystem::path path_without(const std::filesystem::path& at, const std::set<std::string>& hidden,
                                   const std::vector<std::pair<std::string, std::string>>& replaced = {}) {
  namespace fs = std::filesystem;
  fs::create_directories(at);
  for (const auto& [name, script] : replaced) {
    std::ofstream(at / name) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(at / name, fs::perms::owner_all);
  }
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (hidden.contains(name) || fs::exists(fs::symlink_status(at / name))) continue;
      fs::create_symlink(e.path(), at / name, ec);
    }
  }
  return at;
}

// The volume test above, run again as a child with a PATH of its own; its
// results for that one test as GoogleTest wrote them, and its exit status.
std::pair<nlohmann::json, int> run_each_volume_with_path(const testsupport::TempDir& dir, const std::filesystem::path& bin) {
  const auto results = dir.path() / "results.json";
  const int status = std::system(("env PATH='" + bin.string() + "' " +
                                  testsupport::self_run("FuseVolume.EachVolumeRefusesRenameFlagsAndIsAVolumeOfItsOwn") +
                                  " --gtest_output=json:'" + results.string() + "' >'" + (dir.path() / "out.log").string() +
                                  "' 2>&1").c_str());
  const auto parsed = nlohmann::json::parse(testsupport::slurp(results), nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("testsuites") || parsed.at("testsuites").empty()) return {nlohmann::json(), status};
  return {parsed.at("testsuites").at(0).at("testsuite").at(0), status};
}

// A missing tool skips its volume's case alone, the other kinds still run,
// and the results say which case skipped and why; where the tools are there,
// a mount that fails fails the test.
TEST(FuseVolume, AMissingToolSkipsItsKindAloneAndAFailedMountFails) {
  {
    auto probe = FuseVolume::make(FuseVolume::Kind::Bind);
    if (!probe) GTEST_SKIP() << "no bindfs volume to run the cases on: " << probe.error();
  }
  struct Case {
    const char* what;
    std::set<std::string> hidden;
    std::vector<std::pair<std::string, std::string>> replaced;
    const char* result;       // GoogleTest's result for the test
    bool passes;              // whether the child run passes
    const char* reason;       // in its skip_reason, or in its failures when it fails
  };
  const Case cases[] = {
      {"mkntfs missing", {"mkntfs"}, {}, "COMPLETED", true, "ntfs-3g: mkntfs or ntfs-3g is not installed"},
      {"every tool missing", {"mkntfs", "bindfs"}, {}, "SKIPPED", true, "bindfs: bindfs is not installed"},
      {"a bindfs that cannot mount", {"mkntfs"}, {{"bindfs", "echo 'fuse: device not found' >&2; exit 1"}}, "COMPLETED", false,
       "bindfs could not mount here: fuse: device not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const auto [test, status] = run_each_volume_with_path(dir, path_without(dir.path() / "bin", c.hidden, c.replaced));
    ASSERT_TRUE(test.is_object()) << testsupport::slurp(dir.path() / "out.log");
    EXPECT_EQ(test.value("result", ""), c.result);
    EXPECT_EQ(status == 0, c.passes) << testsupport::slurp(dir.path() / "out.log");
    if (c.passes) {
      EXPECT_FALSE(test.contains("failures")) << test.dump();
      EXPECT_NE(test.value("skip_reason", "").find(c.reason), std::string::npos) << test.dump();
    } else {
      ASSERT_TRUE(test.contains("failures")) << test.dump();
      EXPECT_NE(test["failures"].dump().find(c.reason), std::string::npos) << test.dump();
    }
  }
}

}  // namespace
