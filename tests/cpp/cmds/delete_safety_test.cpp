// What the deleting commands must never remove, tried the way an attacker or
// a careless caller would: a folder on the way swapped for a link while the
// commands run, mount points inside what is deleted, a Trash whose own
// folders are links, relative paths, the Trash's own folders, records that
// climb out of their place, and a cancel that comes while a scan starts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/driver_pipe.h"
#include "cmds/race_support.h"
#include "cmds/trash_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using racetest::bind_mount_wrapper;
using racetest::Swapper;
using trashtest::fail;
using trashtest::kOk;
using trashtest::kTrashOwn;
using trashtest::TrashFixture;


class DeleteSafety : public TrashFixture {};

TEST_F(DeleteSafety, AFolderSwappedForALinkNeverLeadsIntoAProtectedOne) {
  // VT_DELETE_RACE_TRIES raises the count for a longer run by hand.
  const char* env = std::getenv("VT_DELETE_RACE_TRIES");
  const int tries = env ? std::atoi(env) : 2000;
  const fs::path fx = home() / "fx";
  fs::create_directories(fx / "a");
  fs::create_directories(fx / "precious");
  for (int k = 0; k < tries; ++k) {
    std::ofstream(fx / "a" / ("v" + std::to_string(k))) << "a";
    std::ofstream(fx / "precious" / ("v" + std::to_string(k))) << "p";
  }
  fs::create_directory_symlink(fx / "precious", fx / "b");
  protect({(fx / "precious").string()});

  std::vector<std::pair<std::string, json>> calls;
  for (int k = 0; k < tries; ++k)
    calls.push_back({k % 2 ? "delete_path" : "delete_permanent", {{"path", (fx / "a" / ("v" + std::to_string(k))).string()}}});
  Swapper swapper(fx / "a", fx / "b");
  auto replies = send_all(calls);
  swapper.stop();
  EXPECT_GT(swapper.swaps(), 0u);

  const auto kept = std::distance(fs::directory_iterator(fx / "precious"), fs::directory_iterator());
  EXPECT_EQ(kept, tries) << "protected entries were removed";
  int foreign = 0, trashed_protected = 0;
  for (const auto& entry : fs::directory_iterator(fx / "precious")) foreign += read(entry.path()) != "p";
  if (fs::exists(trash() / "files"))
    for (const auto& entry : fs::directory_iterator(trash() / "files")) trashed_protected += read(entry.path()) != "a";
  EXPECT_EQ(foreign, 0);
  EXPECT_EQ(trashed_protected, 0) << "protected entries went to the Trash";
  int ok = 0;
  for (const auto& reply : replies) ok += reply == kOk;
  EXPECT_GT(ok, 0) << "no deletion went through at all";
}

TEST_F(DeleteSafety, ARestoreNeverLandsInAFolderSwappedInForItsDestination) {
  const char* env = std::getenv("VT_DELETE_RACE_TRIES");
  const int tries = env ? std::atoi(env) : 1000;
  const fs::path fx = home() / "fx";
  fs::create_directories(fx / "a");
  fs::create_directories(fx / "precious");
  for (int k = 0; k < 20; ++k) std::ofstream(fx / "precious" / ("p" + std::to_string(k))) << "p";
  fs::create_directory_symlink(fx / "precious", fx / "b");
  // A folder no restore may write into: one of the user's protected folders.
  protect({(fx / "precious").string()});

  std::vector<std::pair<std::string, json>> calls;
  for (int k = 0; k < tries; ++k) {
    const std::string name = "v" + std::to_string(k), original = (fx / "a" / name).string();
    auto item = add_item(name, "t", &original);
    calls.push_back({"restore_trash", {{"trashPath", item.string()}, {"originalPath", original}}});
  }
  Swapper swapper(fx / "a", fx / "b");
  auto replies = send_all(calls);
  swapper.stop();
  EXPECT_GT(swapper.swaps(), 0u);

  // Wherever fx/a is now, the protected folder holds only its own files, and
  // every item is either back, sent home, or still in the Trash.
  const fs::path restored_folder = fs::is_symlink(fx / "a") ? fx / "b" : fx / "a";
  int foreign = 0;
  for (const auto& entry : fs::directory_iterator(fx / "precious")) foreign += read(entry.path()) != "p";
  EXPECT_EQ(foreign, 0) << "a restore wrote into the protected folder";
  int found = 0;
  for (const fs::path& dir : {restored_folder, home(), trash() / "files"})
    for (const auto& entry : fs::directory_iterator(dir))
      found += entry.is_regular_file() && entry.path().filename().string().starts_with("v") && read(entry.path()) == "t";
  EXPECT_EQ(found, tries) << "restored items went missing";
  int ok = 0;
  for (const auto& reply : replies) ok += reply.starts_with(R"({"reply":{"success":true)");
  EXPECT_GT(ok, 0) << "no restore went through at all";
}

TEST_F(DeleteSafety, ATreeHoldingAMountPointIsRefusedBeforeAnythingGoes) {
  const fs::path outside = home() / "outside";
  const fs::path tree = home() / "tree";
  fs::create_directories(outside);
  fs::create_directories(tree / "mnt");
  std::ofstream(outside / "keep.txt") << "keep";
  std::ofstream(tree / "own.txt") << "own";
  const std::string wrapper = bind_mount_wrapper(outside, tree / "mnt");
  SKIP_WITHOUT_MOUNTS(wrapper);

  auto replies = send_all({{"delete_permanent", {{"path", tree.string()}}},
                           {"delete_path", {{"path", tree.string()}}},
                           {"delete_permanent", {{"path", (tree / "mnt").string()}}}},
                          wrapper);
  EXPECT_EQ(replies[0], fail("Cannot remove " + tree.string() + ": " + (tree / "mnt").string() + " is a mount point"));
  EXPECT_EQ(replies[1], fail("Failed to move to trash: " + (tree / "mnt").string() + " is a mount point"));
  EXPECT_EQ(replies[2], fail("Cannot remove " + (tree / "mnt").string() + ": " + (tree / "mnt").string() +
                             " is a mount point"));
  EXPECT_EQ(read(outside / "keep.txt"), "keep");
  EXPECT_EQ(read(tree / "own.txt"), "own");
}

TEST_F(DeleteSafety, EmptyTrashAndTheBrowserCleanerLeaveAMountAlone) {
  const fs::path outside = home() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  fs::create_directories(trash() / "files/box/mnt");
  fs::create_directories(trash() / "info");
  std::ofstream(trash() / "files/box/own.txt") << "own";
  const std::string wrapper = bind_mount_wrapper(outside, trash() / "files/box/mnt");
  SKIP_WITHOUT_MOUNTS(wrapper);
  // Nothing is removed, and the reply says what stayed.
  EXPECT_EQ(send_all({{"empty_trash", json::object()}}, wrapper)[0],
            fail("Failed to empty the Recycle Bin (0x80004005).\nRemoved: 0\nNot removed: " +
                 (trash() / "files/box").string()));
  EXPECT_EQ(read(outside / "keep.txt"), "keep");

  testsupport::ScopedEnv cache("XDG_CACHE_HOME", (home() / ".cache").string());
  fs::create_directories(config() / "google-chrome/Default");
  const fs::path cache_dir = home() / ".cache/google-chrome/Default/Cache";
  fs::create_directories(cache_dir / "mnt");
  std::ofstream(cache_dir / "f") << std::string(30, 'x');
  const std::string browser_wrapper = bind_mount_wrapper(outside, cache_dir / "mnt");
  auto cleaned = send_all({{"clean_browser", {{"name", "Google Chrome"}, {"cookies", false}, {"cache", true}}}}, browser_wrapper);
  EXPECT_EQ(cleaned[0], R"({"reply":{"success":true,"data":{"freed":0,"name":"Google Chrome"}}})");
  EXPECT_EQ(read(outside / "keep.txt"), "keep");
}

TEST_F(DeleteSafety, DuplicatesAreNeverCountedThroughAMount) {
  const fs::path root = home() / "root";
  fs::create_directories(root / "data");
  fs::create_directories(root / "mnt");
  std::ofstream(root / "data/one.bin") << std::string(4096, 'd');
  const std::string wrapper = bind_mount_wrapper(root / "data", root / "mnt");
  SKIP_WITHOUT_MOUNTS(wrapper);
  testsupport::DriverSession driver({}, wrapper);
  EXPECT_EQ(driver.call("find_duplicates", {{"path", root.string()}}).raw, R"({"success":true})");
  testsupport::wait_dups_done(driver);
  auto result = driver.call("get_dup_result", {{"limit", 50}}).reply["data"];
  EXPECT_EQ(result["totalGroups"], 0) << result.dump();
  EXPECT_EQ(result["filesScanned"], 1) << result.dump();
}

TEST_F(DeleteSafety, ATrashWhoseOwnFoldersAreLinksIsNeverUsed) {
  const fs::path precious = home() / "precious";
  const fs::path elsewhere = home() / "elsewhere";
  fs::create_directories(precious);
  fs::create_directories(elsewhere);
  std::ofstream(precious / "p2.txt") << "p2";
  std::ofstream(elsewhere / "x.trashinfo") << "[Trash Info]\nPath=/x\n";
  fs::create_directories(trash());
  fs::create_directory_symlink(precious, trash() / "files");
  fs::create_directories(trash() / "info");
  std::ofstream(trash() / "info/p2.txt.trashinfo") << "[Trash Info]\nPath=" << (home() / "p2.txt").string() << "\n";

  const std::string item = (trash() / "files/p2.txt").string();
  auto replies = send_all({{"list_trash", json::object()},
                           {"restore_trash", {{"trashPath", item}}},
                           {"delete_permanent", {{"path", item}}},
                           {"delete_path", {{"path", item}}}});
  EXPECT_EQ(replies[0], R"({"reply":{"success":true,"data":[]}})");
  EXPECT_EQ(replies[1], fail("File not found"));
  EXPECT_EQ(replies[2], fail(kTrashOwn + item));
  EXPECT_EQ(replies[3], fail(kTrashOwn + item));
  EXPECT_EQ(read(precious / "p2.txt"), "p2");
  EXPECT_FALSE(fs::exists(home() / "p2.txt"));

  // info/ a link to an unrelated folder: emptying never reaches into it.
  fs::remove(trash() / "files");
  fs::create_directories(trash() / "files");
  fs::remove_all(trash() / "info");
  fs::create_directory_symlink(elsewhere, trash() / "info");
  EXPECT_EQ(send("empty_trash", json::object()), kOk);
  EXPECT_TRUE(fs::exists(elsewhere / "x.trashinfo"));
}

TEST_F(DeleteSafety, RelativePathsAreRefusedBeforeAnySystemCall) {
  // The driver runs in a folder of its own: were "." taken, only that would go.
  const fs::path cwd = home() / "cwd";
  fs::create_directories(cwd / "sub");
  std::ofstream(cwd / "sub/f.txt") << "f";
  const std::string in_cwd = "sh -c 'cd \"" + cwd.string() + "\" && exec \"$0\"'";
  const std::string paths[] = {".", "./", "sub", "sub/f.txt", "../cwd", " ./sub "};
  std::vector<std::pair<std::string, json>> calls;
  for (const auto& p : paths) {
    calls.push_back({"delete_permanent", {{"path", p}}});
    calls.push_back({"delete_path", {{"path", p}}});
    calls.push_back({"restore_trash", {{"trashPath", p}}});
    calls.push_back({"restore_trash", {{"trashPath", (trash() / "files/x").string()}, {"originalPath", p}}});
  }
  auto replies = send_all(calls, in_cwd);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].first + " " + calls[i].second.dump());
    const auto& args = calls[i].second;
    const std::string sent = args.contains("originalPath") ? args["originalPath"] : args.contains("path") ? args["path"] : args["trashPath"];
    EXPECT_EQ(replies[i], fail("Path must be absolute: " + sent));
  }
  EXPECT_EQ(read(cwd / "sub/f.txt"), "f");
}

TEST_F(DeleteSafety, TheTrashsOwnFoldersAndRecordsCannotBeDeleted) {
  const std::string was = (home() / "old.txt").string();
  add_item("old.txt", "o", &was);
  const std::string targets[] = {trash().string(), (trash() / "files").string(), (trash() / "info").string(),
                                 (trash() / "info/old.txt.trashinfo").string()};
  std::vector<std::pair<std::string, json>> calls;
  for (const auto& t : targets) {
    calls.push_back({"delete_permanent", {{"path", t}}});
    calls.push_back({"delete_path", {{"path", t}}});
  }
  auto replies = send_all(calls);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].first + " " + calls[i].second.dump());
    EXPECT_EQ(replies[i], fail(kTrashOwn + calls[i].second["path"].get<std::string>()));
  }
  EXPECT_EQ(read(trash() / "files/old.txt"), "o");
  EXPECT_TRUE(fs::exists(trash() / "info/old.txt.trashinfo"));
  // Its items may still go for good.
  EXPECT_EQ(send("delete_permanent", {{"path", (trash() / "files/old.txt").string()}}), kOk);
}

TEST_F(DeleteSafety, ARecordThatClimbsOutOfItsPlaceIsNotRestored) {
  const std::string climbing = (home() / "sub/../../x.txt").string();
  auto item = add_item("x.txt", "x", &climbing);
  EXPECT_EQ(send("restore_trash", {{"trashPath", item.string()}, {"originalPath", climbing}}),
            fail("Path must not contain . or ..: " + climbing));
  // Sent without it, the record alone is refused just the same.
  EXPECT_EQ(send("restore_trash", {{"trashPath", item.string()}}), fail("Restore location is not allowed: " + climbing));
  EXPECT_EQ(read(item), "x");
  EXPECT_FALSE(fs::exists(home().parent_path() / "x.txt"));
}

TEST_F(DeleteSafety, ACancelThatComesWhileTheScanStartsEndsIt) {
  const fs::path tree = home() / "tree";
  for (int d = 0; d < 40; ++d) {
    fs::create_directories(tree / std::to_string(d));
    for (int f = 0; f < 50; ++f) std::ofstream(tree / std::to_string(d) / std::to_string(f)) << "x";
  }
  auto run = testsupport::run_driver(
      {json{{"id", 1}, {"cmd", "start_scan"}, {"args", {{"path", tree.string()}}}}.dump(),
       json{{"id", 2}, {"cmd", "cancel_scan"}, {"args", json::object()}}.dump()},
      config());
  std::string cancel, termination;
  for (const auto& line : run.lines) {
    auto parsed = json::parse(line);
    if (parsed.value("id", 0) == 2) cancel = parsed["reply"].dump();
    if (parsed.value("event", "") == "scan:complete") termination = parsed["payload"]["termination"];
  }
  EXPECT_EQ(cancel, R"({"data":true,"success":true})");
  EXPECT_EQ(termination, "cancelled");
}

}  // namespace
