// Saving into Downloads: a taken name is never replaced, a planted link is
// never written through, and a failure leaves no file behind.
#include "platform/downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named after the test, made before it and removed after it. The
// helpers return a file's exact bytes and a folder's sorted names, so a test can prove that
// nothing extra was left behind.
class DownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vt-downloads-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown can leave a folder of the same name, and its files would
    // take names the tests expect to be free.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared. A
  // dangling link is listed too, as the names are read without following them.
  std::vector<std::string> entries(const fs::path& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
};

TEST_F(DownloadsTest, MakesTheFolderAndSavesTheExactBytes) {
  // Neither home nor Downloads exists yet, so both levels have to be made by the save.
  fs::path dir = root_ / "home" / "Downloads";
  std::string bytes = "Path,Size\n\"a,b\",1\n";
  // A zero byte in the content shows that the bytes are written by their length and not up to a
  // terminator.
  bytes.push_back('\0');
  auto saved = platform::save_new_file(dir, "report.csv", bytes);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, dir / "report.csv");
  EXPECT_EQ(read(*saved), bytes);
  // The listing also shows that no temporary file stays beside the saved one.
  EXPECT_EQ(entries(dir), std::vector<std::string>{"report.csv"});
}

TEST_F(DownloadsTest, TakenNamesGetNumbersBeforeTheExtension) {
  ASSERT_TRUE(platform::save_new_file(root_, "report.csv", "first").has_value());
  auto second = platform::save_new_file(root_, "report.csv", "second");
  auto third = platform::save_new_file(root_, "report.csv", "third");
  // A name without an extension takes the number at its end: README, then README (1).
  auto bare = platform::save_new_file(root_, "README", "x");
  auto bare2 = platform::save_new_file(root_, "README", "y");
  ASSERT_TRUE(second && third && bare && bare2);
  EXPECT_EQ(second->filename(), "report (1).csv");
  EXPECT_EQ(third->filename(), "report (2).csv");
  EXPECT_EQ(bare2->filename(), "README (1)");
  // The first file must keep its content: finding a free name may not open or cut the taken one.
  EXPECT_EQ(read(root_ / "report.csv"), "first");
  EXPECT_EQ(read(*third), "third");
  // A space sorts before a dot, so the numbered names come ahead of report.csv.
  EXPECT_EQ(entries(root_), (std::vector<std::string>{"README", "README (1)", "report (1).csv", "report (2).csv",
                                                      "report.csv"}));
}

TEST_F(DownloadsTest, APlantedSymlinkIsLeftAloneAndItsTargetUntouched) {
  fs::path victim = root_ / "victim.txt";
  { std::ofstream(victim) << "keep"; }
  fs::path dir = root_ / "dl";
  fs::create_directories(dir);
  fs::create_symlink(victim, dir / "report.csv");
  fs::create_symlink(root_ / "missing", dir / "report (1).csv");  // dangling: must not be created through
  // Both links count as taken names, so the save goes past report.csv and report (1).csv to number
  // 2. A test for existence that follows links would call the dangling one free.
  auto saved = platform::save_new_file(dir, "report.csv", "new");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(saved->filename(), "report (2).csv");
  EXPECT_EQ(read(victim), "keep");
  // Had the save written through the dangling link, this file would now exist.
  EXPECT_FALSE(fs::exists(root_ / "missing"));
  EXPECT_TRUE(fs::is_symlink(dir / "report.csv"));
  EXPECT_TRUE(fs::is_symlink(dir / "report (1).csv"));
}

TEST_F(DownloadsTest, ADownloadsThatIsAFileFailsAndLeavesNoFile) {
  // A plain file stands where the folder should be, so the folder can be neither made nor opened.
  fs::path dir = root_ / "Downloads";
  { std::ofstream(dir) << "not a folder"; }
  auto saved = platform::save_new_file(dir, "report.csv", "x");
  ASSERT_FALSE(saved.has_value());
  // The check asks for the system error form and leaves open which call reported it.
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
  EXPECT_EQ(read(dir), "not a folder");
  EXPECT_EQ(entries(root_), std::vector<std::string>{"Downloads"});
}

TEST_F(DownloadsTest, AFailedLinkRemovesTheTemporaryFile) {
  auto temp = platform::create_temp_file_in(root_);
  // Stops here on failure, because the path is dereferenced in the lines below.
  ASSERT_TRUE(temp.has_value()) << temp.error();
  EXPECT_EQ(temp->parent_path(), root_);
  // A name no file system takes: too long for one component.
  auto linked = platform::link_in_under_free_name(*temp, std::string(300, 'n'));
  // The 300 bytes exceed the 255 that Linux file systems commonly allow in a name. This is not a
  // taken name, so trying further numbers would not help.
  ASSERT_FALSE(linked.has_value());
  EXPECT_NE(linked.error().find("link: "), std::string::npos) << linked.error();
  // The test never removes the temporary file itself: the failed link call has to do so.
  EXPECT_TRUE(entries(root_).empty());
}

// A download is written in the program's own folder and then moved into
// Downloads by its bytes: a folder whose name is not UTF-8 takes it as any
// other, a taken name gets a number, and the staged file never stays.
TEST_F(DownloadsTest, AStagedFileMovesInByTheFoldersBytes) {
  const fs::path staging = root_ / "cache";
  // The bytes E9 and FD do not form valid UTF-8 here, so a path that went through a text
  // conversion on its way would name another folder. The letter l is no hex digit and so ends the
  // first escape.
  const fs::path dir = root_ / "T\xe9l\xfd";
  fs::create_directories(dir);
  { std::ofstream(dir / "report.html") << "older"; }
  struct Case {
    std::string name, bytes, saved_as;
  };
  // The first name is already taken in the folder and gets a number; the second is free and stays
  // as it is.
  const Case cases[] = {{"report.html", "<p>1</p>", "report (1).html"}, {"data.csv", "a,b\n", "data.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new staged file, since a move uses it up. The stream that fills it is a
    // temporary, closed at the end of its statement, so the bytes are in the file before the move
    // starts.
    auto staged = platform::create_temp_file_in(staging);
    ASSERT_TRUE(staged.has_value()) << staged.error();
    { std::ofstream(*staged, std::ios::binary) << c.bytes; }
    auto moved = platform::move_in_under_free_name(*staged, dir, c.name);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_EQ(*moved, dir / c.saved_as);
    EXPECT_EQ(read(*moved), c.bytes);
    // The move owns the staged file: once it succeeds, nothing may remain in the staging folder.
    EXPECT_TRUE(entries(staging).empty());
  }
  EXPECT_EQ(read(dir / "report.html"), "older");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"data.csv", "report (1).html", "report.html"}));
  // A Downloads folder not made yet is made, as the first download into a new home needs.
  auto staged = platform::create_temp_file_in(staging);
  ASSERT_TRUE(staged.has_value()) << staged.error();
  auto first = platform::move_in_under_free_name(*staged, root_ / "new home" / "Downloads", "a.csv");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(entries(root_ / "new home" / "Downloads"), std::vector<std::string>{"a.csv"});
}

// Downloads on another file system than the program's folder: the bytes are
// copied in through a temporary file there, and nothing else stays.
TEST_F(DownloadsTest, AStagedFileCrossesFileSystemsByACopy) {
  // On Linux this is usually a memory file system of its own. A hard link or rename cannot cross
  // from one file system to another, so the content has to be copied.
  const fs::path other = "/dev/shm";
  std::error_code ec;
  if (!fs::is_directory(other, ec) || fs::equivalent(other, root_, ec)) GTEST_SKIP() << "no second file system";
  const fs::path dir = other / root_.filename();
  // TearDown clears root_ alone, so this folder is removed by the test itself, both here and at
  // the end.
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  auto staged = platform::create_temp_file_in(root_ / "cache");
  ASSERT_TRUE(staged.has_value()) << staged.error();
  // Long enough that a copy through a small buffer needs several rounds: with 64 KiB at a time,
  // 200,000 bytes take four.
  const std::string bytes(200000, 'r');
  { std::ofstream(*staged, std::ios::binary) << bytes; }
  auto moved = platform::move_in_under_free_name(*staged, dir, "big.json");
  // An expectation and not an assertion, so that a failed move still reaches the removal of the
  // folder at the end.
  EXPECT_TRUE(moved.has_value()) << (moved ? "" : moved.error());
  if (moved) {
    EXPECT_EQ(read(*moved), bytes);
  }
  // The copy goes through a temporary file in this folder, and the listing shows that it is gone.
  EXPECT_EQ(entries(dir), std::vector<std::string>{"big.json"});
  EXPECT_TRUE(entries(root_ / "cache").empty());
  fs::remove_all(dir, ec);
}

// A move that cannot be made leaves neither the staged file nor anything in
// the folder.
TEST_F(DownloadsTest, AFailedMoveLeavesNothing) {
  auto staged = platform::create_temp_file_in(root_ / "cache");
  ASSERT_TRUE(staged.has_value()) << staged.error();
  // The folder exists beforehand, so the failure comes from the overlong name and not from making
  // the folder.
  fs::create_directories(root_ / "dl");
  auto moved = platform::move_in_under_free_name(*staged, root_ / "dl", std::string(300, 'n'));
  ASSERT_FALSE(moved.has_value());
  EXPECT_NE(moved.error().find("link: "), std::string::npos) << moved.error();
  // The staged file is removed on failure too, so a caller cannot try again with the same path.
  EXPECT_TRUE(entries(root_ / "cache").empty());
  EXPECT_TRUE(entries(root_ / "dl").empty());
}

TEST(DownloadNames, SuggestedNamesAreCutToOnePlainComponent) {
  // Both kinds of slash separate parts and the last part is kept. If nothing usable is left, as
  // after "dir/" or for "..", the name becomes download. Control characters are dropped, while the
  // bytes of UTF-8 letters stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vantorel-export-1.csv", "vantorel-export-1.csv"},
      {"../../etc/passwd", "passwd"},
      {"a\\b\\c.txt", "c.txt"},
      {"dir/", "download"},
      {"..", "download"},
      {"", "download"},
      {"bad\nname\x01.txt", "badname.txt"},
      {"Grüße.csv", "Grüße.csv"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::plain_file_name(in), want) << in;
  // Only the last dot starts the extension, so the number goes between a.b and .csv.
  EXPECT_EQ(platform::numbered_name("a.b.csv", 3), "a.b (3).csv");
  // A leading dot belongs to the name and starts no extension, so the number goes at the end.
  EXPECT_EQ(platform::numbered_name(".hidden", 1), ".hidden (1)");
}

}  // namespace
