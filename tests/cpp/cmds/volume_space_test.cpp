// Deleting on volumes where our own way of acting meets the volume's
// limits, as a user does it: the driver run as an unprivileged user on
// - an ext4 volume (and an NTFS one through ntfs-3g) filled until that user
//   has no free block, with the user's home on it: Delete Permanently and
//   Empty Trash free it as rm would, Move to Trash refuses saying the
//   volume is full;
// - a bindfs volume mounted by root that creates every new entry as root
//   (--create-as-mounter), in a folder the user owns: each delete succeeds
//   or refuses, and nothing of ours (".vt-*", a new ".Trash-<uid>") stays,
//   after the command and after the next start.
// Where root, setpriv, the tools or loop devices are missing, a case skips
// saying why; a mount that fails where they are present fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/driver_pipe.h"
#include "support/full_volume.h"
#include "support/fuse_volume.h"
#include "support/limited_user.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kFull = "is on a full volume";

// Our own names, and a trash of the user's, anywhere below `top`.
std::vector<std::string> ours_below(const fs::path& top) {
  std::vector<std::string> out;
  std::error_code ec;
  const std::string trash = ".Trash-" + std::to_string(testsupport::lone_uid());
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".vt-") || name == trash) out.push_back(it->path().string());
  }
  return out;
}

void own(const fs::path& path, unsigned uid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

// A file and a folder holding a file and a subfolder, in `at`, all the user's.
void make_items(const fs::path& at, unsigned uid) {
  fs::create_directories(at / "folder/sub");
  std::ofstream(at / "file") << "file";
  std::ofstream(at / "folder/one") << "1";
  std::ofstream(at / "folder/sub/two") << "2";
  for (const fs::path& p : {at, at / "file", at / "folder", at / "folder/one", at / "folder/sub", at / "folder/sub/two"})
    own(p, uid);
}

bool present(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

// The user's session: its folders where the test puts them, its runtime
// folder on /tmp (not the volume), the driver run as the user.
struct Session {
  testsupport::TempDir place;
  unsigned uid = static_cast<unsigned>(testsupport::lone_uid());
  fs::path home, config, data, run = place.path() / "run";

  // `home_at`: where the home folder goes (on the volume, or empty for /tmp).
  explicit Session(const fs::path& home_at = {}) {
    fs::permissions(place.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    home = home_at.empty() ? place.path() / "home" : home_at;
    fs::create_directories(home);
    own(home, uid);
    config = home / ".config";
    data = home / ".local/share";
    fs::create_directory(run);
    fs::permissions(run, fs::perms::owner_all);
    own(run, uid);
  }

  // The driver, as the user, answering `calls` in order: each reply.
  std::vector<json> call(const std::vector<std::pair<std::string, json>>& calls) const {
    std::vector<std::string> lines;
    int id = 0;
    for (const auto& [cmd, args] : calls) lines.push_back(json{{"id", ++id}, {"cmd", cmd}, {"args", args}}.dump());
    const std::string uid_text = std::to_string(uid);
    auto ran = testsupport::run_driver(
        lines, {.config_home = config,
                .env = {{"HOME", home.string()},
                        {"XDG_DATA_HOME", data.string()},
                        {"XDG_RUNTIME_DIR", run.string()},
                        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
                        {"ASAN_OPTIONS", "detect_leaks=0"}},
                .wrapper = "setpriv --reuid=" + uid_text + " --regid=" + uid_text + " --clear-groups",
                .driver = {}});
    std::vector<json> replies(calls.size());
    for (const auto& line : ran.lines) {
      json parsed = json::parse(line, nullptr, false);
      if (!parsed.is_object() || !parsed.contains("id")) continue;
      const int at = parsed["id"].get<int>() - 1;
      if (at >= 0 && at < static_cast<int>(replies.size()))
        replies[at] = parsed.contains("reply") ? parsed["reply"] : json{{"reject", parsed.value("reject", "")}};
    }
    return replies;
  }

  // The journals of acts left for the next start, wherever they were written.
  std::vector<std::string> journals() const {
    std::vector<std::string> out;
    for (const fs::path& dir : {config / "vantorel/acts", run / "vantorel/acts"}) {
      std::error_code ec;
      for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it)
        out.push_back(it->path().string());
    }
    return out;
  }
};

// On a full volume: Move to Trash of a file and a folder refuses saying the
// volume is full, both in place; Delete Permanently of both answers success
// with both gone; nothing of ours is left, after the commands and the next
// start.
void full_volume_case(const fs::path& root, const Session& user) {
  const fs::path at = user.home / "place";
  // Something in the Trash from before the volume filled up.
  std::ofstream(at / "trashed") << "trashed";
  own(at / "trashed", user.uid);
  const auto before = user.call({{"delete_path", {{"path", (at / "trashed").string()}}}});
  ASSERT_EQ(before[0], json::parse(testsupport::kSucceeded)) << before[0].dump();
  const fs::path trash_files = user.data / "Trash/files";
  ASSERT_TRUE(present(trash_files / "trashed"));
  ASSERT_EQ(testsupport::fill_volume(root / "filler", user.uid, user.uid), 0ULL) << "the volume still has free blocks";
  const auto moved = user.call({{"delete_path", {{"path", (at / "file").string()}}},
                                {"delete_path", {{"path", (at / "folder").string()}}}});
  for (const auto& reply : moved) {
    EXPECT_EQ(reply.value("success", true), false) << reply.dump();
    EXPECT_NE(reply.value("error", "").find(kFull), std::string::npos) << reply.dump();
  }
  EXPECT_EQ(testsupport::slurp(at / "file"), "file");
  EXPECT_EQ(testsupport::slurp(at / "folder/sub/two"), "2");
  EXPECT_EQ(ours_below(root), std::vector<std::string>{});

  const auto removed = user.call({{"delete_permanent", {{"path", (at / "file").string()}}},
                                  {"delete_permanent", {{"path", (at / "folder").string()}}}});
  for (const auto& reply : removed) EXPECT_EQ(reply, json::parse(testsupport::kSucceeded)) << reply.dump();
  EXPECT_FALSE(present(at / "file"));
  EXPECT_FALSE(present(at / "folder"));
  EXPECT_EQ(ours_below(root), std::vector<std::string>{});
  // Empty Trash frees the full volume too.
  const auto emptied = user.call({{"empty_trash", json::object()}});
  EXPECT_EQ(emptied[0], json::parse(testsupport::kSucceeded)) << emptied[0].dump();
  EXPECT_FALSE(present(trash_files / "trashed"));
  // The next start puts right whatever a journal says is left: nothing.
  const auto listed = user.call({{"list_trash", json::object()}});
  EXPECT_EQ(listed[0], json::parse(R"({"success":true,"data":[]})")) << listed[0].dump();
  EXPECT_EQ(ours_below(root), std::vector<std::string>{});
  EXPECT_EQ(user.journals(), std::vector<std::string>{});
}

TEST(VolumeSpace, AFullExt4VolumeIsFreedByDeletePermanentlyAndRefusesTheTrash) {
  const unsigned uid = static_cast<unsigned>(testsupport::lone_uid());
  auto vol = testsupport::Ext4Volume::make(uid, uid);
  if (!vol && vol.error().starts_with(testsupport::kMountFailed)) FAIL() << vol.error();
  if (!vol) GTEST_SKIP() << vol.error();
  Session user((*vol)->root() / "home");
  make_items(user.home / "place", uid);
  full_volume_case((*vol)->root(), user);
}

TEST(VolumeSpace, AFullNtfsVolumeIsFreedByDeletePermanentlyAndRefusesTheTrash) {
  if (std::string why = testsupport::why_not_root(); !why.empty()) GTEST_SKIP() << why;
  const unsigned uid = static_cast<unsigned>(testsupport::lone_uid());
  const std::string id = std::to_string(uid);
  auto vol = testsupport::FuseVolume::make(testsupport::FuseVolume::Kind::Ntfs, "uid=" + id + ",gid=" + id + ",allow_other");
  if (!vol) GTEST_SKIP() << vol.error();
  fs::permissions((*vol)->root().parent_path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  Session user((*vol)->root() / "home");
  make_items(user.home / "place", uid);
  full_volume_case((*vol)->root(), user);
}

// A volume that shows every new entry under another owner than the user
// (bindfs, mounted by root, creating as root): a delete for good succeeds,
// a move to the Trash succeeds or refuses, each with nothing of ours left
// beside the user's entries, after the command and after the next start.
TEST(VolumeSpace, OnAVolumeShowingNewEntriesAsAnotherOwnerEachDeleteLeavesNothingBehind) {
  if (std::string why = testsupport::why_not_root(); !why.empty()) GTEST_SKIP() << why;
  auto vol = testsupport::FuseVolume::make(testsupport::FuseVolume::Kind::Bind, "--create-as-mounter -o allow_other");
  if (!vol) GTEST_SKIP() << vol.error();
  fs::permissions((*vol)->root().parent_path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  Session user;
  own((*vol)->backing(), user.uid);
  const fs::path at = (*vol)->root() / "place";
  make_items((*vol)->backing() / "place", user.uid);
  std::ofstream((*vol)->backing() / "place/kept") << "kept";
  own((*vol)->backing() / "place/kept", user.uid);

  const auto removed = user.call({{"delete_permanent", {{"path", (at / "file").string()}}},
                                  {"delete_permanent", {{"path", (at / "folder").string()}}},
                                  {"delete_path", {{"path", (at / "kept").string()}}}});
  EXPECT_EQ(removed[0], json::parse(testsupport::kSucceeded)) << removed[0].dump();
  EXPECT_EQ(removed[1], json::parse(testsupport::kSucceeded)) << removed[1].dump();
  EXPECT_FALSE(present(at / "file"));
  EXPECT_FALSE(present(at / "folder"));
  const bool trashed = removed[2].value("success", false);
  EXPECT_EQ(present(at / "kept"), !trashed) << removed[2].dump();
  if (!trashed) {
    EXPECT_EQ(ours_below((*vol)->backing()), std::vector<std::string>{});
  }
  for (const auto& name : ours_below((*vol)->backing()))
    EXPECT_TRUE(trashed && name.find(".Trash-") != std::string::npos) << name;
  user.call({{"list_trash", json::object()}});
  for (const auto& name : ours_below((*vol)->backing()))
    EXPECT_TRUE(trashed && name.find(".Trash-") != std::string::npos) << name;
  EXPECT_EQ(user.journals(), std::vector<std::string>{});
}

}  // namespace
