// "." and ".." are resolved by the system, after the link before them, so
// their text alone never says which entry a path names: the commands that
// act on a path refuse them (and a "/" after a file's name) and touch
// nothing, and the scan root and the Downloads folder are taken as the
// system resolves them, so every path the page is shown reaches the entry
// it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/trash_fixture.h"
#include "support/driver_pipe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using trashtest::fail;
using trashtest::kOk;
using trashtest::TrashFixture;

class DotPaths : public TrashFixture {
 protected:
  // X/a.txt; R/elsewhere/d with a file each in R/elsewhere and d; F/lnk a
  // link to R/elsewhere/d, beside a look-alike F/victim.txt.
  DotPaths() {
    fs::create_directories(x());
    std::ofstream(x() / "a.txt") << "a";
    fs::create_directories(elsewhere() / "d");
    std::ofstream(elsewhere() / "victim.txt") << "shown";
    std::ofstream(elsewhere() / "d/inner.txt") << "inner";
    fs::create_directories(f());
    std::ofstream(f() / "victim.txt") << "never shown";
    fs::create_directory_symlink(elsewhere() / "d", f() / "lnk");
  }
  fs::path x() const { return home() / "X"; }
  fs::path f() const { return home() / "F"; }
  fs::path elsewhere() const { return dir_.path() / "R/elsewhere"; }

  // Every file of the fixture, with its content, for "nothing changed".
  std::vector<std::pair<fs::path, std::string>> files() const {
    std::vector<std::pair<fs::path, std::string>> out;
    for (const auto& p : {x() / "a.txt", elsewhere() / "victim.txt", elsewhere() / "d/inner.txt", f() / "victim.txt"})
      out.push_back({p, fs::exists(p) ? read(p) : std::string("<gone>")});
    return out;
  }
};

TEST_F(DotPaths, DeletingCommandsRefuseDotsAndASlashAfterAFile) {
  const std::string dot = "Path must not contain . or ..: ";
  const std::vector<std::string> refused{
      (x() / "a.txt").string() + "/..", (x() / "missing").string() + "/..", (f() / "lnk").string() + "/..",
      (x() / "a.txt").string() + "/",   x().string() + "/./a.txt",          (f() / "lnk").string() + "/",
      x().string() + "/.",              x().string() + "/..//",
  };
  const auto before = files();
  std::vector<std::pair<std::string, json>> calls;
  for (const std::string cmd : {"delete_permanent", "delete_path"})
    for (const auto& path : refused) calls.push_back({cmd, {{"path", path}}});
  const auto replies = send_all(calls);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].first + " " + calls[i].second["path"].get<std::string>());
    EXPECT_EQ(replies[i], fail(dot + calls[i].second["path"].get<std::string>()));
  }
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(fs::is_symlink(f() / "lnk"));
  EXPECT_FALSE(fs::exists(trash() / "files"));
  // A "/" after a folder's name still names that folder.
  EXPECT_EQ(send("delete_permanent", {{"path", x().string() + "/"}}), kOk);
  EXPECT_FALSE(fs::exists(x()));
}

TEST_F(DotPaths, RestoreRefusesDotsInItsPaths) {
  const std::string recorded = (home() / "docs/notes.txt").string();
  const auto item = add_item("notes.txt", "n", &recorded);
  const std::string dotted_item = (trash() / "files/../files/notes.txt").string();
  const std::string dotted_dest = (home() / "docs/../docs/notes.txt").string();
  EXPECT_EQ(send("restore_trash", {{"trashPath", dotted_item}}), fail("Path must not contain . or ..: " + dotted_item));
  EXPECT_EQ(send("restore_trash", {{"trashPath", item.string()}, {"originalPath", dotted_dest}}),
            fail("Path must not contain . or ..: " + dotted_dest));
  EXPECT_EQ(read(item), "n");
  EXPECT_FALSE(fs::exists(home() / "docs"));
}

TEST_F(DotPaths, AScanOfADotDotRootShowsAndDeletesWhatTheSystemMeans) {
  testsupport::DriverSession driver(testsupport::DriverOptions{
      .config_home = config(), .env = {{"HOME", home().string()}}, .wrapper = {}, .driver = {}});
  const std::string root = (f() / "lnk").string() + "/..";
  ASSERT_EQ(driver.call("start_scan", json{{"path", root}}).reply["success"], true);
  ASSERT_TRUE(driver.wait_event("scan:complete"));
  const auto result = driver.call("get_scan_result").reply;
  ASSERT_EQ(result["success"], true) << result.dump();
  EXPECT_EQ(result["data"]["root_info"]["root_path"], elsewhere().string());
  EXPECT_EQ(result["data"]["stats"]["total_files"], 2);
  const auto hits = driver.call("search_tree", json{{"query", "victim"}}).reply["data"];
  ASSERT_EQ(hits.size(), 1u) << hits.dump();
  const std::string shown = hits[0]["path"];
  EXPECT_EQ(shown, (elsewhere() / "victim.txt").string());
  // The page builds the row's path on root_info's "root_path".
  EXPECT_EQ(shown, result["data"]["root_info"]["root_path"].get<std::string>() + "/victim.txt");
  EXPECT_EQ(driver.call("delete_permanent", json{{"path", shown}}).reply["success"], true);
  driver.finish();
  EXPECT_FALSE(fs::exists(elsewhere() / "victim.txt"));
  EXPECT_EQ(read(f() / "victim.txt"), "never shown");
  EXPECT_EQ(read(elsewhere() / "d/inner.txt"), "inner");
}

TEST_F(DotPaths, TheDownloadsCleanUpListsAndTrashesTheFolderTheSystemMeans) {
  // "$HOME/lnk/../Downloads": the system goes through the link, then up.
  fs::create_directory_symlink(elsewhere() / "d", home() / "lnk");
  fs::create_directories(elsewhere() / "Downloads");
  fs::create_directories(home() / "Downloads");
  std::ofstream(elsewhere() / "Downloads/setup.part") << "listed";
  std::ofstream(home() / "Downloads/setup.part") << "look-alike";
  std::ofstream(config() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/lnk/../Downloads\"\n";

  const auto listed = json::parse(send("list_downloads_candidates", json::object()));
  const auto& data = listed["reply"]["data"];
  ASSERT_EQ(listed["reply"]["success"], true) << listed.dump();
  const std::string folder = (elsewhere() / "Downloads").string();
  EXPECT_EQ(data["path"], folder);
  ASSERT_EQ(data["files"].size(), 1u);
  EXPECT_EQ(data["files"][0]["path"], folder + "/setup.part");

  EXPECT_EQ(send("delete_path", {{"path", data["files"][0]["path"]}}), kOk);
  EXPECT_FALSE(fs::exists(elsewhere() / "Downloads/setup.part"));
  EXPECT_EQ(read(home() / "Downloads/setup.part"), "look-alike");
  EXPECT_EQ(read(trash() / "files/setup.part"), "listed");
}

}  // namespace
