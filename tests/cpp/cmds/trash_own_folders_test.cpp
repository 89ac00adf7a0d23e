// The Trash's own folders are only ever the Trash's: a folder mounted on the
// Trash, on its files/ or on its info/ is never listed, emptied, moved into
// or restored from, and an item already in the Trash is never moved into it
// a second time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "cmds/race_support.h"
#include "cmds/trash_fixture.h"
#include <fmt/format.h>

#include "engines/acts/entries.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using racetest::bind_mount_wrapper;
using trashtest::fail;
using trashtest::kOk;
using trashtest::kTrashOwn;
using trashtest::TrashFixture;


// Every entry below `top` with its content ("/" for a folder).
std::map<std::string, std::string> snapshot(const fs::path& top) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    std::string content = "/";
    if (!e.is_directory()) {
      std::ifstream in(e.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    out[fs::relative(e.path(), top).string()] = content;
  }
  return out;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

class TrashOwnFolders : public TrashFixture {};

TEST_F(TrashOwnFolders, AFolderMountedOnTheTrashOrItsFoldersIsNeverTouched) {
  // A precious folder that looks like a Trash itself, so that whichever of
  // the three it is mounted on, it offers items and records to act on.
  const fs::path precious = home() / "precious";
  fs::create_directories(precious / "files");
  fs::create_directories(precious / "info");
  std::ofstream(precious / "p.txt") << "p";
  std::ofstream(precious / "x.trashinfo") << "[Trash Info]\nPath=/nowhere/x\n";
  std::ofstream(precious / "files/q.txt") << "q";
  std::ofstream(precious / "info/q.txt.trashinfo") << "[Trash Info]\nPath=" << (home() / "q.txt").string() << "\n";
  // The Trash's own item, under whatever is mounted on info/.
  const std::string own_was = (home() / "own.txt").string();
  add_item("own.txt", "own", &own_was);
  const auto before = snapshot(precious);

  struct Case {
    fs::path onto;
    fs::path item;  // an item the mount makes appear in the Trash
  };
  const Case cases[] = {{trash(), trash() / "files/q.txt"},
                        {trash() / "files", trash() / "files/p.txt"},
                        {trash() / "info", trash() / "files/own.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onto.string());
    const std::string wrapper = bind_mount_wrapper(precious, c.onto);
    SKIP_WITHOUT_MOUNTS(wrapper);
    std::ofstream(home() / "victim.txt") << "v";
    auto replies = send_all({{"list_trash", json::object()},
                             {"empty_trash", json::object()},
                             {"delete_permanent", {{"path", c.item.string()}}},
                             {"delete_path", {{"path", c.item.string()}}},
                             {"delete_path", {{"path", (home() / "victim.txt").string()}}},
                             {"restore_trash", {{"trashPath", c.item.string()}}}},
                            wrapper);
    EXPECT_EQ(replies[0], R"({"reply":{"success":true,"data":[]}})");
    EXPECT_EQ(replies[1], kOk);
    EXPECT_EQ(replies[2], fail(kTrashOwn + c.item.string()));
    EXPECT_EQ(replies[3], fail(kTrashOwn + c.item.string()));
    EXPECT_TRUE(replies[4].starts_with(R"({"reply":{"success":false,"error":"Failed to move to trash: )")) << replies[4];
    EXPECT_TRUE(replies[5].starts_with(R"({"reply":{"success":false,)")) << replies[5];
    EXPECT_EQ(snapshot(precious), before);
    EXPECT_EQ(read(home() / "victim.txt"), "v");
    EXPECT_FALSE(fs::exists(home() / "q.txt"));
    EXPECT_FALSE(fs::exists(home() / "p.txt"));
    EXPECT_FALSE(fs::exists(home() / "own.txt"));
    EXPECT_EQ(read(trash() / "files/own.txt"), "own");
  }
}

TEST_F(TrashOwnFolders, AnItemAlreadyInTheTrashIsNotMovedIntoItAgain) {
  const std::string photo_was = (home() / "photo.jpg").string(), album_was = (home() / "album").string();
  add_item("photo.jpg", "jpeg", &photo_was);
  fs::create_directories(trash() / "files/album");
  std::ofstream(trash() / "files/album/inner.jpg") << "inner";
  std::ofstream(trash() / "info/album.trashinfo") << "[Trash Info]\nPath=" << album_was << "\n";
  const auto before = snapshot(trash());

  const fs::path items[] = {trash() / "files/photo.jpg", trash() / "files/album", trash() / "files/album/inner.jpg"};
  std::vector<std::pair<std::string, json>> calls;
  for (const auto& item : items) calls.push_back({"delete_path", {{"path", item.string()}}});
  calls.push_back({"list_trash", json::object()});
  auto replies = send_all(calls);
  for (std::size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(items[i].string());
    EXPECT_EQ(replies[i], fail(fmt::format(fmt::runtime(entries::kAlreadyInTrash), items[i].string())));
  }
  EXPECT_EQ(snapshot(trash()), before);
  EXPECT_EQ(json::parse(replies.back())["reply"]["data"].size(), 2u) << replies.back();

  // Such an item still goes for good, and a file beside the Trash still goes into it.
  std::ofstream(home() / "beside.txt") << "b";
  EXPECT_EQ(send("delete_permanent", {{"path", (trash() / "files/photo.jpg").string()}}), kOk);
  EXPECT_EQ(send("delete_path", {{"path", (home() / "beside.txt").string()}}), kOk);
  EXPECT_EQ(names_in(trash() / "files"), (std::set<std::string>{"album", "beside.txt"}));
  EXPECT_EQ(names_in(trash() / "info"), (std::set<std::string>{"album.trashinfo", "beside.txt.trashinfo"}));
}

// The page asks before a move to the Trash: "check" answers the move's own
// refusal (or success) first and moves nothing, so the user is never asked
// about an item the move would refuse.
TEST_F(TrashOwnFolders, ACheckedMoveSaysWhyAndMovesNothing) {
  const std::string photo_was = (home() / "photo.jpg").string();
  add_item("photo.jpg", "jpeg", &photo_was);
  std::ofstream(home() / "beside.txt") << "b";
  const auto before = snapshot(trash());
  const fs::path in_trash = trash() / "files/photo.jpg";
  struct Case {
    fs::path path;
    std::string reply;
  };
  const Case cases[] = {
      {in_trash, fail(fmt::format(fmt::runtime(entries::kAlreadyInTrash), in_trash.string()))},
      {home() / "beside.txt", kOk},
      {trash() / "files", fail(kTrashOwn + (trash() / "files").string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(send("delete_path", {{"path", c.path.string()}, {"check", true}}), c.reply);
  }
  EXPECT_EQ(snapshot(trash()), before);
  EXPECT_TRUE(fs::exists(home() / "beside.txt"));
  // A "check" that is not a boolean is refused, never taken as a move.
  const std::string odd = send("delete_path", {{"path", (home() / "beside.txt").string()}, {"check", "yes"}});
  EXPECT_NE(odd.find("invalid args `check` for command `delete_path`"), std::string::npos) << odd;
  EXPECT_TRUE(fs::exists(home() / "beside.txt"));
  // "check": false is the move itself.
  EXPECT_EQ(send("delete_path", {{"path", (home() / "beside.txt").string()}, {"check", false}}), kOk);
  EXPECT_FALSE(fs::exists(home() / "beside.txt"));
}

TEST(UnusableTrashRefusal, TakesThePathAsSent) {
  // A Trash whose files/ is a link is unusable; a folder beside it whose
  // name differs only by white space at its end is not that Trash.
  testsupport::TempDir dir;
  const fs::path base = dir.path() / "Trash";
  fs::create_directories(base / "info");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", base / "files");
  const std::vector<platform::TrashPlace> places{{base, {}, true}};
  struct Case {
    std::string sent;
    bool refused;
  };
  const Case cases[] = {{base.string(), true},
                        {(base / "files/a").string(), true},
                        {base.string() + " ", false},
                        {base.string() + "\n", false},
                        {base.string() + "-other/a", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    auto refusal = entries::unusable_trash_refusal(c.sent, places);
    EXPECT_EQ(refusal.has_value(), c.refused);
    if (refusal) {
      EXPECT_EQ(*refusal, kTrashOwn + c.sent);
    }
  }
}

}  // namespace
