// File names that are not UTF-8, through the driver as the page meets them:
// each path is taken from the reply that lists it and sent back unchanged,
// and the command must act on that exact file while a look-alike (the same
// name with real U+FFFD characters) stays untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "cmds/recording_file_manager.h"
#include "ipc/reply.h"
#include "platform/base64.h"
#include "support/driver_pipe.h"
#include "support/picture_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr testsupport::Rgb kRightColour{10, 20, 30};
constexpr testsupport::Rgb kLookAlikeColour{200, 0, 0};
using nlohmann::json;

const std::string kBad = "bad-\xff\xfe-name.bin";                    // 70,000 bytes
const std::string kLookAlike = "bad-\xEF\xBF\xBD\xEF\xBF\xBD-name.bin";  // 100 bytes

std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// The byte of each name, a look-alike beside it, and the places the listing
// commands read: a scanned folder, the home trash and the Downloads folder.
struct Box {
  filetests::Sandbox sandbox;
  fs::path folder = sandbox.root.path() / "names";
  fs::path trash = sandbox.data / "Trash";
  fs::path downloads = sandbox.home / "Downloads";

  Box() {
    write(folder / kBad, std::string(70000, 'a'));
    write(folder / kLookAlike, std::string(100, 'b'));
  }

  // An item in the home trash with its record, as a file manager leaves it.
  void trashed(const std::string& name, const std::string& content, const fs::path& original) const {
    write(trash / "files" / name, content);
    fs::create_directories(trash / "info");
    std::string escaped;  // the record keeps bytes beyond ASCII as %XX
    for (unsigned char c : original.string()) escaped += c < 0x80 ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
    std::ofstream(trash / "info" / (name + ".trashinfo"))
        << "[Trash Info]\nPath=" << escaped << "\nDeletionDate=2024-02-26T08:41:29\n";
  }

  // Names in the trash's files/ folder and the size of each.
  std::map<std::string, std::uintmax_t> in_trash() const {
    std::map<std::string, std::uintmax_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(trash / "files", ec)) out[entry.path().filename()] = entry.file_size();
    return out;
  }
};

// The row of `rows` whose `key` holds `value`.
json row_with(const json& rows, const std::string& key, const json& value) {
  for (const auto& row : rows)
    if (row.value(key, json()) == value) return row;
  ADD_FAILURE() << "no row with " << key << " = " << value.dump() << " in " << ipc::dump_json(rows);
  return json::object();
}

// Scans the fixture folder and gives the path of the 70,000-byte row, as the
// search reply carries it.
std::string scanned_path(testsupport::DriverSession& driver, const Box& box) {
  EXPECT_EQ(driver.call("start_scan", json{{"path", box.folder.string()}}).reply["success"], true);
  EXPECT_TRUE(driver.wait_event("scan:complete"));
  auto hits = driver.call("search_tree", json{{"query", "name.bin"}});
  EXPECT_NE(hits.raw.find(R"("name":"bad-\udcff\udcfe-name.bin")"), std::string::npos) << hits.raw;
  EXPECT_NE(hits.raw.find("\"name\":\"" + kLookAlike + "\""), std::string::npos) << hits.raw;
  return row_with(hits.reply["data"], "size", 70000)["path"];
}

struct Case {
  std::string label;
  // Puts what the case needs in place; gives the file the action must reach
  // and the look-alike it must leave alone.
  std::function<std::pair<fs::path, fs::path>(Box&)> setup;
  // Reads the path from its listing and sends the action; gives the reply.
  std::function<json(testsupport::DriverSession&, const Box&)> act;
  // What is true afterwards when the exact file, and only it, was acted on.
  std::function<void(const Box&, const fs::path& target, const fs::path& other, const json& reply)> check;
};

const auto kTheFixture = [](Box& box) { return std::pair{box.folder / kBad, box.folder / kLookAlike}; };

TEST(ByteNames, EachCommandActsOnTheExactFileNamed) {
  filetests::RecordingFileManager manager;
  const std::vector<Case> cases = {
      {"delete_path of a scanned row", kTheFixture,
       [](testsupport::DriverSession& d, const Box& box) {
         return d.call("delete_path", {{"path", scanned_path(d, box)}}).reply;
       },
       [](const Box& box, const fs::path& target, const fs::path& other, const json& reply) {
         EXPECT_EQ(reply["success"], true) << ipc::dump_json(reply);
         EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
         EXPECT_EQ(content_of(other), std::string(100, 'b'));
         EXPECT_EQ(box.in_trash(), (std::map<std::string, std::uintmax_t>{{kBad, 70000}}));
       }},
      {"delete_permanent of a scanned row", kTheFixture,
       [](testsupport::DriverSession& d, const Box& box) {
         return d.call("delete_permanent", {{"path", scanned_path(d, box)}}).reply;
       },
       [](const Box& box, const fs::path& target, const fs::path& other, const json& reply) {
         EXPECT_EQ(reply["success"], true) << ipc::dump_json(reply);
         EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
         EXPECT_EQ(content_of(other), std::string(100, 'b'));
         EXPECT_TRUE(box.in_trash().empty());
       }},
      {"get_file_preview of a picture",
       [](Box& box) {
         write(box.folder / "pic-\xff.png", testsupport::png_filled(1, 1, kRightColour));
         write(box.folder / "pic-\xEF\xBF\xBD.png", testsupport::png_filled(2, 2, kLookAlikeColour));
         return std::pair{box.folder / "pic-\xff.png", box.folder / "pic-\xEF\xBF\xBD.png"};
       },
       [](testsupport::DriverSession& d, const Box& box) {
         EXPECT_EQ(d.call("start_scan", json{{"path", box.folder.string()}}).reply["success"], true);
         EXPECT_TRUE(d.wait_event("scan:complete"));
         auto hits = d.call("search_tree", json{{"query", ".png"}}).reply["data"];
         const auto size = testsupport::png_filled(1, 1, kRightColour).size();
         return d.call("get_file_preview", {{"path", row_with(hits, "size", size)["path"]}}).reply;
       },
       [](const Box&, const fs::path&, const fs::path& other, const json& reply) {
         // The thumbnail of the right picture: one pixel of its colour.
         const std::string thumbnail = platform::base64_encode(testsupport::png_filled(1, 1, kRightColour));
         EXPECT_EQ(reply, (json{{"success", true}, {"data", {{"base64", thumbnail}, {"mime", "image/png"}}}}));
         EXPECT_EQ(content_of(other), testsupport::png_filled(2, 2, kLookAlikeColour));
       }},
      {"open_explorer of a scanned row", kTheFixture,
       [&manager](testsupport::DriverSession& d, const Box& box) {
         return d.call("open_explorer", {{"path", scanned_path(d, box)}}).reply;
       },
       [&manager](const Box& box, const fs::path&, const fs::path&, const json& reply) {
         EXPECT_EQ(reply["success"], true) << ipc::dump_json(reply);
         std::vector<std::string> calls;
         for (int i = 0; i < 500 && calls.empty(); ++i) {
           calls = manager.calls();
           if (calls.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }
         EXPECT_EQ(calls, std::vector<std::string>{"ShowItems file://" + box.folder.string() + "/bad-%FF%FE-name.bin"});
       }},
      {"restore_trash of one of two rows that differ in a byte",
       [](Box& box) {
         box.trashed("n\xff" "a.txt", "ff", box.sandbox.home / "n\xff" "a.txt");
         box.trashed("n\xfe" "a.txt", "fe", box.sandbox.home / "n\xfe" "a.txt");
         return std::pair{box.sandbox.home / "n\xff" "a.txt", box.trash / "files" / "n\xfe" "a.txt"};
       },
       [](testsupport::DriverSession& d, const Box&) {
         auto rows = d.call("list_trash");
         EXPECT_NE(rows.raw.find(R"("name":"n\udcffa.txt")"), std::string::npos) << rows.raw;
         const json list = rows.reply["data"];
         EXPECT_EQ(list.size(), 2u);
         if (list.size() == 2u) {
           EXPECT_NE(list[0]["path"], list[1]["path"]);
         }
         auto row = row_with(list, "name", "n\xff" "a.txt");
         return d.call("restore_trash", {{"trashPath", row["path"]}, {"originalPath", row["original_path"]}}).reply;
       },
       [](const Box& box, const fs::path& target, const fs::path& other, const json& reply) {
         EXPECT_TRUE(reply == (json{{"success", true}, {"data", {{"restored_to", target.string()}}}})) << ipc::dump_json(reply);
         EXPECT_EQ(content_of(target), "ff");
         EXPECT_EQ(content_of(other), "fe");
         EXPECT_FALSE(fs::exists(box.sandbox.home / "n\xfe" "a.txt"));
       }},
      {"removal of a Downloads candidate",
       [](Box& box) {
         write(box.downloads / "old\xff.tmp", "partial");
         write(box.downloads / "old\xEF\xBF\xBD.tmp", "look-alike");
         return std::pair{box.downloads / "old\xff.tmp", box.downloads / "old\xEF\xBF\xBD.tmp"};
       },
       [](testsupport::DriverSession& d, const Box&) {
         auto listing = d.call("list_downloads_candidates");
         EXPECT_NE(listing.raw.find(R"("name":"old\udcff.tmp")"), std::string::npos) << listing.raw;
         auto row = row_with(listing.reply["data"]["files"], "size", 7);
         return d.call("delete_path", {{"path", row["path"]}}).reply;
       },
       [](const Box& box, const fs::path& target, const fs::path& other, const json& reply) {
         EXPECT_EQ(reply["success"], true) << ipc::dump_json(reply);
         EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
         EXPECT_EQ(content_of(other), "look-alike");
         EXPECT_EQ(box.in_trash(), (std::map<std::string, std::uintmax_t>{{"old\xff.tmp", 7}}));
       }},
      {"deletion of a duplicate",
       [](Box& box) {
         fs::remove_all(box.folder);
         write(box.folder / "dup-\xff.dat", "same content");
         write(box.folder / "dup-\xEF\xBF\xBD.dat", "same content");
         return std::pair{box.folder / "dup-\xff.dat", box.folder / "dup-\xEF\xBF\xBD.dat"};
       },
       [](testsupport::DriverSession& d, const Box& box) {
         d.call("find_duplicates", {{"path", box.folder.string()}});
         wait_dups_done(d);
         auto page = d.call("get_dup_result");
         EXPECT_NE(page.raw.find(R"(/dup-\udcff.dat")"), std::string::npos) << page.raw;
         const json files = page.reply["data"]["groups"][0]["files"];
         json wanted;
         for (const auto& path : files)
           if (fs::path(path.get<std::string>()).filename() == "dup-\xff.dat") wanted = path;
         return d.call("delete_permanent", {{"path", wanted}}).reply;
       },
       [](const Box&, const fs::path& target, const fs::path& other, const json& reply) {
         EXPECT_EQ(reply["success"], true) << ipc::dump_json(reply);
         EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
         EXPECT_EQ(content_of(other), "same content");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.label.starts_with("open_explorer") && !manager.ready()) {
      std::cout << "open_explorer case skipped: no dbus-daemon to run a private session bus\n";
      continue;
    }
    Box box;
    auto [target, other] = c.setup(box);
    auto env = box.sandbox.env();
    env["DBUS_SESSION_BUS_ADDRESS"] = manager.ready() ? manager.address() : env["DBUS_SESSION_BUS_ADDRESS"];
    json reply;
    {
      testsupport::DriverSession driver(env);
      reply = c.act(driver, box);
      driver.finish();
    }
    c.check(box, target, other, reply);
  }
}

// A name with real U+FFFD characters is its own file: a path naming it never
// reaches the file whose bytes merely show alike.
TEST(ByteNames, ALookAlikeNeverReachesTheByteName) {
  Box box;
  testsupport::DriverSession driver(box.sandbox.env());
  auto reply = driver.call("delete_permanent", {{"path", (box.folder / kLookAlike).string()}});
  EXPECT_EQ(reply.reply["success"], true) << reply.raw;
  EXPECT_EQ(fs::file_size(box.folder / kBad), 70000u);
  EXPECT_FALSE(fs::exists(box.folder / kLookAlike));
  // And once the look-alike is gone, it names nothing.
  auto again = driver.call("delete_path", {{"path", (box.folder / kLookAlike).string()}});
  EXPECT_EQ(again.reply["success"], false) << again.raw;
  EXPECT_EQ(fs::file_size(box.folder / kBad), 70000u);
}

// The folders the page scans from the Tools menu, answered in the wire form:
// a folder whose name holds a byte that is not UTF-8 is the one scanned, not
// a look-alike beside it whose name holds real U+FFFD characters.
TEST(ByteNames, TheFolderAnswersNameTheExactFolder) {
  struct FolderCase {
    std::string label;
    std::string command;
    // Gives the folder the answer must name and the look-alike folder,
    // after changing the driver's environment as the case needs.
    std::function<std::pair<fs::path, fs::path>(Box&, std::map<std::string, std::string>&)> setup;
  };
  const std::vector<FolderCase> cases = {
      {"get_downloads_dir", "get_downloads_dir",
       [](Box& box, std::map<std::string, std::string>&) {
         std::ofstream(box.sandbox.config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/D\xffl\"\n";
         return std::pair{box.sandbox.home / "D\xffl", box.sandbox.home / "D\xEF\xBF\xBDl"};
       }},
      {"get_home_dir", "get_home_dir",
       [](Box& box, std::map<std::string, std::string>& env) {
         env["HOME"] = (box.sandbox.root.path() / "h\xffme").string();
         return std::pair{box.sandbox.root.path() / "h\xffme", box.sandbox.root.path() / "h\xEF\xBF\xBDme"};
       }},
      {"get_trash_path", "get_trash_path",
       [](Box& box, std::map<std::string, std::string>& env) {
         env["XDG_DATA_HOME"] = (box.sandbox.root.path() / "d\xffta").string();
         return std::pair{box.sandbox.root.path() / "d\xffta/Trash/files",
                          box.sandbox.root.path() / "d\xEF\xBF\xBDta/Trash/files"};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Box box;
    auto env = box.sandbox.env();
    auto [target, other] = c.setup(box, env);
    write(target / "mine.bin", std::string(70000, 'a'));
    write(other / "mine.bin", std::string(100, 'b'));
    testsupport::DriverSession driver(env);
    auto answer = driver.call(c.command);
    ASSERT_EQ(answer.reply["success"], true) << answer.raw;
    EXPECT_NE(answer.raw.find(R"(\udcff)"), std::string::npos) << answer.raw;
    // The page puts the answer into the scan box as it came and scans it.
    EXPECT_EQ(driver.call("start_scan", json{{"path", answer.reply["data"]}}).reply["success"], true);
    ASSERT_TRUE(driver.wait_event("scan:complete"));
    const json hits = driver.call("search_tree", json{{"query", "mine.bin"}}).reply["data"];
    ASSERT_EQ(hits.size(), 1u) << ipc::dump_json(hits);
    EXPECT_EQ(hits[0]["size"], 70000) << ipc::dump_json(hits);
    driver.finish();
  }
}

}  // namespace
