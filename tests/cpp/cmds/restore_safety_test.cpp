// What a restore from the Trash must never do, tried the way a careless or
// hostile process of the same user would: swap the destination's folder for
// a link to a protected folder, swap the item for a link while it is copied
// to another volume, restore an item that holds a mount point, and overwrite
// what cannot be removed. Nothing protected changes, no item is lost, no
// reply says the item went somewhere it did not, and nothing is left hidden.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "cmds/race_support.h"
#include "cmds/trash_fixture.h"
#include "platform/env.h"
#include "support/driver_pipe.h"
#include "support/limited_user.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using racetest::Swapper;
using trashtest::TrashFixture;

constexpr std::string_view kHidden = ".vantorel-restore-";

std::string fail(const std::string& error) { return R"({"success":false,"error":)" + json(error).dump() + "}"; }

int race_tries() {
  // VT_RESTORE_RACE_TRIES raises the count for a longer run by hand.
  const char* env = std::getenv("VT_RESTORE_RACE_TRIES");
  return env ? std::atoi(env) : 2000;
}

using racetest::RaceDriver;

bool mounts_allowed() { return std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0; }

// A wrapper (driver_pipe.h) that runs `setup` (shell commands, each ended by
// "&&" or ";") in a private mount namespace when `private_mounts`, writes the
// shell's pid to `pid_file` (its /proc/PID/root shows that namespace), and
// then runs the driver, as the limited user when `limited`.
std::string wrapper(const RaceDriver& driver, const std::string& setup, const fs::path& pid_file, bool private_mounts,
                    bool limited = false) {
  const std::string run = "\"" + driver.program.string() + "\"";
  std::string inner = setup + " echo $$ > \"" + pid_file.string() + "\" && ";
  inner += limited ? testsupport::as_limited_user(64) + run : "exec " + run;
  return std::string(private_mounts ? "unshare -m --propagation private " : "") + "sh -c '" + inner + "'";
}

// The root of the driver's mount namespace, as this process can read it.
fs::path namespace_root(const fs::path& pid_file) {
  std::string pid;
  std::ifstream(pid_file) >> pid;
  return fs::path("/proc") / pid / "root";
}

fs::path inside(const fs::path& root, const fs::path& path) { return root / path.relative_path(); }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool is_file_with(const fs::path& p, const std::string& content) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular && read_file(p) == content;
}

// The names in `dir` that a restore uses for what it has set aside.
std::vector<std::string> hidden_leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().starts_with(kHidden)) out.push_back(e.path().string());
  return out;
}

class RestoreSafety : public TrashFixture {};

TEST_F(RestoreSafety, AFolderSwappedForALinkNeverLetsARestoreIntoAProtectedFolder) {
  const int tries = race_tries();
  const char* strategies[] = {"overwrite", "rename", "newdir"};
  for (const auto& driver : racetest::slow_race_drivers()) {
    SCOPED_TRACE(driver.label);
    const fs::path fx = home() / ("fx-" + driver.label);
    fs::create_directories(fx / "a");
    fs::create_directories(fx / "precious");
    for (int k = 0; k < tries; ++k) {
      std::ofstream(fx / "precious" / ("v" + std::to_string(k))) << "p";
      std::ofstream(fx / "a" / ("v" + std::to_string(k))) << "a";
    }
    fs::create_directory_symlink(fx / "precious", fx / "b");
    protect({(fx / "precious").string()});

    const std::string content = "t-" + driver.label;
    std::vector<std::pair<std::string, json>> calls;
    for (int k = 0; k < tries; ++k) {
      const std::string leaf = "v" + std::to_string(k);
      const char* strategy = strategies[k % 3];
      // "newdir": the record's folder is missing and is made by the restore.
      const fs::path original = std::string(strategy) == "newdir" ? fx / "a" / ("d" + std::to_string(k)) / leaf : fx / "a" / leaf;
      const std::string record = original.string();
      auto item = add_item(driver.label + "-" + leaf, content, &record);
      calls.push_back({"restore_trash", {{"trashPath", item.string()}, {"originalPath", original.string()}, {"strategy", strategy}}});
    }
    Swapper swapper(fx / "a", fx / "b");
    auto replies = send_all(calls, wrapper(driver, "", dir_.path() / "pid", false));
    swapper.stop();
    EXPECT_GT(swapper.swaps(), 0u);

    // The protected folder holds exactly what it held.
    std::set<std::string> expected, found;
    for (int k = 0; k < tries; ++k) expected.insert("v" + std::to_string(k));
    int changed = 0;
    for (const auto& entry : fs::directory_iterator(fx / "precious")) {
      found.insert(entry.path().filename().string());
      changed += !is_file_with(entry.path(), "p");
    }
    EXPECT_EQ(found, expected) << "entries were added to or removed from the protected folder";
    EXPECT_EQ(changed, 0) << "protected files were replaced";

    // Every item is somewhere real: back in fx/a (wherever that folder is now),
    // at home, or still in the Trash; and every success names where it is.
    const fs::path real_a = fs::is_symlink(fx / "a") ? fx / "b" : fx / "a";
    int items = 0;
    for (auto it = fs::recursive_directory_iterator(real_a); it != fs::recursive_directory_iterator(); ++it)
      items += is_file_with(it->path(), content);
    for (const fs::path& dir : {home(), trash() / "files"})
      for (const auto& entry : fs::directory_iterator(dir)) items += is_file_with(entry.path(), content);
    EXPECT_EQ(items, tries) << "restored items went missing";
    int ok = 0, untrue = 0;
    for (const auto& line : replies) {
      auto reply = json::parse(line)["reply"];
      if (!reply["success"].get<bool>()) continue;
      ++ok;
      fs::path to = reply["data"]["restored_to"].get<std::string>();
      auto rel = to.lexically_relative(fx / "a");
      fs::path now = !rel.empty() && *rel.begin() != ".." ? real_a / rel : to;
      untrue += !is_file_with(now, content);
    }
    EXPECT_GT(ok, 0) << "no restore went through at all";
    EXPECT_EQ(untrue, 0) << "replies named a place the item is not";
  }
}

TEST_F(RestoreSafety, ProtectionIsJudgedOnWhatIsHeldAndPathsAreBytes) {
  const fs::path fx = home() / "fx";
  fs::create_directories(fx / "precious");
  std::ofstream(fx / "precious/doc.txt") << "p";
  fs::create_directory_symlink(fx / "precious", fx / "link");
  fs::create_directories(fx / "data");
  protect({(fx / "precious").string()});
  // A Windows variable names no folder here: it protects nothing.
  testsupport::ScopedEnv program_data("ProgramData", (fx / "data").string());

  const std::string not_allowed = "Restore location is not allowed: ";
  const std::string protected_text = " is inside a protected folder (" + (fx / "precious").string() +
                                     "). Remove the protection in Settings first.";
  struct Case {
    std::string item;
    fs::path original;
    std::string strategy;
    std::string reply;  // the error, or empty for a restore to `original`
  };
  const Case cases[] = {
      {"doc.txt", fx / "link/doc.txt", "overwrite", not_allowed + (fx / "link/doc.txt").string()},
      {"doc.txt", fx / "link/doc.txt", "rename", not_allowed + (fx / "link/doc.txt").string()},
      {"doc.txt", fx / "link/new/doc.txt", "newdir", not_allowed + (fx / "link/new/doc.txt").string()},
      {"precious", fx / "precious", "overwrite",
       "Cannot replace " + (fx / "precious").string() + ": " + (fx / "precious").string() + protected_text},
      {"x.txt", fx / "data/x.txt", "", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.original.string() + " " + c.strategy);
    const std::string record = c.original.string();
    fs::remove_all(trash());
    auto item = add_item(c.item, "t" + std::to_string(n++), &record);
    auto reply = send("restore_trash", {{"trashPath", item.string()}, {"originalPath", record}, {"strategy", c.strategy}});
    if (c.reply.empty()) {
      EXPECT_EQ(reply, R"({"reply":{"success":true,"data":{"restored_to":)" + json(record).dump() + "}}}");
      EXPECT_TRUE(is_file_with(c.original, "t" + std::to_string(n - 1)));
    } else {
      EXPECT_EQ(reply, R"({"reply":)" + fail(c.reply) + "}");
      EXPECT_TRUE(fs::exists(item));
    }
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fx / "precious")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"doc.txt"});
    EXPECT_EQ(read_file(fx / "precious/doc.txt"), "p");
  }
}

TEST_F(RestoreSafety, ACrossVolumeRestoreNeverLosesTheItemToALinkSwap) {
  if (!mounts_allowed()) GTEST_SKIP() << "a private mount namespace (unshare -m) is not allowed here";
  const int tries = race_tries();
  const fs::path decoy = home() / "decoy.txt";
  std::ofstream(decoy) << "decoy";
  for (const auto& driver : racetest::slow_race_drivers()) {
    SCOPED_TRACE(driver.label);
    const fs::path vol = home() / ("vol-" + driver.label);
    fs::create_directories(vol);
    const fs::path pid_file = dir_.path() / ("pid-" + driver.label);
    testsupport::DriverSession session(
        {}, wrapper(driver, "mount -t tmpfs tmpfs \"" + vol.string() + "\" &&", pid_file, true));
    ASSERT_EQ(session.call("list_trash").reply["success"], true);
    const fs::path root = namespace_root(pid_file);
    ASSERT_TRUE(fs::exists(root / "proc")) << "the driver's namespace cannot be read";

    int lost = 0, untrue = 0, restored = 0;
    for (int k = 0; k < tries; ++k) {
      const std::string name = "i" + std::to_string(k), link = "l" + std::to_string(k);
      const std::string content = name + std::string(4096, 'x');
      const fs::path original = vol / name;
      const std::string record = original.string();
      auto item = add_item(name, content, &record);
      fs::create_symlink(decoy, trash() / "files" / link);
      Swapper swapper(item, trash() / "files" / link);
      auto answer = session.call("restore_trash", {{"trashPath", item.string()}, {"originalPath", original.string()}});
      swapper.stop();
      const fs::path landed = inside(root, original);
      int copies = 0;
      for (const fs::path& p : {landed, item, trash() / "files" / link}) copies += is_file_with(p, content);
      lost += copies == 0;
      if (answer.reply["success"] == true) {
        ++restored;
        std::error_code ec;
        untrue += answer.reply["data"]["restored_to"] != original.string() ||
                  fs::symlink_status(landed, ec).type() == fs::file_type::not_found;
      }
      fs::remove(item);
      fs::remove(trash() / "files" / link);
      fs::remove(trash() / "info" / (name + ".trashinfo"));
      fs::remove(landed);
    }
    EXPECT_EQ(lost, 0) << "items were lost";
    EXPECT_EQ(untrue, 0) << "replies named a place that holds nothing";
    EXPECT_GT(restored, 0);
    EXPECT_EQ(read_file(decoy), "decoy");
  }
}

TEST_F(RestoreSafety, AnItemHoldingAMountIsRefusedBeforeAnythingIsCopied) {
  if (!mounts_allowed()) GTEST_SKIP() << "a private mount namespace (unshare -m) is not allowed here";
  const fs::path vol = home() / "vol", outside = home() / "outside";
  fs::create_directories(vol);
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  fs::create_directories(trash() / "files/box/mnt");
  fs::create_directories(trash() / "info");
  std::ofstream(trash() / "files/box/own.txt") << "own";
  std::ofstream(trash() / "info/box.trashinfo") << "[Trash Info]\nPath=" << (vol / "box").string() << "\n";
  // A folder without a mount goes across whole: files, an empty folder, a link, modes.
  const fs::path tree = trash() / "files/tree";
  fs::create_directories(tree / "sub/empty");
  std::ofstream(tree / "top.txt") << "top";
  std::ofstream(tree / "sub/inner.bin") << std::string(70000, 'z');
  fs::create_symlink("../top.txt", tree / "sub/link");
  fs::permissions(tree / "sub", fs::perms(0750));
  std::ofstream(trash() / "info/tree.trashinfo") << "[Trash Info]\nPath=" << (vol / "tree").string() << "\n";

  const fs::path pid_file = dir_.path() / "pid";
  testsupport::DriverSession session(
      {}, wrapper({"sanitizer", VANTOREL_DRIVER},
                  "mount -t tmpfs tmpfs \"" + vol.string() + "\" && mount --bind \"" + outside.string() + "\" \"" +
                      (trash() / "files/box/mnt").string() + "\" &&",
                  pid_file, true));
  auto boxed = session.call("restore_trash", {{"trashPath", (trash() / "files/box").string()}, {"originalPath", (vol / "box").string()}});
  const fs::path root = namespace_root(pid_file);
  EXPECT_EQ(boxed.raw, fail("Failed to restore: " + (trash() / "files/box/mnt").string() + " is a mount point"));
  EXPECT_FALSE(fs::exists(inside(root, vol / "box"))) << "the item was copied before the refusal";
  EXPECT_TRUE(hidden_leftovers(inside(root, vol)).empty());
  EXPECT_EQ(read_file(inside(root, trash() / "files/box/own.txt")), "own");
  EXPECT_EQ(read_file(inside(root, trash() / "files/box/mnt/keep.txt")), "keep");

  auto moved = session.call("restore_trash", {{"trashPath", tree.string()}, {"originalPath", (vol / "tree").string()}});
  EXPECT_EQ(moved.raw, R"({"success":true,"data":{"restored_to":)" + json((vol / "tree").string()).dump() + "}}");
  const fs::path there = inside(root, vol / "tree");
  EXPECT_EQ(read_file(there / "top.txt"), "top");
  EXPECT_EQ(read_file(there / "sub/inner.bin"), std::string(70000, 'z'));
  EXPECT_EQ(fs::read_symlink(there / "sub/link"), "../top.txt");
  EXPECT_TRUE(fs::is_directory(there / "sub/empty"));
  EXPECT_EQ(fs::status(there / "sub").permissions(), fs::perms(0750));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_FALSE(fs::exists(trash() / "info/tree.trashinfo"));
  EXPECT_TRUE(hidden_leftovers(inside(root, vol)).empty());
  EXPECT_TRUE(hidden_leftovers(trash() / "files").empty());
}

TEST_F(RestoreSafety, WhatCannotBeReplacedOrLeaveTheTrashIsSaidAndUndone) {
  if (!testsupport::can_switch_user()) GTEST_SKIP() << "needs root, setpriv and prlimit to run as a user of its own";
  const bool cross_ok = mounts_allowed();
  const int uid = testsupport::lone_uid();
  fs::permissions(dir_.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  const std::string denied = platform::os_error_text(EACCES);

  struct Case {
    std::string label;
    bool cross_volume;
    bool locked_old;  // the old destination holds a folder the user may not empty
    bool stuck_item;  // the item may not leave the Trash
  };
  const Case cases[] = {
      {"same volume, old folder cannot be removed", false, true, false},
      {"other volume, old folder cannot be removed", true, true, false},
      {"same volume, item cannot leave the Trash", false, false, true},
      {"other volume, item cannot leave the Trash", true, false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.cross_volume && !cross_ok) continue;
    const fs::path base = home() / ("case" + std::to_string(n++));
    const fs::path dest_dir = base / "dest";
    fs::create_directories(dest_dir);
    // The old entry, the user's own: a folder with a file, and for
    // locked_old a folder of root's inside with a file the user cannot remove.
    const fs::path old = dest_dir / "doc";
    const std::string name = "doc" + std::to_string(n);
    fs::remove_all(trash());
    fs::create_directories(trash() / "files");
    fs::create_directories(trash() / "info");
    const fs::path item = trash() / "files" / name;
    fs::create_directories(item);
    std::ofstream(item / "new.txt") << "new";
    std::ofstream(trash() / "info" / (name + ".trashinfo")) << "[Trash Info]\nPath=" << old.string() << "\n";

    std::string setup;
    if (c.cross_volume) setup = "mount -t tmpfs tmpfs \"" + dest_dir.string() + "\" && ";
    setup += "mkdir \"" + old.string() + "\" && echo old > \"" + old.string() + "/keep.txt\" && ";
    if (c.locked_old)
      setup += "mkdir \"" + old.string() + "/locked\" && echo root > \"" + old.string() + "/locked/f.txt\" && ";
    setup += "chown -R " + std::to_string(uid) + " \"" + dest_dir.string() + "\" \"" + home().string() + "\" && ";
    if (c.locked_old) setup += "chown -R 0 \"" + old.string() + "/locked\" && ";
    if (c.stuck_item) setup += "chmod 0500 \"" + (trash() / "files").string() + "\" && ";
    const fs::path pid_file = dir_.path() / ("pid" + std::to_string(n));
    testsupport::DriverSession session(
        {.config_home = config(), .env = {}, .wrapper = wrapper({"sanitizer", VANTOREL_DRIVER}, setup, pid_file, c.cross_volume, true), .driver = {}});
    auto answer = session.call("restore_trash", {{"trashPath", item.string()}, {"originalPath", old.string()}, {"strategy", "overwrite"}});
    const fs::path root = c.cross_volume ? namespace_root(pid_file) : fs::path("/");
    const fs::path seen_old = inside(root, old);
    if (c.locked_old)
      EXPECT_EQ(answer.raw, fail("Cannot replace " + old.string() + ": " + denied));
    else
      EXPECT_EQ(answer.raw, fail("Failed to restore: " + denied));
    // The old entry is back under its own name, whole; the item is still in
    // the Trash with its record; nothing is left hidden on either side.
    EXPECT_EQ(read_file(seen_old / "keep.txt"), "old\n");
    if (c.locked_old) {
      EXPECT_EQ(read_file(seen_old / "locked/f.txt"), "root\n");
    }
    EXPECT_FALSE(fs::exists(seen_old / "new.txt"));
    EXPECT_EQ(read_file(item / "new.txt"), "new");
    EXPECT_TRUE(fs::exists(trash() / "info" / (name + ".trashinfo")));
    EXPECT_EQ(hidden_leftovers(inside(root, dest_dir)), std::vector<std::string>{});
    EXPECT_EQ(hidden_leftovers(trash() / "files"), std::vector<std::string>{});
    session.finish();
    fs::permissions(trash() / "files", fs::perms::owner_all);
  }
}

TEST_F(RestoreSafety, AParentThatIsNoFolderIsNamedForWhatItIs) {
  const fs::path fx = home() / "fx";
  fs::create_directories(fx);
  std::ofstream(fx / "gone-parent") << "now a file";
  fs::create_directory_symlink(fx / "nowhere", fx / "dangling");
  struct Case {
    fs::path original;
    fs::path parent;  // as the text names it
    int error;
  };
  const Case cases[] = {
      {fx / "gone-parent/x.txt", fx / "gone-parent", ENOTDIR},
      {fx / "gone-parent/sub/x.txt", fx / "gone-parent/sub", ENOTDIR},
      {fx / "dangling/x.txt", fx / "dangling", ELOOP},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.original.string());
    const std::string name = "x" + std::to_string(n++) + ".txt";
    const std::string record = c.original.string();
    auto item = add_item(name, "x", &record);
    EXPECT_EQ(send("restore_trash", {{"trashPath", item.string()}, {"originalPath", c.original.string()}}),
              R"({"reply":)" + fail("Cannot create " + c.parent.string() + ": " + platform::os_error_text(c.error)) + "}");
    EXPECT_EQ(read_file(item), "x");
  }
  EXPECT_EQ(read_file(fx / "gone-parent"), "now a file");
  EXPECT_FALSE(fs::exists(fx / "nowhere"));
}

}  // namespace
