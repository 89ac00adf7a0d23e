#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "engines/dups/dup_fixture.h"
#include "engines/dups/hashing.h"
#include "engines/dups/search.h"
#include "engines/dups/walk.h"
#include "support/limited_user.h"
#include "support/self_run.h"
#include "support/temp_dir.h"

namespace {

using namespace dups_test;

using GroupSet = std::set<std::pair<std::uint64_t, std::set<std::string>>>;

GroupSet as_set(const std::vector<dups::FoundGroup>& groups) {
  GroupSet out;
  for (const auto& g : groups) out.insert({g.size, std::set<std::string>(g.paths.begin(), g.paths.end())});
  return out;
}

std::vector<dups::FoundGroup> search(const fs::path& root, ProgressProbe& probe, dups::SearchOptions options = {}) {
  auto progress = probe.progress();
  std::vector<dups::FoundGroup> out;
  dups::find_duplicate_groups(root.string(), progress, out, options);
  return out;
}

// What the walk keeps: regular files under names that are not hidden, in
// folders it may enter, names that are not UTF-8 included (by their bytes);
// links, hidden names and FIFOs are never counted.
TEST(DupWalk, KeepsOnlyVisibleRegularFiles) {
  testsupport::TempDir dir;
  const auto root = dir.path() / "root";
  write_file(root / "a.txt", "same");
  write_file(root / "sub/b.txt", "same");
  write_file(root / ".hidden", "same");
  write_file(root / ".dot/c.txt", "same");
  write_file(root / std::string("bad\xff.txt"), "same");
  write_file(root / std::string("bad\xfe/d.txt"), "same");
  fs::create_symlink(root / "a.txt", root / "link.txt");
  fs::create_directory_symlink(root / "sub", root / "linkdir");
  ASSERT_TRUE(make_fifo(root / "pipe"));

  ProgressProbe probe;
  auto progress = probe.progress();
  auto walk = dups::walk_folder(root.string(), progress);
  EXPECT_EQ(walk.files, 4u);
  EXPECT_EQ(probe.files.load(), 4u);
  ASSERT_EQ(walk.buckets.size(), 1u);
  std::set<std::string> paths;
  for (const auto& c : walk.buckets.at(4)) paths.insert(c.path);
  EXPECT_EQ(paths, (std::set<std::string>{(root / "a.txt").string(), (root / "sub/b.txt").string(),
                                          (root / "bad\xff.txt").string(), (root / "bad\xfe/d.txt").string()}));
}

TEST(DupWalk, StopsRightAfterTheCapAndAtACancel) {
  testsupport::TempDir dir;
  for (int i = 0; i < 120; ++i) write_file(dir.path() / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i)), "");
  ProgressProbe probe;
  auto progress = probe.progress();
  EXPECT_EQ(dups::walk_folder(dir.path().string(), progress, 50).files, 50u);
  EXPECT_EQ(probe.files.load(), 50u);

  ProgressProbe cancelled;
  cancelled.cancel = true;
  auto cancelled_progress = cancelled.progress();
  EXPECT_EQ(dups::walk_folder(dir.path().string(), cancelled_progress).files, 0u);
}

TEST(DupWalk, AMissingFolderOrAFileGivesNothing) {
  testsupport::TempDir dir;
  write_file(dir.path() / "file", "x");
  for (const auto& root : {dir.path() / "missing", dir.path() / "file"}) {
    ProgressProbe probe;
    auto progress = probe.progress();
    EXPECT_EQ(dups::walk_folder(root.string(), progress).files, 0u);
  }
}

// Files of one size but other content, files that agree on their first
// mebibyte only, and empty files form no group.
TEST(DupSearch, GroupsIdenticalContentOnly) {
  testsupport::TempDir dir;
  const auto root = dir.path();
  const std::uint64_t big = 3 * dups::kChunkBytes;
  write_file(root / "big1", pattern(big));
  write_file(root / "x/big2", pattern(big));
  write_file(root / "big3", pattern(big, 1, 'Z'));      // same first MiB, other last byte
  write_file(root / "longer", pattern(big + 1));         // same first MiB, other size
  write_file(root / "s1", pattern(5000, 3));
  write_file(root / "s2", pattern(5000, 3));
  write_file(root / "other-same-size", pattern(5000, 4));
  write_file(root / "e1", "");
  write_file(root / "y/e2", "");

  ProgressProbe probe;
  auto groups = search(root, probe);
  EXPECT_EQ(as_set(groups), (GroupSet{{big, {(root / "big1").string(), (root / "x/big2").string()}},
                                      {5000, {(root / "s1").string(), (root / "s2").string()}}}));
  EXPECT_EQ(probe.phases, (std::vector<std::uint64_t>{dups::kPhasePartial, dups::kPhaseFull}));
  dups::sort_by_wasted(groups);
  EXPECT_EQ(groups.front().size, big);
  EXPECT_EQ(groups.back().size, 5000u);
}

// A file that changes between the walk and its reading is left out of its
// group, and counted: the search says how many it left out, where before it
// dropped them without a word. A file that stays as it was is never counted.
TEST(DupSearch, FilesThatChangeWhileTheSearchReadsAreCountedNotDroppedSilently) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;  // run on the files before the full reading
    std::size_t groups;
    std::uint64_t skipped;
  };
  const std::vector<Case> cases = {
      {"nothing changes", [](const fs::path&) {}, 2, 0},
      {"one copy of a pair grows", [](const fs::path& root) { fs::resize_file(root / "a2", 6000); }, 1, 1},
      {"one copy of each pair goes", [](const fs::path& root) { fs::remove(root / "a2"); fs::remove(root / "b2"); }, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const auto root = dir.path();
    write_file(root / "a1", pattern(5000, 3));
    write_file(root / "a2", pattern(5000, 3));
    write_file(root / "b1", pattern(7000, 4));
    write_file(root / "b2", pattern(7000, 4));
    ProgressProbe probe;
    probe.on_phase = [&](std::uint64_t phase) {
      if (phase == dups::kPhaseFull) c.change(root);
    };
    auto progress = probe.progress();
    std::vector<dups::FoundGroup> out;
    dups::find_duplicate_groups(root.string(), progress, out);
    EXPECT_EQ(out.size(), c.groups);
    EXPECT_EQ(progress.files_skipped.load(), c.skipped);
  }
}

// The Files counter is the number of files the walk met, each counted once,
// however many of them the first-MiB pass then reads.
TEST(DupSearch, TheFilesCounterCountsEachFileOnce) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> sizes;  // one file of each, seeded alike so equal sizes are identical
  };
  const std::vector<Case> cases = {
      {"every size different: nothing read", {1, 2, 3, 4, 5}},
      {"every file a candidate", {7, 7, 7, 7, 7, 7}},
      {"some candidates", {9, 9, 10, 11, 12, 12, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      write_file(dir.path() / ("d" + std::to_string(i % 3)) / std::to_string(i), pattern(c.sizes[i]));
    ProgressProbe probe;
    search(dir.path(), probe);
    EXPECT_EQ(probe.files.load(), c.sizes.size());
  }
}

// The search stops right after its file limit, as the command's does at
// 200,000 (DupCommands.TheWalkStopsAtTwoHundredThousandFiles): of 101 files
// of one content, 100 are walked and make the one group; the last is never
// met, whichever folder it is in.
TEST(DupSearch, StopsRightAfterItsFileLimit) {
  testsupport::TempDir dir;
  for (int i = 0; i < 101; ++i) write_file(dir.path() / ("d" + std::to_string(i % 4)) / ("f" + std::to_string(i)), "same");
  ProgressProbe probe;
  const auto groups = search(dir.path(), probe, {.max_files = 100, .pool_threads = 0});
  EXPECT_EQ(probe.files.load(), 100u);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].paths.size(), 100u);
  EXPECT_EQ(groups[0].distinct, 100u);
}

// Hard links of one file free nothing when one of them goes: they count once
// in a group's waste, and links of one file alone are no group.
TEST(DupSearch, HardLinksCountOnce) {
  testsupport::TempDir dir;
  const auto root = dir.path();
  write_file(root / "only", pattern(7000, 5));
  fs::create_hard_link(root / "only", root / "only-link");
  write_file(root / "a", pattern(9000, 6));
  fs::create_hard_link(root / "a", root / "a-link");
  write_file(root / "b", pattern(9000, 6));

  ProgressProbe probe;
  auto groups = search(root, probe);
  ASSERT_EQ(groups.size(), 1u);
  const auto& g = groups.front();
  EXPECT_EQ(std::set<std::string>(g.paths.begin(), g.paths.end()),
            (std::set<std::string>{(root / "a").string(), (root / "a-link").string(), (root / "b").string()}));
  EXPECT_EQ(g.wasted(), 9000u);
  ASSERT_EQ(g.file_ids.size(), g.paths.size());
  for (std::size_t i = 0; i < g.paths.size(); ++i) {
    for (std::size_t j = 0; j < g.paths.size(); ++j) {
      const bool same = fs::equivalent(g.paths[i], g.paths[j]);
      EXPECT_EQ(g.file_ids[i] == g.file_ids[j], same) << g.paths[i] << " / " << g.paths[j];
    }
  }
}

// A cancel in any phase ends the search quickly with what was finished.
TEST(DupSearch, ACancelInEachPhaseEndsWithNothingNew) {
  testsupport::TempDir dir;
  for (int i = 0; i < 6; ++i) write_file(dir.path() / ("f" + std::to_string(i)), pattern(2 * dups::kChunkBytes + 10));
  for (std::uint64_t phase : {dups::kPhaseWalk, dups::kPhasePartial, dups::kPhaseFull}) {
    SCOPED_TRACE(phase);
    ProgressProbe probe;
    if (phase == dups::kPhaseWalk) probe.cancel = true;
    probe.on_phase = [&](std::uint64_t now) {
      if (now == phase) probe.cancel = true;
    };
    auto groups = search(dir.path(), probe);
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(probe.phases, (std::vector<std::uint64_t>{dups::kPhasePartial, dups::kPhaseFull}));
  }
}

TEST(DupSearch, AFileChangedBeforeTheFullPassDropsOutOfItsGroup) {
  testsupport::TempDir dir;
  const auto content = pattern(2 * dups::kChunkBytes + 10);
  for (const char* name : {"a", "b", "c"}) write_file(dir.path() / name, content);
  ProgressProbe probe;
  probe.on_phase = [&](std::uint64_t phase) {
    if (phase == dups::kPhaseFull) fs::resize_file(dir.path() / "b", content.size() - 1);
  };
  auto groups = search(dir.path(), probe);
  EXPECT_EQ(as_set(groups),
            (GroupSet{{content.size(), {(dir.path() / "a").string(), (dir.path() / "c").string()}}}));
}

// The same files give the same groups in the same order, whatever order
// the walk meets them in: a group's files by path, compared as bytes (so
// the copy kept by default is always the same one), and groups of equal
// waste by their first path.
TEST(DupSearch, GroupsAndTheirFilesComeInAFixedOrder) {
  testsupport::TempDir dir;
  const auto root = dir.path();
  const std::vector<std::string> folders = {"z", "m/deep/er", "a", "b\xff", "B", "a b", "0"};
  for (int g = 0; g < 8; ++g)
    for (std::size_t f = 0; f < folders.size(); ++f)
      if ((g + f) % 3 != 0) write_file(root / folders[f] / ("g" + std::to_string(g)), pattern(4096, g + 1));
  fs::create_hard_link(root / "z/g1", root / "0/g1-link");

  std::vector<std::vector<std::string>> first;
  for (unsigned threads : {1u, 4u, 2u}) {
    SCOPED_TRACE(threads);
    ProgressProbe probe;
    auto groups = search(root, probe, {.pool_threads = threads});
    dups::sort_by_wasted(groups);
    ASSERT_EQ(groups.size(), 8u);
    std::vector<std::vector<std::string>> order;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const auto& g = groups[i];
      EXPECT_TRUE(std::is_sorted(g.paths.begin(), g.paths.end())) << g.paths.front();
      // Ids count from 0 in the order the files are listed.
      std::uint32_t next = 0;
      for (std::uint32_t id : g.file_ids) {
        EXPECT_LE(id, next);
        if (id == next) ++next;
      }
      if (i > 0 && groups[i - 1].wasted() == g.wasted()) {
        EXPECT_LT(groups[i - 1].paths.front(), g.paths.front());
      }
      order.push_back(g.paths);
    }
    if (first.empty()) first = order;
    EXPECT_EQ(order, first);
  }
}

TEST(DupSearch, OneHashingThreadOrManyFindTheSameGroups) {
  testsupport::TempDir dir;
  for (int g = 0; g < 20; ++g)
    for (int copy = 0; copy < 1 + g % 4; ++copy)
      write_file(dir.path() / ("d" + std::to_string(copy)) / ("g" + std::to_string(g)), pattern(100 + g * 4099, g));
  // Groups the full pass reads, sharing it across groups: their sizes are
  // beyond the first read, two of them equal, and each group has a decoy
  // with the same first read and another last byte.
  for (int g = 0; g < 6; ++g) {
    const std::uint64_t size = dups::kChunkBytes + 1 + (g / 2) * 70'001;
    for (int copy = 0; copy < 2 + g % 2; ++copy)
      write_file(dir.path() / ("d" + std::to_string(copy)) / ("big" + std::to_string(g)), pattern(size, 40 + g));
    write_file(dir.path() / ("decoy" + std::to_string(g)), pattern(size, 40 + g, 'Z'));
  }
  ProgressProbe one, four;
  auto a = search(dir.path(), one, {.pool_threads = 1});
  auto b = search(dir.path(), four, {.pool_threads = 4});
  EXPECT_EQ(as_set(a), as_set(b));
  EXPECT_EQ(a.size(), 15u + 6u);  // g % 4 == 0 has a single copy
  for (const auto& group : a)
    for (const auto& path : group.paths) EXPECT_EQ(path.find("decoy"), std::string::npos) << path;
}

// With few threads or none to spare (a limit on the user's threads) the walk
// and the hashing run on what they get, down to the search's own thread,
// and find the same groups. The limit binds no root process, so the test runs
// itself again as a user of its own.
TEST(DupSearch, FewOrNoThreadsFindTheSameGroups) {
  constexpr const char* kRootVariable = "VT_DUP_LIMIT_ROOT";
  const auto expected = [](const fs::path& root) {
    GroupSet out;
    for (int g = 0; g < 4; ++g) {
      std::set<std::string> paths;
      for (int copy = 0; copy < 3; ++copy) paths.insert((root / ("d" + std::to_string(copy)) / "sub" / ("g" + std::to_string(g))).string());
      out.insert({100u + g * 4099u, paths});
    }
    return out;
  };
  if (const char* root = std::getenv(kRootVariable)) {  // the limited run
    ProgressProbe probe;
    EXPECT_EQ(as_set(search(root, probe)), expected(root));
    return;
  }
  if (!testsupport::can_switch_user()) GTEST_SKIP() << "needs root, setpriv and prlimit to run as a user of its own";
  testsupport::TempDir dir;
  fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  for (int g = 0; g < 4; ++g)
    for (int copy = 0; copy < 3; ++copy)
      write_file(dir.path() / ("d" + std::to_string(copy)) / "sub" / ("g" + std::to_string(g)), pattern(100 + g * 4099, g));
  ProgressProbe probe;
  ASSERT_EQ(as_set(search(dir.path(), probe)), expected(dir.path()));
  // 1: no thread at all; 2 and 3: fewer than the walk and the hashing ask for.
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    const std::string run = std::string(kRootVariable) + "='" + dir.path().string() + "' " +
                            testsupport::as_limited_user(threads) +
                            testsupport::self_run("DupSearch.FewOrNoThreadsFindTheSameGroups") + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(run.c_str()), 0) << run;
  }
}

}  // namespace
