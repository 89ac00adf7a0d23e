/*
 * Checks which entries of a downloads folder become cleanup candidates, how they are flagged and
 * sorted, and how the folder itself is found. The current time is passed in as kNow and set_mtime
 * stamps files relative to it, so ages come out the same whenever the tests run. The files live in
 * a temporary directory, and the lookup test points HOME and XDG_CONFIG_HOME into one as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/fileops/downloads.h"
#include "platform/dir_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fileops::kSecondsPerDay;

constexpr std::uint64_t kNow = 1'800'000'000;

void set_mtime(const fs::path& file, std::uint64_t unix_seconds) {
  auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(unix_seconds)));
  fs::last_write_time(file, when);
}

// The match ignores letter case, beyond ASCII too, and looks only at the very end: ".tmp" alone
// counts, "archive.tmp.zip" does not.
TEST(Downloads, TemporaryNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"setup.EXE.CRDOWNLOAD", true}, {"movie.Part", true}, {"x.download", true}, {"a.tmp", true},
      {".tmp", true},  {"ÜBER.TMP", true},  {"archive.tmp.zip", false}, {"notes.partial", false}, {"tmp", false},
  };
  for (const auto& [name, temp] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fileops::is_temp_download_name(name), temp);
  }
}

TEST(Downloads, AgeInWholeDays) {
  EXPECT_EQ(fileops::age_in_days(kNow - 90 * kSecondsPerDay, kNow), 90u);
  // One hour short of 90 days is about 89.96 days; the fraction is dropped, not rounded.
  EXPECT_EQ(fileops::age_in_days(kNow - 90 * kSecondsPerDay + 3600, kNow), 89u);
  // A time after now must give 0, since a plain unsigned subtraction would wrap to a huge age. A
  // time of 0 also gives 0 instead of some 20,833 days.
  EXPECT_EQ(fileops::age_in_days(kNow + 10, kNow), 0u);
  EXPECT_EQ(fileops::age_in_days(0, kNow), 0u);
}

TEST(Downloads, ListsCandidatesLargestFirst) {
  testsupport::TempDir tmp;
  auto dl = tmp.path() / "Downloads";
  fs::create_directories(dl / "folder.tmp");
  auto add = [&](const std::string& name, std::uint64_t size, std::uint64_t mtime) {
    auto file = tmp.write("Downloads/" + name, "");
    fs::resize_file(file, size);  // sparse: the listing's size is the apparent one
    set_mtime(file, mtime);
  };
  add("exact-large.iso", fileops::kLargeDownloadBytes, kNow);
  // The size limit is inclusive: one byte below it, a new file with an ordinary name is no
  // candidate.
  add("almost-large.iso", fileops::kLargeDownloadBytes - 1, kNow);
  add("old.pdf", 10, kNow - 90 * kSecondsPerDay);
  add("nearly-old.pdf", 10, kNow - 90 * kSecondsPerDay + 3600);
  add("future.tmp", 5, kNow + 1000);
  add(".hidden-big", 200 << 20, kNow);
  add("b.part", 7, kNow);
  add("a.part", 7, kNow);
  add("c.part", 7, kNow);
  auto big = tmp.write("elsewhere/big", "");
  fs::resize_file(big, 1ULL << 30);
  fs::create_symlink(big, dl / "link-to-big.tmp");

  auto got = fileops::list_download_candidates(dl.string(), kNow);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->path, dl.string());
  std::vector<std::string> names;
  for (const auto& row : got->files) names.push_back(row.name);
  // Of eleven entries seven remain. The two near misses drop out, and so do the folder and the
  // symlink, although both of their names end in .tmp.
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{".hidden-big", "exact-large.iso", "old.pdf"}));
  // Equal sizes keep the listing's order.
  std::vector<std::string> listed;
  // The file system decides this order, so it is read back instead of assuming b, a, c as created
  // or a, b, c.
  auto listing = platform::list_directory(dl.string(), false);
  for (const auto& e : listing.entries) {
    std::string n(listing.name_of(e));
    if (n.ends_with(".part")) listed.push_back(n);
  }
  EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.begin() + 6), listed);
  EXPECT_EQ(names[6], "future.tmp");

  const auto& old = got->files[2];
  EXPECT_EQ(old.path, (dl / "old.pdf").string());
  EXPECT_EQ(old.age_days, 90u);
  EXPECT_TRUE(old.is_old);
  EXPECT_FALSE(old.is_large || old.is_temp);
  EXPECT_TRUE(got->files[1].is_large);
  EXPECT_EQ(got->files[6].age_days, 0u);
  EXPECT_TRUE(got->files[6].is_temp);
}

TEST(Downloads, FolderRules) {
  testsupport::TempDir tmp;
  fs::create_directories(tmp.path() / "real");
  tmp.write("real/a.tmp", "x");
  fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "Downloads");
  auto linked = fileops::list_download_candidates((tmp.path() / "Downloads").string(), kNow);
  ASSERT_TRUE(linked);
  ASSERT_EQ(linked->files.size(), 1u);
  // The path keeps the link's name and is not resolved to "real".
  EXPECT_EQ(linked->files[0].path, (tmp.path() / "Downloads/a.tmp").string());

  auto file = tmp.write("plain", "x");
  for (const auto& bad : {file, tmp.path() / "missing"}) {
    auto got = fileops::list_download_candidates(bad.string(), kNow);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Downloads folder not found");
  }
}

TEST(Downloads, FolderFromUserDirs) {
  testsupport::TempDir tmp;
  testsupport::ScopedEnv home("HOME", tmp.path().string());
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", (tmp.path() / "cfg").string());
  // With no user-dirs.dirs written yet, the answer falls back to Downloads under HOME.
  EXPECT_EQ(fileops::downloads_folder(), (tmp.path() / "Downloads").string());
  tmp.write("cfg/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  // The second call sees the new file, so the first answer must not be cached.
  EXPECT_EQ(fileops::downloads_folder(), (tmp.path() / "Fetched").string());
}

}  // namespace
