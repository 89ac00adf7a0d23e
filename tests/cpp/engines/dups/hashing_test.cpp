#include <gtest/gtest.h>

#include <cstring>

#include "engines/dups/dup_fixture.h"
#include "engines/dups/hashing.h"
#include "support/temp_dir.h"

namespace {

using namespace dups_test;

std::uint64_t hash_of(const std::string& bytes) {
  return dups::xxh3_64({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
}

// The same length of other bytes, with the last write put back as it was.
void rewrite_keeping_last_write(const fs::path& p) {
  const auto last_write = fs::last_write_time(p);
  wait_for_a_later_change_time(p);
  write_file(p, std::string(fs::file_size(p), 'r'));
  fs::last_write_time(p, last_write);
}

TEST(DupHashing, EmptyInputHasThePublishedHash) {
  EXPECT_EQ(hash_of(""), dups::kEmptyHash);
  EXPECT_EQ(dups::kEmptyHash, 0x2D06800538D394C2ULL);
}

// The partial pass reads at most 1 MiB once; the full pass hashes the whole
// content the same way whatever the size, and reuses the partial hash only
// when the first read covered the file.
TEST(DupHashing, SizesAroundTheChunkAndTheOldMapLimit) {
  testsupport::TempDir dir;
  const std::uint64_t sizes[] = {0, 1, 1'048'575, 1'048'576, 1'048'577, 16'777'215, 16'777'216};
  for (std::uint64_t size : sizes) {
    SCOPED_TRACE(size);
    const auto content = pattern(size, static_cast<unsigned>(size % 97));
    const auto path = write_file(dir.path() / ("f" + std::to_string(size)), content);
    ProgressProbe probe;
    auto progress = probe.progress();
    const auto file = candidate_of(path);
    auto partial = dups::partial_hash_file(file, progress);
    ASSERT_TRUE(partial);
    const std::uint64_t first = std::min<std::uint64_t>(size, dups::kChunkBytes);
    EXPECT_EQ(partial->bytes_read, first);
    EXPECT_EQ(partial->hash, hash_of(content.substr(0, first)));
    // The walk counted the file already; the Files counter does not move again.
    EXPECT_EQ(probe.files.load(), 0u);

    auto full = dups::full_hash_file(file, probe.cancel, partial->bytes_read, partial->hash);
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, hash_of(content));
  }
}

TEST(DupHashing, ACoveredFileReusesTheGroupHashWithoutReading) {
  testsupport::TempDir dir;
  const auto path = write_file(dir.path() / "one-mib", pattern(dups::kChunkBytes));
  std::atomic<bool> cancel{false};
  // A hash no content has: only a reuse can give it back.
  EXPECT_EQ(dups::full_hash_file(candidate_of(path), cancel, dups::kChunkBytes, 42), 42u);
}

// The progress text follows every 500th file the first-MiB pass takes, by
// its own count: the walk's Files counter stays the number of files met.
TEST(DupHashing, ProgressTextEveryFiveHundredthHashedFile) {
  testsupport::TempDir dir;
  const auto path = write_file(dir.path() / "f", "x");
  ProgressProbe probe;
  probe.files = 998;  // the walk ended at 998 files
  auto progress = probe.progress();
  for (int i = 0; i < 499; ++i) dups::partial_hash_file(candidate_of(path), progress);
  EXPECT_TRUE(probe.current.empty());
  dups::partial_hash_file(candidate_of(path), progress);
  EXPECT_EQ(probe.current, std::vector<std::string>{path.string()});
  EXPECT_EQ(probe.files.load(), 998u);
}

TEST(DupHashing, CancelledBeforeAFileNeitherCountsNorReads) {
  testsupport::TempDir dir;
  const auto path = write_file(dir.path() / "f", pattern(3 * dups::kChunkBytes));
  ProgressProbe probe;
  probe.cancel = true;
  auto progress = probe.progress();
  const auto file = candidate_of(path);
  EXPECT_FALSE(dups::partial_hash_file(file, progress));
  EXPECT_EQ(probe.files.load(), 0u);
  EXPECT_FALSE(dups::full_hash_file(file, probe.cancel, dups::kChunkBytes, 1));
}

// Whatever happened to the file after the walk recorded it, the full pass
// refuses it rather than vouch for content it did not see.
TEST(DupHashing, AFileChangedSinceTheWalkIsRefused) {
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::uint64_t size;
    std::function<void(const fs::path&)> change;
  };
  const std::vector<Case> cases = {
      {"small file rewritten, same size, new time", 1000,
       [](const fs::path& p) {
         write_file(p, pattern(1000, 9));
         fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
       }},
      {"small file touched a microsecond later", 1000,
       [](const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::microseconds(1)); }},
      {"large file truncated", 3 * dups::kChunkBytes, [](const fs::path& p) { fs::resize_file(p, dups::kChunkBytes + 5); }},
      {"large file grown", 3 * dups::kChunkBytes, [](const fs::path& p) { fs::resize_file(p, 4 * dups::kChunkBytes); }},
      {"large file replaced by another inode", 3 * dups::kChunkBytes,
       [](const fs::path& p) {
         auto other = write_file(p.string() + ".new", pattern(3 * dups::kChunkBytes));
         fs::rename(other, p);
       }},
      {"replaced by a link to an identical file", 1000,
       [](const fs::path& p) {
         auto twin = write_file(p.string() + ".twin", pattern(1000));
         fs::remove(p);
         fs::create_symlink(twin, p);
       }},
      {"deleted", 3 * dups::kChunkBytes, [](const fs::path& p) { fs::remove(p); }},
      // Only the change time tells these: the length and the last write are put back.
      {"small file rewritten, last write put back", 1000, [](const fs::path& p) { rewrite_keeping_last_write(p); }},
      {"large file rewritten, last write put back", 3 * dups::kChunkBytes,
       [](const fs::path& p) { rewrite_keeping_last_write(p); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = write_file(dir.path() / ("c" + std::to_string(n++)), pattern(c.size));
    ProgressProbe probe;
    auto progress = probe.progress();
    const auto file = candidate_of(path);
    auto partial = dups::partial_hash_file(file, progress);
    ASSERT_TRUE(partial);
    c.change(path);
    EXPECT_FALSE(dups::full_hash_file(file, probe.cancel, partial->bytes_read, partial->hash));
  }
}

// A FIFO or a link where the walk saw a regular file gives 0 bytes without
// waiting for a writer, and is refused in full.
TEST(DupHashing, NonRegularFilesReadNothingAndAreRefused) {
  testsupport::TempDir dir;
  const auto fifo = dir.path() / "pipe";
  ASSERT_TRUE(make_fifo(fifo));
  const auto target = write_file(dir.path() / "target", pattern(3 * dups::kChunkBytes));
  const auto link = dir.path() / "link";
  fs::create_symlink(target, link);
  for (const auto& path : {fifo, link}) {
    SCOPED_TRACE(path.string());
    auto file = candidate_of(target);  // metadata of a regular file, under another path
    file.path = path.string();
    ProgressProbe probe;
    auto progress = probe.progress();
    auto partial = dups::partial_hash_file(file, progress);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->bytes_read, 0u);
    EXPECT_EQ(partial->hash, dups::kEmptyHash);
    EXPECT_FALSE(dups::full_hash_file(file, probe.cancel, 0, dups::kEmptyHash));
  }
}

}  // namespace
