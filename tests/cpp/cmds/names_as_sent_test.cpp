// A name may begin or end with blanks (Unicode ones too) or be nothing but a
// blank: each command that acts on a path takes the text exactly as sent, so
// it reaches that entry and never a sibling or the folder that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/trash_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using trashtest::TrashFixture;

// Folder X with the plain name and each blank-edged look-alike beside it.
const std::vector<std::string> kNames = {"a.txt",       "a.txt ",         " a.txt", " ",
                                         "\xC2\xA0",    "sp\xC2\xA0",     "nl\xC2\x85", "\t",
                                         "\xE3\x80\x80", "ideo\xE3\x80\x80"};

class NamesAsSent : public TrashFixture {
 protected:
  // A folder holding every name of kNames, each file with its name as content.
  fs::path filled(const std::string& folder) const {
    const fs::path dir = home() / folder;
    fs::create_directories(dir);
    for (const auto& name : kNames) std::ofstream(dir / name) << name;
    return dir;
  }

  // Every name of the folder that is still there, in kNames order.
  static std::vector<std::string> left(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& name : kNames)
      if (fs::exists(fs::symlink_status(dir / name))) out.push_back(name);
    return out;
  }
};

TEST_F(NamesAsSent, DeletingABlankEdgedNameRemovesThatEntryOnly) {
  // One folder per command and name, all sent in one run of the driver.
  std::vector<std::pair<std::string, json>> calls;
  std::vector<std::pair<fs::path, std::string>> targets;
  for (const std::string cmd : {"delete_permanent", "delete_path"})
    for (std::size_t i = 1; i < kNames.size(); ++i) {
      const fs::path dir = filled(cmd + "-" + std::to_string(i));
      calls.push_back({cmd, {{"path", (dir / kNames[i]).string()}}});
      targets.push_back({dir, kNames[i]});
    }
  const auto replies = send_all(calls);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const auto& [dir, name] = targets[k];
    SCOPED_TRACE(calls[k].first + " [" + name + "]");
    EXPECT_EQ(replies[k], trashtest::kOk);
    std::vector<std::string> expected;
    for (const auto& other : kNames)
      if (other != name) expected.push_back(other);
    EXPECT_EQ(left(dir), expected);
  }
  // Each trashed item is the one that was sent, with its own content; a
  // name met twice gets the Trash's numbered name.
  std::vector<std::string> trashed;
  for (const auto& entry : fs::directory_iterator(trash() / "files")) trashed.push_back(read(entry.path()));
  std::sort(trashed.begin(), trashed.end());
  std::vector<std::string> sent(kNames.begin() + 1, kNames.end());
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(trashed, sent);
}

TEST_F(NamesAsSent, FolderStatisticsReachTheExactFolder) {
  // "Y/sub " holds three files, "Y/sub" one: each answer counts its own.
  const fs::path y = home() / "Y";
  for (const auto& [name, count] : std::vector<std::pair<std::string, int>>{{"sub", 1}, {"sub ", 3}, {"\xC2\xA0", 2}}) {
    fs::create_directories(y / name);
    for (int i = 0; i < count; ++i) std::ofstream(y / name / std::to_string(i)) << i;
  }
  for (const auto& [name, count] : std::vector<std::pair<std::string, int>>{{"sub", 1}, {"sub ", 3}, {"\xC2\xA0", 2}}) {
    SCOPED_TRACE("[" + name + "]");
    auto reply = json::parse(send("get_dir_stats", {{"path", (y / name).string()}}))["reply"];
    ASSERT_TRUE(reply["success"].get<bool>()) << reply.dump();
    EXPECT_EQ(reply["data"]["files"], count);
  }
  // A text of blanks only names nothing of the user's: refused, not repaired.
  auto blank = json::parse(send("get_dir_stats", {{"path", "   "}}))["reply"];
  EXPECT_FALSE(blank["success"].get<bool>());
}

}  // namespace
