// Icons, previews, folder statistics, the Downloads list and the storage
// commands, through the headless driver with exact reply bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "engines/acts/entries.h"
#include "cmds/trash_fixture.h"
#include "platform/base64.h"
#include "platform/content_reader.h"
#include "platform/folders.h"
#include "support/driver_beside.h"
#include "support/driver_pipe.h"
#include "support/picture_fixture.h"
#include "support/png_fixture.h"

namespace {

using filetests::Sandbox;
using nlohmann::json;
using filetests::request;

// Builds the exact line expected for an answered command, such as
// {"id":1,"reply":{"success":true}}. The body goes in as it stands, so it must already be valid
// JSON with its keys in the order the driver prints them, because the tests compare bytes.
std::string reply(int id, const std::string& body) { return R"({"id":)" + std::to_string(id) + R"(,"reply":)" + body + "}"; }

// The replies by id, whatever order the asynchronous ones came in.
std::map<int, std::string> by_id(const std::vector<std::string>& lines) {
  // The raw line is kept, not the parsed value, so callers can still compare exact bytes. If an id
  // came twice the later line would win, and an id that never came reads as an empty string
  // through operator[], which fails the comparison instead of crashing.
  std::map<int, std::string> out;
  for (const auto& line : lines) {
    // With exceptions turned off, a line that is not JSON parses to a discarded value, which is no
    // object, so the next check skips it.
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
      // Bits already emitted stay in acc and are cut off by the cast to one byte. At most 12 bits
      // are ever waiting, so the older ones shifted out of the 32 are no longer needed.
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
    // A negative index means no line carries that id. The empty string returned then makes the
    // parse or the comparison in the caller fail, where indexing would read outside the vector.
    const long at = filetests::answer_index(lines, id);
    return at < 0 ? std::string() : lines[static_cast<std::size_t>(at)];
  };
  // Only the first four requests can give pixels. The fifth leaves out isDir and is checked below
  // for its exact rejection.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(answer(i + 1));
    json got = json::parse(answer(i + 1));
    ASSERT_TRUE(got["reply"]["success"].get<bool>());
    std::string data = got["reply"]["data"];
    // A successful answer with no data means that no icon was found, which depends on the machine,
    // so the whole test is skipped, including the comparisons after the loop.
    if (data.empty()) GTEST_SKIP() << "no icon theme installed";
    // 16 x 16 pixels of four bytes are 1024 bytes, and base64 writes each started group of three
    // as four characters: 342 groups make 1368.
    ASSERT_EQ(data.size(), 1368u);
    auto pixels = decode_base64(data);
    ASSERT_EQ(pixels.size(), 1024u);
    int visible = 0;
    // Every fourth byte, starting at index 3, is taken as the opacity of a pixel. More than 16 of
    // the 256 must be above zero, so a fully transparent picture does not pass as an icon.
    for (std::size_t p = 3; p < pixels.size(); p += 4) visible += pixels[p] > 0;
    EXPECT_GT(visible, 16) << "the icon shows something";
  }
  // Request 4 names a .txt path but sets isDir, so equal pictures would mean that the flag was
  // ignored in favour of the extension.
  EXPECT_NE(json::parse(answer(1))["reply"]["data"], json::parse(answer(4))["reply"]["data"]) << "a folder is not a text file";
  EXPECT_EQ(answer(5), R"({"id":5,"reject":"invalid args `isDir` for command `get_icon`: command get_icon missing required key isDir"})");
}

TEST(GetFilePreview, AnswersAThumbnailAsAPng) {
  Sandbox box;
  // The upper-case extension is deliberate input: the preview must accept it as it would .gif, and
  // must answer with a PNG although the source is a GIF.
  auto pic = box.root.write("x.GIF", testsupport::gif_frames(1, 1, 1, {30, 60, 90}));
  const std::string thumbnail = platform::base64_encode(testsupport::png_filled(1, 1, {30, 60, 90}));
  auto lines = filetests::run_driver_with({request(1, "get_file_preview", {{"path", pic.string()}}),
                                           request(2, "get_file_preview", {{"path", "/nope.txt"}}),
                                           request(3, "get_file_preview", {{"path", "x.png"}})},
                                          box.env());
  // Read on the pool: the answers come as they are ready, in any order.
  std::sort(lines.begin(), lines.end());
  // Sorting the raw lines puts them in order of id only while the ids have one digit, since 10
  // would sort before 2. The two failures differ: a .txt path is refused for its kind, while the
  // relative x.png has an accepted kind but cannot be read.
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
  // Ids start at 1, so the picture at index 0 is answered under id 1, and the numbers below follow
  // the order of paths.
  for (std::size_t i = 0; i < paths.size(); ++i) requests.push_back(request(static_cast<int>(i + 1), "get_file_preview", {{"path", paths[i]}}));
  auto got = by_id(filetests::run_driver_with(requests, box.env()));
  const std::string refused = R"({"success":false,"error":"file too large for preview"})";
  EXPECT_EQ(got[1], reply(1, refused));
  EXPECT_EQ(got[2], reply(2, refused));
  EXPECT_EQ(got[3], reply(3, refused));
  // The sound picture comes last, so its thumbnail also shows that three refusals did not stop the
  // driver. The expected bytes need the grey JPEG to decode to exactly 128 in each channel.
  EXPECT_EQ(got[4], reply(4, R"({"success":true,"data":{"base64":")" +
                                 platform::base64_encode(testsupport::png_filled(8, 8, {128, 128, 128})) + R"(","mime":"image/png"}})"));
}

// A large file is judged on its header by the program itself, before any
// decoder is asked: with no decoder beside the driver, JPEGs and a GIF of
// megabytes that name too many scans, frames or pixels a side are still
// refused as too large, while a 12 MB photo, which only a decoder can draw,
// gets as far as asking for one.
TEST(GetFilePreview, LargeFilesAreRefusedOnTheirHeaderBeforeAnyDecoder) {
  Sandbox box;
  testsupport::DriverBeside alone("");
  testsupport::DriverSession driver({.config_home = {}, .env = box.env(), .wrapper = {}, .driver = alone.driver()});
  const std::string refused = R"({"success":false,"error":"file too large for preview"})";
  // The sizes are in bytes: 3 << 20 is 3145728 and 12 << 20 is 12582912. The wide picture has few
  // pixels but a side of 40000, so it is refused for the side, while 8000 x 6000 passes the header
  // check in a file four times as large.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"scans.jpg", testsupport::jpeg_grey(8, 8, 300000), refused},
      {"frames.gif", testsupport::gif_frames(1, 1, 200000, {}), refused},
      {"wide.jpg", testsupport::jpeg_grey_of_size(40000, 8, std::size_t{3} << 20), refused},
      {"photo.jpg", testsupport::jpeg_grey_of_size(8000, 6000, std::size_t{12} << 20),
       R"({"success":false,"error":"picture decoder could not start"})"},
  };
  for (const auto& [name, bytes, expected] : cases) {
    SCOPED_TRACE(name);
    // One driver answers all four cases in turn. The photo's error is the proof that it passed the
    // header check, because a refusal there would have given the "too large" text before a decoder
    // was needed.
    EXPECT_EQ(driver.call("get_file_preview", {{"path", box.root.write(name, bytes).string()}}).raw, expected);
  }
}

TEST(GetDirStats, RepliesWithThePathAsSent) {
  Sandbox box;
  // "tree " (a trailing blank) beside "tree": the reply counts the one sent.
  box.root.write("tree /a/one", "1");
  // The padded folder holds 1 + 10 = 11 bytes in two files and one folder, "a", as the top folder
  // itself is not counted. Had the path been trimmed, the sibling "tree" would give one file of 7
  // bytes and no folder.
  box.root.write("tree /ten", "0123456789");
  box.root.write("tree/other", "another");
  auto file = box.root.write("file", "x");
  std::string padded = (box.root.path() / "tree ").string();
  auto got = by_id(filetests::run_driver_with({request(1, "get_dir_stats", {{"path", padded}}),
                                               request(2, "get_dir_stats", {{"path", file.string()}}),
                                               request(3, "get_dir_stats", {{"path", "rel"}}),
                                               request(4, "get_dir_stats", {{"path", 1}})},
                                              box.env()));
  // The path goes through the JSON writer, so any character that needs escaping is escaped as in
  // the driver's reply, and the trailing blank must come back too.
  EXPECT_EQ(got[1], reply(1, R"({"success":true,"data":{"dirs":1,"errors":0,"files":2,"path":)" + json(padded).dump() +
                                 R"(,"total_bytes":11,"truncated":false}})"));
  EXPECT_EQ(got[2], reply(2, R"({"success":false,"error":"Not a directory"})"));
  EXPECT_EQ(got[3], reply(3, R"({"success":false,"error":"Only absolute paths are allowed"})"));
  // Just the start of the rejection is compared, which leaves the wording of the type error free
  // to change.
  EXPECT_TRUE(got[4].starts_with(R"({"id":4,"reject":"invalid args `path` for command `get_dir_stats`)")) << got[4];
}

TEST(GetDirStats, CountsAFolderItCannotListAsAnError) {
  // Root can list a folder whatever its permissions, so the driver has to run under another user
  // id. This trial run of setpriv finds out whether that is possible here, and the test is skipped
  // if not.
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
    GTEST_SKIP() << "cannot run the driver as an unprivileged user (setpriv as root)";
  Sandbox box;
  auto top = box.root.path() / "top";
  box.root.write("top/open/f", "abc");
  box.root.write("top/locked/hidden", "x");
  // Every folder on the way, and the sandbox's home and config, must be open to the unprivileged
  // user. Otherwise the driver would fail earlier, or count more errors than the one meant.
  std::filesystem::permissions(box.root.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(box.home, std::filesystem::perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(box.config, std::filesystem::perms::all, std::filesystem::perm_options::add);
  for (const auto& d : {top, top / "open"})
    std::filesystem::permissions(d, std::filesystem::perms::all, std::filesystem::perm_options::add);
  std::filesystem::permissions(top / "open/f", std::filesystem::perms::all, std::filesystem::perm_options::add);
  // Without the add option this replaces the permissions, leaving access to the owner alone. It
  // comes after the file inside was written and is what causes the single error.
  std::filesystem::permissions(top / "locked", std::filesystem::perms::owner_all);
  auto lines = filetests::run_driver_with({request(1, "get_dir_stats", {{"path", top.string()}})}, box.env(),
                                          "setpriv --reuid=65534 --regid=65534 --clear-groups");
  // The locked folder still counts as a folder, so dirs is 2 with "open". Its hidden file is
  // neither counted nor added to the bytes, which leaves one file of 3 bytes and one error.
  EXPECT_EQ(lines, std::vector<std::string>{reply(1, R"({"success":true,"data":{"dirs":2,"errors":1,"files":1,"path":)" +
                                                         json(top.string()).dump() +
                                                         R"(,"total_bytes":3,"truncated":false}})")});
}

TEST(ListDownloadsCandidates, ListsTheXdgDownloadsFolder) {
  Sandbox box;
  // The unfinished download is listed for its extension although it is new and small. The text
  // file beside it is neither temporary, old nor large, so it must be missing from the reply.
  box.root.write("home/Fetched/setup.exe.crdownload", "12345");
  box.root.write("home/Fetched/fresh.txt", "x");
  std::ofstream(box.config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  auto lines = filetests::run_driver_with({request(1, "list_downloads_candidates")}, box.env());
  std::string folder = (box.home / "Fetched").string();
  // Each row carries the file as listed, which a move is checked against.
  auto now = platform::stamp_no_follow(folder + "/setup.exe.crdownload");
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(lines, std::vector<std::string>{reply(
                       1, R"({"success":true,"data":{"files":[{"age_days":0,"is_large":false,"is_old":false,"is_temp":true,)"
                          R"("name":"setup.exe.crdownload","path":)" +
                              json(folder + "/setup.exe.crdownload").dump() + R"(,"size":5,"size_human":"5 B","stamp":)" +
                              json(entries::stamp_text(*now)).dump() + R"(}],"path":)" + json(folder).dump() +
                              "}}")});

  // The setting still names the folder, which no longer exists, so this must be a failure and not
  // an empty list.
  std::filesystem::remove_all(box.home / "Fetched");
  lines = filetests::run_driver_with({request(1, "list_downloads_candidates")}, box.env());
  EXPECT_EQ(lines, std::vector<std::string>{reply(1, R"({"success":false,"error":"Downloads folder not found"})")});
}

// A download folder set to the home folder (the desktop's way of saying
// there is none) or to the root is no Downloads folder: neither command
// offers the files there, both say why.
TEST(ListDownloadsCandidates, TheHomeFolderOrTheRootIsNoDownloadsFolder) {
  const std::string no_folder = R"({"success":false,"error":)" + json(platform::kNoDownloadsFolder).dump() + "}";
  // The setting is tried with and without a trailing slash, as a plain text comparison with the
  // home path would miss the second form.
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
    // HOME stands for the sandbox's home, whose path is known only at run time: "HOME/." becomes
    // that path plus "/.", while "/" is used as it is. The link therefore has to be resolved
    // before it is compared with the home folder.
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
  // The order matters: 7 must see what 6 stored, and 9 what 8 stored. Requests 1 to 4 show that an
  // unexpected argument is ignored, while one of the wrong type is rejected before the platform
  // answer is given.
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
  // The stored object comes back as it was sent, without the default fields filled in. The
  // defaults in answer 5 apply only while nothing is stored.
  EXPECT_EQ(lines[7], reply(7, R"({"success":true,"data":{"enabled":true}})"));
  // A stored null is a value of its own and does not bring the defaults back, whereas leaving the
  // key out, as request 10 does, is rejected.
  EXPECT_EQ(lines[9], reply(9, R"({"success":true,"data":null})"));
  EXPECT_TRUE(lines[10].starts_with(R"({"id":10,"reject":"invalid args `schedule`)")) << lines[10];
}

TEST(Apfs, AFailedSaveIsReported) {
  Sandbox box;
  std::filesystem::create_directories(box.config / "vantorel");
  // The file is valid JSON but an array, so a schedule cannot be stored in it under a key. Saving
  // must fail, while reading falls back to the defaults.
  std::ofstream(box.config / "vantorel/settings.json") << "[1,2]";
  auto lines = by_id(filetests::run_driver_with({request(1, "set_apfs_schedule", {{"schedule", 5}}),
                                                 request(2, "get_apfs_schedule")},
                                                box.env()));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], reply(1, R"({"success":false,"error":"Failed to save settings"})"));
  EXPECT_EQ(lines[2], reply(2, R"({"success":true,"data":{"enabled":false,"frequency":"daily","last_run":null,"retention_days":7}})"));
  std::ifstream kept(box.config / "vantorel/settings.json");
  // The failed save must leave the file byte for byte as it was, not replace it with a new object.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "[1,2]");
}


// Moving the files of a list to the Trash, the way the Downloads clean-up
// and the suggestions after a scan do it: each file goes only while it is
// still the file listed (same identity, length, last write and last
// change); any other is left where it is, with the reason.
namespace fs = std::filesystem;

constexpr const char* kListedMoved = R"({"success":true,"data":{"moved":true,"skipped":null}})";
// A skipped file is still a success: the command did its work, and moved tells the outcome. The
// reason is put in without escaping, so it must be plain words such as "gone" or "changed".
std::string listed_skip(const std::string& why) {
  return R"({"success":true,"data":{"moved":false,"skipped":")" + why + "\"}}";
}

// Opening with trunc rewrites an existing file in place, so it stays the same file on disk with
// new contents. Cases that need a different file under the same name must write beside it and
// rename.
void put_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The stamp the mover checks a file against, as read by its path.
std::string listed_stamp_now(const fs::path& p) {
  auto now = platform::stamp_no_follow(p.string());
  // A file that cannot be read gives "none", which has no colons and so cannot equal a real stamp.
  // Links are not followed, so a stamp is never that of a link's target.
  return now ? entries::stamp_text(*now) : std::string("none");
}

class ListedMoves : public trashtest::TrashFixture {
 protected:
  fs::path downloads() const { return home() / "Downloads"; }

  // A file of the Downloads folder last written 120 days ago, so it is listed.
  fs::path old_download(const std::string& name, const std::string& bytes) const {
    const fs::path p = downloads() / name;
    put_file(p, bytes);
    // The date is set after writing, since writing would reset it. It also alters the file's last
    // change, so a stamp is valid only when taken after this line.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * 120));
    return p;
  }

  // One driver serves a whole test and is already running when the test body starts, so the files
  // made there must be found by the listing itself.
  testsupport::DriverSession driver{testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}}};

  // The listing's rows by name.
  std::map<std::string, json> listed() {
    std::map<std::string, json> out;
    auto answer = driver.call("list_downloads_candidates");
    for (const auto& row : answer.reply["data"]["files"]) out[row["name"].get<std::string>()] = row;
    return out;
  }

};

TEST_F(ListedMoves, EachRowCarriesTheStampOfItsFile) {
  const auto a = old_download("setup-old.exe", std::string(5000, 'x'));
  const auto b = old_download("notes.pdf", "pdf");
  auto rows = listed();
  // Neither name nor size matters here: both files are listed for their age, which shows that the
  // PDF of 3 bytes gets a stamp as well.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows["setup-old.exe"]["stamp"], listed_stamp_now(a));
  EXPECT_EQ(rows["notes.pdf"]["stamp"], listed_stamp_now(b));
  EXPECT_NE(rows["setup-old.exe"]["stamp"], rows["notes.pdf"]["stamp"]);
}

TEST_F(ListedMoves, AFileThatIsNoLongerTheOneListedStaysWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;  // made outside the program after the listing
    std::string reply;
  };
  // The length is read while the argument is built, before put_file empties the file, so the new
  // contents are exactly as long as the old.
  const auto same_length_rewrite = [](const fs::path& p) { put_file(p, std::string(fs::file_size(p), 'w')); };
  const std::vector<Case> cases = {
      {"as listed", [](const fs::path&) {}, kListedMoved},
      {"replaced by a fresh file of the same name", [&](const fs::path& p) {
         put_file(p.string() + ".new", std::string(1126, 'n'));
         fs::rename(p.string() + ".new", p);
       }, listed_skip("changed")},
      {"rewritten in place, same length", same_length_rewrite, listed_skip("changed")},
      {"rewritten with its last write put back", [&](const fs::path& p) {
         // Length, last write and identity all match the listing again after this case. Only the
         // time of last change differs, which the system sets itself, so a check without it would
         // move the rewritten file.
         const auto when = fs::last_write_time(p);
         same_length_rewrite(p);
         fs::last_write_time(p, when);
       }, listed_skip("changed")},
      {"deleted", [](const fs::path& p) { fs::remove(p); }, listed_skip("gone")},
      {"a link to another file in its place", [&](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(p.parent_path() / "elsewhere", p);
       }, listed_skip("changed")},
      {"a folder in its place", [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       }, listed_skip("changed")},
  };
  // Each case gets its own file, named by its index and 100 + i bytes long, so case 3 uses
  // file3.exe with 103 bytes. All are made before the one listing, and each change comes after it.
  for (std::size_t i = 0; i < cases.size(); ++i) old_download("file" + std::to_string(i) + ".exe", std::string(100 + i, 'o'));
  old_download("elsewhere", "other");
  auto rows = listed();
  // The extra row is "elsewhere", the target of the link case, which is old enough to be listed
  // too.
  ASSERT_EQ(rows.size(), cases.size() + 1);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto& row = rows.at("file" + std::to_string(i) + ".exe");
    const fs::path p = row["path"].get<std::string>();
    cases[i].change(p);
    // symlink_status looks at the link itself, so a link put in the file's place counts as present
    // whatever it points to.
    const bool was_there = fs::exists(fs::symlink_status(p));
    // Contents are remembered for regular files alone. A link, a folder or a missing file leaves
    // this empty, and the comparison of contents below is then skipped.
    const std::string before = was_there && fs::is_regular_file(fs::symlink_status(p)) ? read(p) : "";
    auto answer = driver.call("trash_listed_file", {{"path", row["path"]}, {"stamp", row["stamp"]}});
    EXPECT_EQ(answer.raw, cases[i].reply);
    if (cases[i].reply == kListedMoved) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
    } else {
      EXPECT_EQ(fs::exists(fs::symlink_status(p)), was_there);
      if (!before.empty()) {
        EXPECT_EQ(read(p), before);
      }
    }
  }
  // Only case 0 was left unchanged, so nothing else may have reached the Trash, whatever the
  // replies said.
  EXPECT_EQ(trashed(), std::vector<std::string>{"file0.exe"});
  // The link case must not act on what the link points to.
  EXPECT_EQ(read(downloads() / "elsewhere"), "other");
}

TEST_F(ListedMoves, ArgumentsAndGuards) {
  const auto p = old_download("kept.iso", "iso");
  auto rows = listed();
  const json stamp = rows.at("kept.iso")["stamp"];
  EXPECT_TRUE(driver.call("trash_listed_file", {{"path", p.string()}}).reject.has_value());
  EXPECT_TRUE(driver.call("trash_listed_file", {{"stamp", stamp}}).reject.has_value());
  // The last two have seven fields and fail on a letter and on a fifth field of 1000000000;
  // "1:2:3" and the one with eight fields fail on their number. A malformed stamp is an error of
  // the call, unlike a well-formed one that no longer matches, which is a skip.
  for (const std::string bad : {"", "1:2:3", "1:2:3:4:5:6:7:8", "a:2:3:4:5:6:7", "1:2:3:4:1000000000:6:7"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(driver.call("trash_listed_file", {{"path", p.string()}, {"stamp", bad}}).raw,
              R"({"success":false,"error":"Invalid file stamp"})");
  }
  // The guards of delete_path hold too: a protected folder is not cleaned.
  protect({downloads().string()});
  // A second driver is started after protect, so the protection is in place before its first
  // command; the fixture's own driver was running before that.
  testsupport::DriverSession guarded(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  // The stamp is the right one for an unchanged file, so the refusal can come only from the
  // folder's protection.
  const auto refused = guarded.call("trash_listed_file", {{"path", p.string()}, {"stamp", stamp}});
  EXPECT_EQ(refused.reply["success"], false);
  EXPECT_NE(refused.reply["error"].get<std::string>().find("protected folder"), std::string::npos) << refused.raw;
  EXPECT_TRUE(fs::exists(p));
  EXPECT_EQ(trashed(), std::vector<std::string>{});
}

// The suggestions after a scan list files the page found itself: their
// stamps come from get_file_stamps, the same stamp the listing gives.
TEST_F(ListedMoves, StampsOfFilesThePageListsItself) {
  const auto file = old_download("installer.msi", std::string(3000, 'm'));
  fs::create_directories(downloads() / "folder");
  fs::create_symlink(file, downloads() / "link.msi");
  const auto rows = listed();
  // The answers keep the order of the paths, with null for the missing file, the folder and the
  // link, so the page can match them by position. The link gives null although its target is a
  // regular file with a stamp.
  auto answer = driver.call("get_file_stamps", {{"paths", {file.string(), (downloads() / "missing").string(),
                                                          (downloads() / "folder").string(), (downloads() / "link.msi").string()}}});
  ASSERT_EQ(answer.reply["success"], true) << answer.raw;
  const auto mtime = platform::stamp_no_follow(file.string())->mtime;
  // Parsed values are compared here, not bytes, so the order of the keys does not matter.
  EXPECT_EQ(answer.reply["data"], json::parse(R"([{"mtime":)" + std::to_string(mtime) + R"(,"size":3000,"stamp":)" +
                                              json(listed_stamp_now(file)).dump() + "},null,null,null]"));
  EXPECT_EQ(answer.reply["data"][0]["stamp"], rows.at("installer.msi")["stamp"]);
  EXPECT_TRUE(driver.call("get_file_stamps", {{"paths", "not a list"}}).reject.has_value());

  // Renaming a new file over the old one keeps the path but not the file, so the stamp fetched
  // before must no longer allow the move.
  put_file(file.string() + ".new", "fresh");
  fs::rename(file.string() + ".new", file);
  EXPECT_EQ(driver.call("trash_listed_file", {{"path", file.string()}, {"stamp", answer.reply["data"][0]["stamp"]}}).raw,
            listed_skip("changed"));
  EXPECT_EQ(read(file), "fresh");
}

}  // namespace
