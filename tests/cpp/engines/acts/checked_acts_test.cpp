// A move to the Trash and a removal go by name, after the entry was reached
// and checked: another process may give the name another entry in between
// (here, an exchange right after the entry is held). What the act then
// finds is not the entry held: it is put back under the name, the act
// answers so, and nothing is left under a name of ours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/act_journal.h"
#include "platform/env.h"
#include "engines/acts/entries.h"
#include "platform/held_path.h"
#include "platform/remover.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileSizeLimit;
using testsupport::ScopedEnv;
using testsupport::TempDir;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::uint64_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TrashMover, ARecordThatCannotBeWrittenWholeLeavesTheItemWhereItWas) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  fs::create_directories(dir.path() / "data/Trash/files");
  fs::create_directories(dir.path() / "data/Trash/info");
  const auto item = dir.write("docs/report.txt", "report");
  auto held = platform::reach_entry(item.string());
  ASSERT_TRUE(held.has_value());
  {
    FileSizeLimit limit(16);  // a record is far longer, and so is the journal written before it
    auto moved = entries::move_held_to_trash(*held);
    ASSERT_FALSE(moved.has_value()) << "a cut-off record was taken as written";
    EXPECT_EQ(moved.error().detail, "journal: " + platform::os_error_text(EFBIG));
    EXPECT_FALSE(moved.error().changed);
  }
  EXPECT_TRUE(fs::exists(item));
  EXPECT_TRUE(fs::is_empty(dir.path() / "data/Trash/files"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "data/Trash/info"));
}

TEST(CheckedActs, AnotherEntryUnderTheHeldNameIsPutBackUntouched) {
  struct Case {
    const char* name;
    bool folder;  // B and C are folders (B holding a file, C empty), else files
    // The act on the held B: its errno, ESTALE when it found another entry.
    std::function<int(const platform::HeldEntry&)> act;
  };
  const auto remove = [](const platform::HeldEntry& held) {
    auto done = entries::remove(held);
    if (done) return 0;
    EXPECT_EQ(done.error().left_at, "");
    return done.error().error;
  };
  const auto to_trash = [](const platform::HeldEntry& held) {
    auto done = entries::move_held_to_trash(held);
    if (done) return 0;
    EXPECT_EQ(done.error().left_at, "");
    return done.error().changed ? ESTALE : EIO;
  };
  const std::vector<Case> cases = {
      {"a file removed", false, remove},
      {"a folder removed", true, remove},
      {"a file to the Trash", false, to_trash},
      {"a folder to the Trash", true, to_trash},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
    fs::create_directories(dir.path() / "data/Trash/files");
    fs::create_directories(dir.path() / "data/Trash/info");
    const fs::path top = fs::canonical(dir.path()) / "top";
    if (c.folder) {
      fs::create_directories(top / "b");
      std::ofstream(top / "b/inside") << "B";
      fs::create_directories(top / "c");
    } else {
      fs::create_directories(top);
      std::ofstream(top / "b") << "B";
      std::ofstream(top / "c") << "C";
    }
    auto held = platform::reach_entry((top / "b").string());
    ASSERT_TRUE(held.has_value());
    ASSERT_EQ(::renameat2(AT_FDCWD, (top / "b").c_str(), AT_FDCWD, (top / "c").c_str(), RENAME_EXCHANGE), 0);

    EXPECT_EQ(c.act(*held), ESTALE);
    EXPECT_EQ(names_in(top), (std::vector<std::string>{"b", "c"}));
    if (c.folder) {
      EXPECT_TRUE(fs::is_empty(top / "b"));
      EXPECT_EQ(read(top / "c/inside"), "B");
    } else {
      EXPECT_EQ(read(top / "b"), "C");
      EXPECT_EQ(read(top / "c"), "B");
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "data/Trash/files"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "data/Trash/info"));
  }
}

// The name a removal takes an entry aside to is its own for an instant
// only: after a removal, and after one that fails, no such name is left.
TEST(CheckedActs, ARemovalLeavesNoNameOfItsOwnBehind) {
  TempDir dir;
  const fs::path top = fs::canonical(dir.path());
  std::ofstream(top / "file") << "f";
  fs::create_directories(top / "tree/deep");
  std::ofstream(top / "tree/deep/x") << "x";
  for (const char* name : {"file", "tree"}) {
    SCOPED_TRACE(name);
    auto held = platform::reach_entry((top / name).string());
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(entries::remove(*held).has_value());
  }
  EXPECT_EQ(names_in(top), std::vector<std::string>{});

  // Gone before the act: said, and nothing made.
  std::ofstream(top / "gone") << "g";
  auto held = platform::reach_entry((top / "gone").string());
  ASSERT_TRUE(held.has_value());
  fs::remove(top / "gone");
  auto removed = entries::remove(*held);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().error, ENOENT);
  EXPECT_EQ(names_in(top), std::vector<std::string>{});
}

}  // namespace

namespace {

// What a test does at a point of an act (platform::act_point).
std::function<void(std::string_view)> g_at_point;
void at_point(std::string_view point) {
  if (g_at_point) g_at_point(point);
}

// The names in `dir` that begin as the private folders of acts do.
std::vector<std::string> private_names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& name : names_in(dir))
    if (name.starts_with(platform::kPrivatePrefix)) out.push_back(name);
  return out;
}

}  // namespace

// Another process that gives C, at one exact instant of a removal, a name
// the removal gave an entry of its own (its private folder, or the entry
// inside it): the removal never removes C, says "changed" when it cannot
// have removed what it held, and leaves C under b's or c's name and no
// name of its own. C is a file, or an empty folder (which a removal by
// name alone would take for its own empty folder).
TEST(CheckedActs, ARemovalForcedAtEachInstantNeverRemovesAnotherEntry) {
  struct Case {
    const char* point;
    bool into_inner;  // C exchanged with the entry inside the private folder, else with the folder
    bool folder;
    int error;        // what the removal answers
    bool c_folder = false;  // C is an empty folder, else a file
  };
  const std::vector<Case> cases = {
      {"own", false, false, 0},      {"aside", false, false, 0},    {"checked", false, false, 0},
      {"removed", false, false, 0},  {"own", false, true, 0},       {"checked", false, true, 0},
      {"emptied", false, true, 0},   {"checked", true, false, ESTALE},
      {"emptied", true, true, ESTALE},   {"removed", false, true, 0},
      {"own", false, false, 0, true},    {"checked", false, true, 0, true},
      {"removed", false, false, 0, true}, {"removed", false, true, 0, true},
  };
  platform::set_act_point_hook(at_point);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.into_inner ? ", inside" : ", the folder") + (c.folder ? ", a folder" : ", a file") +
                 (c.c_folder ? ", C an empty folder" : ""));
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    const fs::path top = fs::canonical(dir.path()) / "top";
    fs::create_directories(top);
    if (c.folder) {
      fs::create_directories(top / "b/sub");
      std::ofstream(top / "b/sub/inside") << "B";
    } else {
      std::ofstream(top / "b") << "B";
    }
    if (c.c_folder) fs::create_directories(top / "c");
    else std::ofstream(top / "c") << "C";
    const auto c_inode = inode_of(top / "c");
    auto held = platform::reach_entry((top / "b").string());
    ASSERT_TRUE(held.has_value());
    int exchanged = 0;
    g_at_point = [&](std::string_view point) {
      if (point != c.point || exchanged) return;
      auto own = private_names_in(top);
      if (own.empty()) return;
      const fs::path at = c.into_inner ? top / own[0] / std::string(platform::kPrivateInner) : top / own[0];
      exchanged += ::renameat2(AT_FDCWD, (top / "c").c_str(), AT_FDCWD, at.c_str(), RENAME_EXCHANGE) == 0;
    };
    auto removed = entries::remove(*held);
    g_at_point = nullptr;
    EXPECT_EQ(exchanged, 1);
    EXPECT_EQ(removed ? 0 : removed.error().error, c.error);
    if (c.into_inner) {
      // C went under the name only the removal uses, and was removed there:
      // what the entry held lost says so, and the answer is no success.
      continue;
    }
    EXPECT_EQ(inode_of(top / "c"), c_inode) << "another entry stands under C's name";
    if (!c.c_folder) {
      EXPECT_EQ(read(top / "c"), "C");
    }
    EXPECT_EQ(names_in(top), std::vector<std::string>{"c"});
    EXPECT_TRUE(fs::is_empty(dir.path() / "config/vantorel/acts"));
  }
  platform::set_act_point_hook(nullptr);
}

// A journal left by a removal a process did not live to end names a
// private folder; what stands under that name by the next start is another
// program's folder with its own content: it is left as it is, its content
// never moved out, and the journal, which settled nothing, is kept.
TEST(CheckedActs, TheNextStartLeavesAFolderThatIsNotOursAlone) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  const fs::path top = fs::canonical(dir.path()) / "top";
  fs::create_directories(top);
  std::ofstream(top / "b") << "B";
  const std::string own = ".vt-0123456789ab";
  auto folder = platform::open_dir(top.string(), false);
  ASSERT_TRUE(folder.has_value());
  auto from = platform::journal_folder_of(*folder, top.string());
  ASSERT_TRUE(from.has_value());
  platform::ActRecord record;
  record.kind = platform::ActRecord::Kind::remove;
  record.from = *from;
  record.name = "b";
  record.own = own;
  record.item_inode = inode_of(top / "b");
  {
    auto journal = platform::ActJournal::begin(record);
    ASSERT_TRUE(journal.has_value());
    journal->keep();
  }
  // Another program's folder under the name, holding what it holds.
  fs::create_directories(top / own / "sub");
  std::ofstream(top / own / "notes") << "theirs";
  std::ofstream(top / own / std::string(platform::kPrivateInner)) << "theirs too";
  entries::finish_interrupted_acts();
  EXPECT_EQ(names_in(top / own), (std::vector<std::string>{std::string(platform::kPrivateInner), "notes", "sub"}));
  EXPECT_EQ(read(top / own / "notes"), "theirs");
  EXPECT_EQ(names_in(top), (std::vector<std::string>{own, "b"}));
  EXPECT_EQ(read(top / "b"), "B");
  EXPECT_FALSE(fs::is_empty(dir.path() / "config/vantorel/acts")) << "a journal that settled nothing was dropped";
}
