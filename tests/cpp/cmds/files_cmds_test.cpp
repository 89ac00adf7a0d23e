// Icons, previews, folder statistics, the Downloads list and the storage
// commands, through the headless driver with exact reply bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "platform/base64.h"
#include "platform/folders.h"
#include "support/picture_fixture.h"
#include "support/png_fixture.h"

namespace {

using filetests::Sandbox;
using nlohmann::json;
using filetests::request;

std::string reply(int id, const std::string& body) { return R"({"id":)" + std::to_string(id) + R"(,"reply":)" + body + "}"; }

// The replies by id, whatever order the asynchronous ones came in.
std::map<int, std::string> by_id(const std::vector<std::string>& lines) {
  std::map<int, std::string> out;
  for (const auto& line : lines) {
    json parsed = json::parse(line, nullptr, false);
    if (parsed.is_object() && parsed.contains("id") && parsed["id"].is_number()) out[parsed["id"].get<int>()] = line;
  }
  return out;
}

std::vector<std::uint8_t> decode_base64(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    acc = (acc << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST(GetIcon, GivesSixteenBySixteenPixelsOfTheTheme) {
  Sandbox box;
  auto icon_env = box.env();
  icon_env["XDG_DATA_DIRS"] = "/usr/share";  // where the icon themes are
  auto lines = filetests::run_driver_with({request(1, "get_icon", {{"path", "txt"}, {"isDir", false}}),
                                           request(2, "get_icon", {{"path", "report.pdf"}, {"isDir", false}}),
                                           request(3, "get_icon", {{"path", ""}, {"isDir", false}}),
                                           request(4, "get_icon", {{"path", "ignored.txt"}, {"isDir", true}}),
                                           request(5, "get_icon", {{"path", "txt"}})},
                                          icon_env);
  ASSERT_EQ(lines.size(), 5u);
  // The icons are drawn off the command thread: the answers come as they are ready.
  auto answer = [&](int id) {
    const long at = filetests::answer_index(lines, id);
    return at < 0 ? std::string() : lines[static_cast<std::size_t>(at)];
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(answer(i + 1));
    json got = json::parse(answer(i + 1));
    ASSERT_TRUE(got["reply"]["success"].get<bool>());
    std::string data = got["reply"]["data"];
    if (data.empty()) GTEST_SKIP() << "no icon theme installed";
    ASSERT_EQ(data.size(), 1368u);
    auto pixels = decode_base64(data);
    ASSERT_EQ(pixels.size(), 1024u);
    int visible = 0;
    for (std::size_t p = 3; p < pixels.size(); p += 4) visible += pixels[p] > 0;
    EXPECT_GT(visible, 16) << "the icon shows something";
  }
  EXPECT_NE(json::parse(answer(1))["reply"]["data"], json::parse(answer(4))["reply"]["data"]) << "a folder is not a text file";
  EXPECT_EQ(answer(5), R"({"id":5,"reject":"invalid args `isDir` for command `get_icon`: command get_icon missing required key isDir"})");
}

TEST(GetFilePreview, AnswersAThumbnailAsAPng) {
  Sandbox box;
  auto pic = box.root.write("x.GIF", testsupport::gif_frames(1, 1, 1, {30, 60, 90}));
  const std::string thumbnail = platform::base64_encode(testsupport::png_filled(1, 1, {30, 60, 90}));
  auto lines = filetests::run_driver_with({request(1, "get_file_preview", {{"path", pic.string()}}),
                                           request(2, "get_file_preview", {{"path", "/nope.txt"}}),
                                           request(3, "get_file_preview", {{"path", "x.png"}})},
                                          box.env());
  // Read on the pool: the answers come as they are ready, in any order.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       reply(1, R"({"success":true,"data":{"base64":")" + thumbnail + R"(","mime":"image/png"}})"),
                       reply(2, R"({"success":false,"error":"not previewable"})"),
                       reply(3, R"({"success":false,"error":"unreadable file"})")}));
}

// Pictures that took the page's process gigabytes or a script minutes when
// the page decoded them: each is refused on its header, every reply comes,
// and a sound picture beside them still gets its thumbnail.
TEST(GetFilePreview, RefusesCostlyPicturesAndAnswersEveryCall) {
  Sandbox box;
  const std::vector<std::string> paths = {
      box.root.write("huge.png", testsupport::png_claiming(20000, 20000)).string(),
      box.root.write("scans.jpg", testsupport::jpeg_grey(8, 8, 150000)).string(),
      box.root.write("frames.gif", testsupport::gif_frames(2, 2, 20000, {})).string(),
      box.root.write("fine.jpg", testsupport::jpeg_grey(8, 8)).string(),
  };
  std::vector<std::string> requests;
  for (std::size_t i = 0; i < paths.size(); ++i) requests.push_back(request(static_cast<int>(i + 1), "get_file_preview", {{"path", paths[i]}}));
  auto got = by_id(filetests::run_driver_with(requests, box.env()));
  const std::string refused = R"({"success":false,"error":"file too large for preview"})";
  EXPECT_EQ(got[1], reply(1, refused));
  EXPECT_EQ(got[2], reply(2, refused));
  EXPECT_EQ(got[3], reply(3, refused));
  EXPECT_EQ(got[4], reply(4, R"({"success":true,"data":{"base64":")" +
                                 platform::base64_encode(testsupport::png_filled(8, 8, {128, 128, 128})) + R"(","mime":"image/png"}})"));
}

TEST(GetDirStats, RepliesWithThePathAsSent) {
  Sandbox box;
  // "tree " (a trailing blank) beside "tree": the reply counts the one sent.
  box.root.write("tree /a/one", "1");
  box.root.write("tree /ten", "0123456789");
  box.root.write("tree/other", "another");
  auto file = box.root.write("file", "x");
  std::string padded = (box.root.path() / "tree ").string();
  auto got = by_id(filetests::run_driver_with({request(1, "get_dir_stats", {{"path", padded}}),
                                               request(2, "get_dir_stats", {{"path", file.string()}}),
                                               request(3, "get_dir_stats", {{"path", "rel"}}),
                                               request(4, "get_dir_stats", {{"path", 1}})},
                                              box.env()));
  EXPECT_EQ(got[1], reply(1, R"({"success":true,"data":{"dirs":1,"errors":0,"files":2,"path":)" + json(padded).dump() +
                                 R"(,"total_bytes":11,"truncated":false}})"));
  EXPECT_EQ(got[2], reply(2, R"({"success":false,"error":"Not a directory"})"));
  EXPECT_EQ(got[3], reply(3, R"({"success":false,"error":"Only absolute paths are allowed"})"));
  EXPECT_TRUE(got[4].starts_with(R"({"id":4,"reject":"invalid args `path` for command `get_dir_stats`)")) << got[4];
}

TEST(GetDirStats, CountsAFolderItCannotListAsAnError) {
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
    GTEST_SKIP() << "cannot run the driver as an unprivileged user (setpriv as root)";
  Sandbox box;
  auto top = box.root.path() / "top";
  box.root.write("top/open/f", "abc");
  box.root.write("top/locked/hidden", "x");
  std::filesystem::permissions(box.root.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(box.home, std::filesystem::perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(box.config, std::filesystem::perms::all, std::filesystem::perm_options::add);
  for (const auto& d : {top, top / "open"})
    std::filesystem::permissions(d, std::filesystem::perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(top / "open/f", std::filesystem::perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(top / "locked", std::filesystem::perms::owner_all);
  auto lines = filetests::run_driver_with({request(1, "get_dir_stats", {{"path", top.string()}})}, box.env(),
                                          "setpriv --reuid=65534 --regid=65534 --clear-groups");
  EXPECT_EQ(lines, std::vector<std::string>{reply(1, R"({"success":true,"data":{"dirs":2,"errors":1,"files":1,"path":)" +
                                                         json(top.string()).dump() +
                                                         R"(,"total_bytes":3,"truncated":false}})")});
}

TEST(ListDownloadsCandidates, ListsTheXdgDownloadsFolder) {
  Sandbox box;
  box.root.write("home/Fetched/setup.exe.crdownload", "12345");
  box.root.write("home/Fetched/fresh.txt", "x");
  std::ofstream(box.config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  auto lines = filetests::run_driver_with({request(1, "list_downloads_candidates")}, box.env());
  std::string folder = (box.home / "Fetched").string();
  EXPECT_EQ(lines, std::vector<std::string>{reply(
                       1, R"({"success":true,"data":{"files":[{"age_days":0,"is_large":false,"is_old":false,"is_temp":true,)"
                          R"("name":"setup.exe.crdownload","path":)" +
                              json(folder + "/setup.exe.crdownload").dump() +
                              R"(,"size":5,"size_human":"5 B"}],"path":)" + json(folder).dump() + "}}")});

  std::filesystem::remove_all(box.home / "Fetched");
  lines = filetests::run_driver_with({request(1, "list_downloads_candidates")}, box.env());
  EXPECT_EQ(lines, std::vector<std::string>{reply(1, R"({"success":false,"error":"Downloads folder not found"})")});
}

// A download folder set to the home folder (the desktop's way of saying
// there is none) or to the root is no Downloads folder: neither command
// offers the files there, both say why.
TEST(ListDownloadsCandidates, TheHomeFolderOrTheRootIsNoDownloadsFolder) {
  const std::string no_folder = R"({"success":false,"error":)" + json(platform::kNoDownloadsFolder).dump() + "}";
  for (const std::string value : {"$HOME", "$HOME/", "/"}) {
    SCOPED_TRACE(value);
    Sandbox box;
    box.root.write("home/old-installer.tmp", "12345");
    std::ofstream(box.config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << value << "\"\n";
    auto lines = by_id(filetests::run_driver_with(
        {request(1, "list_downloads_candidates"), request(2, "get_downloads_dir")}, box.env()));
    EXPECT_EQ(lines[1], reply(1, no_folder));
    EXPECT_EQ(lines[2], reply(2, no_folder));
  }
  // Without the setting, a ~/Downloads that leads to the home folder or the
  // root is no Downloads folder either.
  for (const std::string target : {"HOME", "HOME/.", "/"}) {
    SCOPED_TRACE(target);
    Sandbox box;
    box.root.write("home/old-installer.tmp", "12345");
    std::filesystem::create_directory_symlink(target.starts_with("HOME") ? box.home.string() + target.substr(4) : target,
                                              box.home / "Downloads");
    auto lines = by_id(filetests::run_driver_with(
        {request(1, "list_downloads_candidates"), request(2, "get_downloads_dir")}, box.env()));
    EXPECT_EQ(lines[1], reply(1, no_folder));
    EXPECT_EQ(lines[2], reply(2, no_folder));
  }
}

TEST(Apfs, FixedFailuresAndTheStoredSchedule) {
  Sandbox box;
  auto lines = by_id(filetests::run_driver_with({request(1, "run_apfs_cleanup", {{"any", 1}}),
                                                 request(2, "list_apfs_volumes"),
                                                 request(3, "delete_local_snapshot", {{"volume", "/"}}),
                                                 request(4, "delete_local_snapshot", {{"volume", 5}}),
                                                 request(5, "get_apfs_schedule"),
                                                 request(6, "set_apfs_schedule", {{"schedule", {{"enabled", true}}}}),
                                                 request(7, "get_apfs_schedule"),
                                                 request(8, "set_apfs_schedule", {{"schedule", nullptr}}),
                                                 request(9, "get_apfs_schedule"),
                                                 request(10, "set_apfs_schedule")},
                                                box.env()));
  EXPECT_EQ(lines[1], reply(1, R"({"success":false,"error":"APFS cleanup is only available on macOS"})"));
  EXPECT_EQ(lines[2], reply(2, R"({"success":false,"error":"APFS & Purgeable is only available on macOS"})"));
  EXPECT_EQ(lines[3], reply(3, R"({"success":false,"error":"APFS & Purgeable is only available on macOS"})"));
  EXPECT_TRUE(lines[4].starts_with(R"({"id":4,"reject":"invalid args `volume`)")) << lines[4];
  EXPECT_EQ(lines[5], reply(5, R"({"success":true,"data":{"enabled":false,"frequency":"daily","last_run":null,"retention_days":7}})"));
  EXPECT_EQ(lines[6], reply(6, R"({"success":true})"));
  EXPECT_EQ(lines[7], reply(7, R"({"success":true,"data":{"enabled":true}})"));
  EXPECT_EQ(lines[9], reply(9, R"({"success":true,"data":null})"));
  EXPECT_TRUE(lines[10].starts_with(R"({"id":10,"reject":"invalid args `schedule`)")) << lines[10];
}

TEST(Apfs, AFailedSaveIsReported) {
  Sandbox box;
  std::filesystem::create_directories(box.config / "vantorel");
  std::ofstream(box.config / "vantorel/settings.json") << "[1,2]";
  auto lines = by_id(filetests::run_driver_with({request(1, "set_apfs_schedule", {{"schedule", 5}}),
                                                 request(2, "get_apfs_schedule")},
                                                box.env()));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], reply(1, R"({"success":false,"error":"Failed to save settings"})"));
  EXPECT_EQ(lines[2], reply(2, R"({"success":true,"data":{"enabled":false,"frequency":"daily","last_run":null,"retention_days":7}})"));
  std::ifstream kept(box.config / "vantorel/settings.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "[1,2]");
}

}  // namespace
