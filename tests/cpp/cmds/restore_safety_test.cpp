// What a restore from the Trash must never do, tried the way a careless or
// hostile process of the same user would: swap the destination's folder for
// a link to a protected folder, swap the item for a link while it is copied
// to another volume, restore an item that holds a mount point, and overwrite
// what cannot be removed. Nothing protected changes, no item is lost, no
// reply says the item went somewhere it did not, and nothing is left hidden.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "cmds/race_support.h"
#include "cmds/trash_fixture.h"
#include "ipc/reply.h"
#include "platform/env.h"
#include "support/driver_pipe.h"
#include "support/limited_user.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using racetest::Swapper;
using trashtest::TrashFixture;

constexpr std::string_view kHidden = ".vantorel-restore-";
// The restore's own folder beside the destination: a private folder's name.
constexpr std::string_view kOwnFolder = ".vt-";

// A name a restore gives what it sets aside or makes for itself.
bool ours(const std::string& name) { return name.starts_with(kHidden) || name.starts_with(kOwnFolder); }

// A failed reply as the command gives it, not wrapped as the fixture reads it.
std::string bare_fail(const std::string& error) { return R"({"success":false,"error":)" + json(error).dump() + "}"; }

int race_tries() {
  // VT_RESTORE_RACE_TRIES raises the count for a longer run by hand.
  const char* env = std::getenv("VT_RESTORE_RACE_TRIES");
  return env ? std::atoi(env) : 2000;
}

// The tries of the races against Empty Trash, a creator of the name and a
// second restore: each try starts fresh, so they are fewer.
int round_tries() {
  const char* env = std::getenv("VT_RESTORE_ROUND_TRIES");
  return env ? std::atoi(env) : 500;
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
    if (ours(e.path().filename().string())) out.push_back(e.path().string());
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
      EXPECT_EQ(reply, R"({"reply":)" + bare_fail(c.reply) + "}");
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
    std::uint64_t swaps = 0;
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
      swaps += swapper.swaps();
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
    EXPECT_GT(swaps, 0u) << "the item was never swapped while a restore ran";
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
  EXPECT_EQ(boxed.raw, bare_fail("Failed to restore: " + (trash() / "files/box/mnt").string() + " is a mount point"));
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
      EXPECT_EQ(answer.raw, bare_fail("Cannot replace " + old.string() + ": " + denied));
    else
      EXPECT_EQ(answer.raw, bare_fail("Failed to restore: " + denied));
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
              R"({"reply":)" + bare_fail("Cannot create " + c.parent.string() + ": " + platform::os_error_text(c.error)) + "}");
    EXPECT_EQ(read_file(item), "x");
  }
  EXPECT_EQ(read_file(fx / "gone-parent"), "now a file");
  EXPECT_FALSE(fs::exists(fx / "nowhere"));
}

// A private mount namespace that outlives the drivers run in it: a tmpfs on
// `vol`, held by a sleeping shell; drivers enter it with nsenter.
class HeldNamespace {
 public:
  HeldNamespace(const fs::path& vol, const fs::path& pid_file) {
    const std::string cmd = "unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs \"" + vol.string() +
                            "\" && echo $$ > \"" + pid_file.string() + ".tmp\" && mv \"" + pid_file.string() +
                            ".tmp\" \"" + pid_file.string() + "\" && exec sleep 900' >/dev/null 2>&1 &";
    if (std::system(cmd.c_str()) != 0) return;
    for (int i = 0; i < 3000 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(pid_file) >> pid_;
  }
  ~HeldNamespace() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  bool ready() const { return pid_ > 0; }
  fs::path root() const { return fs::path("/proc") / std::to_string(pid_) / "root"; }
  // Runs the driver in the namespace, its pid written to `driver_pid`.
  std::string wrapper(const fs::path& driver_pid) const {
    return "nsenter -t " + std::to_string(pid_) + " -m sh -c 'echo $$ > \"" + driver_pid.string() + "\" && exec \"$0\"'";
  }

 private:
  int pid_ = 0;
};

int count_files(const fs::path& dir) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    n += it->is_regular_file(ec);
  return n;
}

// A folder item of `files` files with known content, its record naming `original`.
fs::path add_folder_item(const fs::path& trash, const std::string& name, const fs::path& original, int files) {
  const fs::path item = trash / "files" / name;
  fs::create_directories(item / "sub");
  for (int i = 0; i < files; ++i)
    std::ofstream(item / (i % 2 ? "sub" : "") / ("f" + std::to_string(i))) << name << i;
  fs::create_directories(trash / "info");
  std::ofstream(trash / "info" / (name + ".trashinfo")) << "[Trash Info]\nPath=" << original.string() << "\n";
  return item;
}

bool whole_folder_item(const fs::path& dir, const std::string& name, int files) {
  if (!fs::is_directory(fs::symlink_status(dir))) return false;
  for (int i = 0; i < files; ++i)
    if (read_file(dir / (i % 2 ? "sub" : "") / ("f" + std::to_string(i))) != name + std::to_string(i)) return false;
  return count_files(dir) == files;
}

TEST_F(RestoreSafety, ARestoreBesideEmptyTrashNeverReportsWhatDidNotHappen) {
  const int tries = round_tries();
  constexpr int kFiles = 24;
  for (const auto& driver : racetest::slow_race_drivers()) {
    for (const bool cross : {false, true}) {
      SCOPED_TRACE(driver.label + (cross ? " across volumes" : " same volume"));
      const fs::path out = home() / ("out-" + driver.label + (cross ? "-x" : ""));
      fs::create_directories(out);
      std::unique_ptr<HeldNamespace> ns;
      std::string wrap;
      if (cross) {
        if (!mounts_allowed()) continue;
        ns = std::make_unique<HeldNamespace>(out, dir_.path() / ("ns-" + driver.label));
        ASSERT_TRUE(ns->ready());
        wrap = ns->wrapper(dir_.path() / "driver-pid");
      }
      const fs::path seen_out = cross ? inside(ns->root(), out) : out;
      testsupport::DriverSession session(
          {.config_home = config(), .env = {}, .wrapper = wrap, .driver = driver.program});
      int restored = 0, emptied = 0, untrue = 0, left_behind = 0;
      for (int k = 0; k < tries; ++k) {
        const std::string name = "box" + std::to_string(k);
        const fs::path original = out / name;
        add_folder_item(trash(), name, original, kFiles);
        auto answers = session.call_all({{"restore_trash", {{"trashPath", (trash() / "files" / name).string()}, {"originalPath", original.string()}}},
                                         {"empty_trash", json::object()}});
        const bool ok_restore = answers[0].reply["success"] == true;
        const bool ok_empty = answers[1].reply["success"] == true;
        restored += ok_restore;
        emptied += ok_empty;
        // A restore that says so left the whole folder at its place; one that
        // failed says the item was gone, and nothing of it is there.
        if (ok_restore) {
          untrue += !whole_folder_item(seen_out / name, name, kFiles);
        } else {
          untrue += answers[0].raw != bare_fail("File not found");
          untrue += fs::exists(fs::symlink_status(seen_out / name));
        }
        // Emptied means empty; a failure says what it left.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(trash() / "files")) left.push_back(e.path().string());
        if (ok_empty) left_behind += !left.empty();
        else untrue += answers[1].raw.find("Not removed: ") == std::string::npos;
        EXPECT_TRUE(hidden_leftovers(seen_out).empty());
        for (const auto& e : left) fs::remove_all(e);
        for (const auto& e : fs::directory_iterator(trash() / "info")) fs::remove(e.path());
        fs::remove_all(seen_out / name);
      }
      session.finish();
      EXPECT_EQ(untrue, 0) << "replies said what did not happen";
      EXPECT_EQ(left_behind, 0) << "an emptied Trash still held items";
      EXPECT_GT(restored, 0);
      EXPECT_GT(emptied, 0);
    }
  }
}

TEST_F(RestoreSafety, AnOverwriteBesideACreatorOfTheNameHidesNothing) {
  const int tries = round_tries();
  for (const auto& driver : racetest::race_drivers()) {
    SCOPED_TRACE(driver.label);
    const fs::path dir = home() / ("over-" + driver.label);
    fs::create_directories(dir);
    std::atomic<int> current{-1};
    std::atomic<bool> stop{false};
    std::atomic<int> tried{0};  // tries of the creator while a restore ran
    // Takes the current try's name whenever it is free, and keeps it.
    std::thread creator([&] {
      while (!stop.load()) {
        const int k = current.load();
        if (k < 0) continue;
        tried.fetch_add(1);
        const fs::path p = dir / ("doc" + std::to_string(k));
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
          (void)!::write(fd, "creator", 7);
          ::close(fd);
        }
      }
    });
    testsupport::DriverSession session({.config_home = config(), .env = {}, .wrapper = {}, .driver = driver.program});
    int ok = 0, wrong = 0;
    for (int k = 0; k < tries; ++k) {
      const std::string leaf = "doc" + std::to_string(k);
      const fs::path original = dir / leaf;
      std::ofstream(original) << "old";
      const std::string record = original.string();
      auto item = add_item(leaf, "new" + std::to_string(k), &record);
      current.store(k);
      auto answer = session.call("restore_trash", {{"trashPath", item.string()}, {"originalPath", record}, {"strategy", "overwrite"}});
      current.store(-1);
      if (answer.reply["success"] == true) {
        ++ok;
        wrong += read_file(original) != "new" + std::to_string(k) || fs::exists(item);
      } else {
        // Failed: the old entry is where it was, the item in the Trash with its record.
        wrong += read_file(original) != "old" || read_file(item) != "new" + std::to_string(k) ||
                 !fs::exists(trash() / "info" / (leaf + ".trashinfo"));
      }
    }
    stop.store(true);
    creator.join();
    session.finish();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(ok, 0);
    EXPECT_GT(tried.load(), 0) << "the creator never ran while a restore did";
    EXPECT_EQ(hidden_leftovers(dir), std::vector<std::string>{});
    EXPECT_EQ(hidden_leftovers(trash() / "files"), std::vector<std::string>{});
  }
}

TEST_F(RestoreSafety, TwoRestoresToOnePlaceLoseAndHideNothing) {
  const int tries = round_tries();
  for (const auto& driver : racetest::slow_race_drivers()) {
    SCOPED_TRACE(driver.label);
    const fs::path dir = home() / ("two-" + driver.label);
    fs::create_directories(dir);
    testsupport::DriverSession session({.config_home = config(), .env = {}, .wrapper = {}, .driver = driver.program});
    int wrong = 0, both = 0;
    for (int k = 0; k < tries; ++k) {
      const fs::path original = dir / ("doc" + std::to_string(k));
      const std::string record = original.string();
      const std::string strategy = k % 2 ? "overwrite" : "";
      std::ofstream(original) << "old";
      std::vector<std::pair<std::string, json>> calls;
      std::vector<fs::path> items;
      for (const std::string which : {"a", "b"}) {
        items.push_back(add_item(which + std::to_string(k), which, &record));
        calls.push_back({"restore_trash", {{"trashPath", items.back().string()}, {"originalPath", record}, {"strategy", strategy}}});
      }
      auto answers = session.call_all(calls);
      int ok = 0;
      for (std::size_t i = 0; i < 2; ++i) {
        if (answers[i].reply["success"] != true) {
          // Not restored: still in the Trash, whole, with its record.
          wrong += read_file(items[i]) != (i ? "b" : "a") ||
                   !fs::exists(trash() / "info" / (items[i].filename().string() + ".trashinfo"));
          continue;
        }
        ++ok;
        const fs::path to = answers[i].reply["data"]["restored_to"].get<std::string>();
        // Beside the old entry under a new name, or in its place; an item
        // in its place may since have been replaced by the other "overwrite".
        if (to != original) {
          wrong += read_file(to) != (i ? "b" : "a");
          fs::remove(to);
        } else {
          wrong += strategy.empty();
        }
      }
      both += ok == 2;
      if (strategy.empty() || ok == 0) wrong += read_file(original) != "old";
      else wrong += read_file(original) != "a" && read_file(original) != "b";
      fs::remove(original);
      for (const auto& item : items) fs::remove(item);
    }
    session.finish();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(both, 0);
    EXPECT_EQ(hidden_leftovers(dir), std::vector<std::string>{});
    EXPECT_EQ(hidden_leftovers(trash() / "files"), std::vector<std::string>{});
  }
}

TEST_F(RestoreSafety, AnInterruptedRestoreIsPutRightByTheNextListing) {
  if (!mounts_allowed()) GTEST_SKIP() << "a private mount namespace (unshare -m) is not allowed here";
  const fs::path vol = home() / "vol";
  fs::create_directories(vol);
  HeldNamespace ns(vol, dir_.path() / "ns-pid");
  ASSERT_TRUE(ns.ready());
  const fs::path seen_vol = inside(ns.root(), vol);
  // Names that merely look like a restore's: a user's own, never touched.
  std::ofstream(seen_vol / ".vantorel-restore-1-0") << "mine";
  std::ofstream(seen_vol / ".vt-0123456789ab") << "mine";
  constexpr int kFiles = 4000;
  int interrupted = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "box" + std::to_string(round);
    const fs::path original = vol / name;
    fs::create_directories(seen_vol / name);
    std::ofstream(seen_vol / name / "old.txt") << "old";
    add_folder_item(trash(), name, original, kFiles);
    std::ofstream(trash() / "files" / ".vantorel-restore-2-0") << "mine too";
    const fs::path driver_pid = dir_.path() / ("driver-" + std::to_string(round));
    {
      testsupport::DriverSession session({.config_home = config(), .env = {}, .wrapper = ns.wrapper(driver_pid), .driver = {}});
      ASSERT_EQ(session.call("list_trash").reply["success"], true);
      session.send_line(ipc::dump_json(json{{"id", 99},
                                            {"cmd", "restore_trash"},
                                            {"args", {{"trashPath", (trash() / "files" / name).string()},
                                                      {"originalPath", original.string()},
                                                      {"strategy", "overwrite"}}}}));
      // Ended the hard way once the copy is under way (further each round).
      int pid = 0;
      std::ifstream(driver_pid) >> pid;
      ASSERT_GT(pid, 0);
      // Looked at every millisecond: a tighter loop would only take the
      // processor from the copy it waits for.
      bool seen = false;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!seen && std::chrono::steady_clock::now() < give_up) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(seen_vol, ec))
          if (ours(e.path().filename().string()) && e.path().filename() != ".vantorel-restore-1-0" &&
              e.path().filename() != ".vt-0123456789ab" &&
              count_files(e.path()) >= round * 600)
            seen = true;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ::kill(pid, round % 2 ? SIGKILL : SIGTERM);
      session.finish();
      interrupted += seen;
    }
    testsupport::DriverSession next({.config_home = config(), .env = {}, .wrapper = ns.wrapper(driver_pid), .driver = {}});
    auto listed = next.call("list_trash");
    next.finish();
    // Either back in the Trash under its own name, whole, with its record and
    // the old entry whole at its place, or (when the end came too late to
    // stop it) whole at its place; nothing of ours hidden anywhere.
    const bool back = whole_folder_item(trash() / "files" / name, name, kFiles);
    if (back) {
      EXPECT_TRUE(fs::exists(trash() / "info" / (name + ".trashinfo")));
      EXPECT_EQ(read_file(seen_vol / name / "old.txt"), "old");
      EXPECT_EQ(count_files(seen_vol / name), 1);
    } else {
      EXPECT_TRUE(whole_folder_item(seen_vol / name, name, kFiles));
      EXPECT_FALSE(fs::exists(trash() / "files" / name));
      EXPECT_FALSE(fs::exists(trash() / "info" / (name + ".trashinfo")));
    }
    auto left = hidden_leftovers(seen_vol);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{(seen_vol / ".vantorel-restore-1-0").string(), (seen_vol / ".vt-0123456789ab").string()}));
    EXPECT_EQ(read_file(seen_vol / ".vt-0123456789ab"), "mine");
    EXPECT_EQ(hidden_leftovers(trash() / "files"), std::vector<std::string>{(trash() / "files/.vantorel-restore-2-0").string()});
    EXPECT_EQ(read_file(seen_vol / ".vantorel-restore-1-0"), "mine");
    EXPECT_EQ(read_file(trash() / "files/.vantorel-restore-2-0"), "mine too");
    int rows = 0;
    for (const auto& row : listed.reply["data"]) rows += row["path"] == (trash() / "files" / name).string();
    EXPECT_EQ(rows, back ? 1 : 0);
    fs::remove_all(trash() / "files" / name);
    fs::remove(trash() / "info" / (name + ".trashinfo"));
    fs::remove_all(seen_vol / name);
  }
  EXPECT_GT(interrupted, 0) << "no restore was under way when the program ended";
}

TEST_F(RestoreSafety, NoOverwriteOrDeleteTakesAFolderHoldingTheTrash) {
  // The data folder is P/data: the Trash lives in P/data/Trash.
  const fs::path p = home() / "P";
  testsupport::ScopedEnv data("XDG_DATA_HOME", (p / "data").string());
  const fs::path bin = p / "data/Trash";
  fs::create_directories(bin / "files");
  fs::create_directories(bin / "info");
  auto add = [&](const std::string& name, const fs::path& original) {
    std::ofstream(bin / "files" / name) << name;
    std::ofstream(bin / "info" / (name + ".trashinfo")) << "[Trash Info]\nPath=" << original.string() << "\n";
  };
  add("P", p);
  add("data", p / "data");
  add("other1", home() / "o1");
  add("other2", home() / "o2");
  const std::string not_allowed = "Restore location is not allowed: ";
  auto replies = send_all({{"restore_trash", {{"trashPath", (bin / "files/P").string()}, {"originalPath", p.string()}, {"strategy", "overwrite"}}},
                           {"restore_trash", {{"trashPath", (bin / "files/data").string()}, {"originalPath", (p / "data").string()}, {"strategy", "overwrite"}}},
                           {"delete_permanent", {{"path", p.string()}}},
                           {"delete_path", {{"path", p.string()}}}});
  EXPECT_EQ(replies[0], trashtest::fail(not_allowed + p.string()));
  EXPECT_EQ(replies[1], trashtest::fail(not_allowed + (p / "data").string()));
  EXPECT_EQ(replies[2], trashtest::fail(trashtest::kTrashOwn + p.string()));
  EXPECT_EQ(replies[3], trashtest::fail(trashtest::kTrashOwn + p.string()));
  for (const std::string name : {"P", "data", "other1", "other2"}) {
    EXPECT_EQ(read_file(bin / "files" / name), name);
    EXPECT_TRUE(fs::exists(bin / "info" / (name + ".trashinfo")));
  }
}

TEST_F(RestoreSafety, AnOverwriteStoppedByAFixedFileIsWhollyUndone) {
  struct Case {
    const char* attribute;
    const char* label;
  };
  for (const auto& c : {Case{"+i", "immutable"}, Case{"+a", "append-only"}}) {
    SCOPED_TRACE(c.label);
    const fs::path old = home() / (std::string("old-") + c.label);
    fs::create_directories(old / "sub");
    for (const char* f : {"a.txt", "sub/b.txt", "z.txt"}) std::ofstream(old / f) << f;
    std::ofstream(old / "sub/fixed.txt") << "fixed";
    const std::string set = "chattr " + std::string(c.attribute) + " \"" + (old / "sub/fixed.txt").string() + "\" 2>/dev/null";
    if (std::system(set.c_str()) != 0)
      GTEST_SKIP() << "chattr " << c.attribute << " needs CAP_LINUX_IMMUTABLE and a file system that keeps the attribute";
    const std::string name = std::string("item-") + c.label;
    auto item = add_folder_item(trash(), name, old, 4);
    const std::string reply = send("restore_trash", {{"trashPath", item.string()}, {"originalPath", old.string()}, {"strategy", "overwrite"}});
    (void)std::system(("chattr -i -a \"" + (old / "sub/fixed.txt").string() + "\"").c_str());
    EXPECT_EQ(reply, trashtest::fail("Cannot replace " + old.string() + ": " + platform::os_error_text(EPERM)));
    for (const char* f : {"a.txt", "sub/b.txt", "z.txt"}) EXPECT_EQ(read_file(old / f), f);
    EXPECT_EQ(read_file(old / "sub/fixed.txt"), "fixed");
    EXPECT_TRUE(whole_folder_item(item, name, 4));
    EXPECT_EQ(hidden_leftovers(home()), std::vector<std::string>{});
  }
}


// A folder item of the Trash holding one file "a" with `tag`, its record naming `original`.
fs::path add_tagged_folder(const fs::path& trash, const std::string& name, const fs::path& original, const std::string& tag) {
  fs::create_directories(trash / "files" / name);
  std::ofstream(trash / "files" / name / "a") << tag;
  fs::create_directories(trash / "info");
  std::ofstream(trash / "info" / (name + ".trashinfo")) << "[Trash Info]\nPath=" << original.string() << "\n";
  return trash / "files" / name;
}

// What an entry of a race's folder is: "item", "old", "other" (a folder or
// a link), or "" for anything else.
std::string which(const fs::path& p) {
  std::error_code ec;
  const auto kind = fs::symlink_status(p, ec).type();
  if (kind == fs::file_type::symlink) return "other";
  if (kind != fs::file_type::directory) return "";
  for (const char* tag : {"item", "old", "other"})
    if (read_file(p / "a") == tag) return tag;
  return "";
}

// The folder a race's destination lies in: on this volume, or on a tmpfs of
// a private mount namespace (seen by this process through /proc), with a
// driver session of its own.
struct RaceSide {
  RaceSide(const fs::path& where, const fs::path& pid_file, bool cross, const fs::path& config, const fs::path& driver)
      : path(where), seen(where) {
    fs::create_directories(where);
    std::string wrap;
    if (cross) {
      ns = std::make_unique<HeldNamespace>(where, pid_file);
      if (!ns->ready()) return;
      seen = inside(ns->root(), where);
      wrap = ns->wrapper(pid_file.string() + "-driver");
    }
    session = std::make_unique<testsupport::DriverSession>(
        testsupport::DriverOptions{.config_home = config, .env = {}, .wrapper = wrap, .driver = driver});
  }
  bool ready() const { return session != nullptr; }
  fs::path path, seen;
  std::unique_ptr<HeldNamespace> ns;
  std::unique_ptr<testsupport::DriverSession> session;
};

// The sides a race runs on in turn: this volume, and another one when a
// private mount namespace is allowed.
std::vector<std::unique_ptr<RaceSide>> race_sides(const fs::path& base, const fs::path& pids, const fs::path& config,
                                                  const RaceDriver& driver) {
  // The namespace's holder first: a process started later inherits the
  // pipes of the drivers already running and would keep them open.
  std::vector<std::unique_ptr<RaceSide>> out;
  if (mounts_allowed()) out.push_back(std::make_unique<RaceSide>(base.string() + "-x", pids / "cross", true, config, driver.program));
  out.push_back(std::make_unique<RaceSide>(base, pids / "same", false, config, driver.program));
  return out;
}

// The later driver holds what the earlier one reads its requests from (it
// was started after it): the later one ends first.
void finish_sides(std::vector<std::unique_ptr<RaceSide>>& sides) {
  for (auto it = sides.rbegin(); it != sides.rend(); ++it) (*it)->session->finish();
}

void clear_race(const fs::path& seen, const fs::path& trash) {
  for (const auto& e : fs::directory_iterator(seen)) fs::remove_all(e.path());
  for (const auto& e : fs::directory_iterator(trash / "files")) fs::remove_all(e.path());
  for (const auto& e : fs::directory_iterator(trash / "info")) fs::remove(e.path());
}

// While an "overwrite" runs, another process keeps exchanging the old entry
// with the user's other folder, or with a link (in turn, on one volume and
// across volumes in turn). Whatever an exchange brings out of the
// destination is judged by identity: only the entry judged is ever
// removed, and only by a restore that holds; anything else stays in view,
// nothing foreign is filed in the Trash, and the item is in exactly one place.
TEST_F(RestoreSafety, AnOldEntryExchangedMeanwhileIsNeverRemovedOrFiledInTheTrash) {
  const int tries = round_tries();
  const fs::path linked = home() / "linked";
  fs::create_directories(linked);
  std::ofstream(linked / "a") << "linked";
  for (const auto& driver : racetest::race_drivers()) {
    SCOPED_TRACE(driver.label);
    fs::create_directories(dir_.path() / ("pids-" + driver.label));
    auto sides = race_sides(home() / ("ex-" + driver.label), dir_.path() / ("pids-" + driver.label), config(), driver);
    int wrong = 0, restored = 0, kept = 0;
    for (int k = 0; k < tries; ++k) {
      RaceSide& out = *sides[k % sides.size()];
      ASSERT_TRUE(out.ready());
      const bool link = (k / sides.size()) % 2;
      const std::string leaf = "doc" + std::to_string(k), other = "other" + std::to_string(k);
      fs::create_directories(out.seen / leaf);
      std::ofstream(out.seen / leaf / "a") << "old";
      if (link) {
        fs::create_directory_symlink(linked, out.seen / other);
      } else {
        fs::create_directories(out.seen / other);
        std::ofstream(out.seen / other / "a") << "other";
      }
      const fs::path item = add_tagged_folder(trash(), leaf, out.path / leaf, "item");
      Swapper swapper(out.seen / leaf, out.seen / other);
      auto answer = out.session->call("restore_trash", {{"trashPath", item.string()}, {"originalPath", (out.path / leaf).string()}, {"strategy", "overwrite"}});
      swapper.stop();
      const bool ok = answer.reply["success"] == true;
      restored += ok;
      std::map<std::string, int> seen;
      for (const auto& e : fs::directory_iterator(out.seen)) {
        wrong += ours(e.path().filename().string());
        ++seen[which(e.path())];
      }
      const bool in_trash = which(item) == "item";
      std::vector<std::string> in_files;
      for (const auto& e : fs::directory_iterator(trash() / "files")) in_files.push_back(e.path().string());
      // The item in one place; of the old entry and the other one, a
      // restore that failed removed neither, one that held at most one.
      wrong += seen["item"] + in_trash != 1;
      wrong += seen["old"] > 1 || seen["other"] > 1 || seen[""] != 0;
      wrong += seen["old"] + seen["other"] != (ok ? 1 : 2) && seen["old"] + seen["other"] != 2;
      wrong += in_files != (in_trash ? std::vector<std::string>{item.string()} : std::vector<std::string>{});
      wrong += fs::exists(trash() / "info" / (leaf + ".trashinfo")) != in_trash;
      if (ok && answer.reply["data"].contains("kept_at")) {
        ++kept;
        const fs::path at = answer.reply["data"]["kept_at"].get<std::string>();
        wrong += at.parent_path() != out.path || !fs::exists(fs::symlink_status(out.seen / at.filename()));
      }
      clear_race(out.seen, trash());
    }
    finish_sides(sides);
    EXPECT_EQ(wrong, 0) << "entries were lost, doubled, hidden or filed in the Trash";
    EXPECT_GT(restored, 0);
    EXPECT_GT(kept, 0) << "no exchange ever brought another entry out of the destination";
    EXPECT_EQ(read_file(linked / "a"), "linked");
    std::cout << "[ " << driver.label << " ] " << restored << " of " << tries << " restored, " << kept << " kept beside\n";
  }
}

// An "overwrite" of a folder that another program keeps filling (through a
// descriptor it holds), on one volume and across volumes in turn, every
// other time under a name so long that the kept name must be shortened to
// fit: once the item is in place the restore has happened. What of the old
// folder could not be removed is kept in view beside it, under the name the
// reply gives; the item has left the Trash with its record.
TEST_F(RestoreSafety, AnOverwriteOfAFolderBeingFilledHappensAndKeepsTheRestInView) {
  const int tries = round_tries();
  // The filler keeps making and removing files of this many names: it never
  // stops while the restore runs, and its folder never grows.
  constexpr int kFillerNames = 64;
  for (const auto& driver : racetest::race_drivers()) {
    SCOPED_TRACE(driver.label);
    fs::create_directories(dir_.path() / ("pids-" + driver.label));
    auto sides = race_sides(home() / ("fill-" + driver.label), dir_.path() / ("pids-" + driver.label), config(), driver);
    int wrong = 0, kept = 0, kept_long = 0;
    for (int k = 0; k < tries; ++k) {
      RaceSide& out = *sides[k % sides.size()];
      ASSERT_TRUE(out.ready());
      std::string leaf = "box" + std::to_string(k) + "-";
      if ((k / sides.size()) % 2) leaf.resize(250, 'l');
      fs::create_directories(out.seen / leaf);
      for (int i = 0; i < 20; ++i) std::ofstream(out.seen / leaf / ("f" + std::to_string(i))) << "old";
      const std::string name = "box" + std::to_string(k);  // its name in the Trash
      const fs::path item = add_tagged_folder(trash(), name, out.path / leaf, "item");
      const int fd = ::open((out.seen / leaf).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      std::atomic<bool> stop{false};
      std::thread filler([&] {
        for (int i = 0; !stop.load(); ++i) {
          const std::string name = "c" + std::to_string(i % kFillerNames);
          const int made = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          if (made >= 0) ::close(made);
          else (void)::unlinkat(fd, name.c_str(), 0);
        }
      });
      auto answer = out.session->call("restore_trash", {{"trashPath", item.string()}, {"originalPath", (out.path / leaf).string()}, {"strategy", "overwrite"}});
      stop.store(true);
      filler.join();
      ::close(fd);
      wrong += answer.reply["success"] != true;
      wrong += which(out.seen / leaf) != "item";
      wrong += fs::exists(fs::symlink_status(item)) || fs::exists(trash() / "info" / (name + ".trashinfo"));
      std::size_t entries = 0;
      for (const auto& e : fs::directory_iterator(out.seen)) {
        ++entries;
        wrong += ours(e.path().filename().string());
      }
      if (answer.reply["success"] == true && answer.reply["data"].contains("kept_at")) {
        ++kept;
        kept_long += leaf.size() > 200;
        const fs::path at = answer.reply["data"]["kept_at"].get<std::string>();
        wrong += at.parent_path() != out.path || !fs::is_directory(fs::symlink_status(out.seen / at.filename()));
        wrong += entries != 2;
      } else {
        wrong += entries != 1;
      }
      clear_race(out.seen, trash());
    }
    finish_sides(sides);
    EXPECT_EQ(wrong, 0) << "a restore failed, or left its item or the old folder's rest in the wrong place";
    EXPECT_GT(kept_long, 0) << "the filler never left anything to keep beside a long name";
    EXPECT_GT(kept - kept_long, 0) << "the filler never left anything to keep beside a short name";
    std::cout << "[ " << driver.label << " ] the old folder's rest kept beside " << kept << " of " << tries
              << " times, " << kept_long << " of them beside a long name\n";
  }
}

}  // namespace
