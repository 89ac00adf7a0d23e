// The corners of a restore where a name could be trusted without a check:
// the name the old entry is kept under, what stands at a restore's own
// names when the next listing repairs it, a journal met on another volume
// or damaged, and the restore's own names beside the user's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cmds/race_support.h"
#include "engines/trash/restore.h"
#include "engines/trash/restore_journal.h"
#include "engines/trash/trash_list.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"

#include <iostream>

namespace restore_corners {

namespace fs = std::filesystem;
using trash::RestoreStep;

constexpr std::uint64_t kNow = 1700000000;
constexpr std::string_view kHidden = ".vantorel-restore-";
// The restore's own folder beside the destination: a private folder's name.
constexpr std::string_view kOwnFolder = ".vt-";

// A name a restore gives what it sets aside or makes for itself.
bool ours(const std::string& name) { return name.starts_with(kHidden) || name.starts_with(kOwnFolder); }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<std::string> hidden_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (ours(e.path().filename().string())) out.push_back(e.path().filename().string());
  return out;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

struct World {
  testsupport::TempDir dir;
  fs::path trash = dir.path() / "data/Trash";
  fs::path dest = dir.path() / "dest";
  trash::RestoreContext ctx;

  World() {
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    fs::create_directories(dir.path() / "home");
    fs::create_directories(dest);
    ctx.trashes = {{trash, {}, true}};
    ctx.home = (dir.path() / "home").string();
    ctx.now_seconds = kNow;
  }
  fs::path files() const { return trash / "files"; }
  fs::path info() const { return trash / "info"; }
  // The file item N in the Trash, its record naming dest/N.
  fs::path add_item(const std::string& name, const std::string& content, const std::string& leaf = {}) const {
    std::ofstream(files() / name, std::ios::binary) << content;
    std::ofstream(info() / (name + ".trashinfo"))
        << "[Trash Info]\nPath=" << (dest / (leaf.empty() ? name : leaf)).string() << "\nDeletionDate=2024-02-26T08:41:29\n";
    return files() / name;
  }
  std::vector<trash::TrashItem> listing() const { return trash::list_items(ctx.trashes); }
  // Runs a restore of dest/N ended at `stop` (begun, or ended).
  void restore_ended_at(const std::string& name, RestoreStep stop, bool ended, const std::string& strategy = "") {
    ctx.step_hook = [&](RestoreStep step, bool e) { return step == stop && e == ended; };
    auto done = trash::restore_item({(files() / name).string(), (dest / name).string(), strategy}, ctx);
    ctx.step_hook = nullptr;
    ASSERT_FALSE(done.has_value());
    ASSERT_EQ(done.error(), trash::kEndedByHook);
  }
  std::vector<std::string> journals() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(info()))
      if (trash::journal_name(e.path().filename().string(), false)) out.push_back(e.path().filename().string());
    return out;
  }
};

// Every row names an entry that is there and has its own name and, when the
// item has a record, the place it came from: no ghost row, no nameless one.
void expect_rows_real(const std::vector<trash::TrashItem>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_TRUE(fs::exists(fs::symlink_status(row.path))) << "a row for an item that is not there";
    EXPECT_FALSE(ours(row.name)) << "a row under a restore's own name";
  }
}

const trash::TrashItem* row_named(const std::vector<trash::TrashItem>& rows, const std::string& name) {
  for (const auto& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

// The old entry of an "overwrite" that cannot be removed is kept beside the
// destination under a name the file system takes, however long the
// destination's name: shortened, its extension kept, never left hidden
// under a success.
TEST(RestoreKeep, WhatCannotBeRemovedIsKeptInViewUnderANameThatFits) {
  struct Case {
    std::string leaf;
    std::string ext;  // what the kept name must end with
  };
  const Case cases[] = {
      {std::string(250, 'n') + ".txt", ".txt"},
      {std::string(255, 'n'), ""},
      {"short.txt", ".txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaf.size());
    World w;
    const fs::path item = w.add_item("doc", "new", c.leaf);
    const fs::path dest = w.dest / c.leaf;
    fs::create_directories(dest);
    std::ofstream(dest / "fixed") << "old";
    std::string fixed;
    w.ctx.step_hook = [&](RestoreStep step, bool ended) {
      if (step != RestoreStep::place || !ended) return false;
      for (const auto& own : hidden_in(w.dest)) {
        fixed = (w.dest / own / "item/fixed").string();
        if (!sh("chattr +i \"" + fixed + "\"")) fixed.clear();
      }
      return false;
    };
    auto done = trash::restore_item({item.string(), dest.string(), "overwrite"}, w.ctx);
    if (fixed.empty()) GTEST_SKIP() << "chattr +i needs CAP_LINUX_IMMUTABLE and a file system that keeps it: "
                                    << (done ? std::string("done") : done.error());
    for (const auto& e : fs::recursive_directory_iterator(w.dest))
      if (e.path().filename() == "fixed") (void)sh("chattr -i \"" + e.path().string() + "\"");
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(read_file(dest), "new");
    EXPECT_EQ(hidden_in(w.dest), std::vector<std::string>{}) << "the old entry stayed hidden under a success";
    EXPECT_EQ(w.journals(), std::vector<std::string>{});
    ASSERT_FALSE(done->kept.empty()) << "success without saying where the old entry is";
    const fs::path kept = done->kept;
    EXPECT_EQ(kept.parent_path(), w.dest);
    EXPECT_LE(kept.filename().string().size(), 255u);
    EXPECT_TRUE(kept.filename().string().ends_with(c.ext));
    EXPECT_NE(kept.filename().string().find("1700000000"), std::string::npos);
    EXPECT_EQ(read_file(kept / "fixed"), "old");
  }
}

// When what cannot be removed of the old entry finds no visible name after
// all (every name taken once the item was placed), the item and the old
// entry trade places back and the restore is refused: nothing is left
// hidden under a success.
TEST(RestoreKeep, WhenNothingCanBeKeptInViewTheRestoreIsTakenBack) {
  World w;
  const fs::path item = w.add_item("doc", "new");
  const fs::path dest = w.dest / "doc";
  fs::create_directories(dest);
  std::ofstream(dest / "fixed") << "old";
  std::string fixed;
  w.ctx.step_hook = [&](RestoreStep step, bool ended) {
    if (step != RestoreStep::place || !ended) return false;
    for (const auto& own : hidden_in(w.dest)) {
      fixed = (w.dest / own / "item/fixed").string();
      if (!sh("chattr +i \"" + fixed + "\"")) fixed.clear();
    }
    std::ofstream(w.dest / "doc_1700000000") << "taken";
    for (int n = 1; n < 100; ++n) std::ofstream(w.dest / ("doc_1700000000-" + std::to_string(n))) << "taken";
    return false;
  };
  auto done = trash::restore_item({item.string(), dest.string(), "overwrite"}, w.ctx);
  if (fixed.empty()) GTEST_SKIP() << "chattr +i needs CAP_LINUX_IMMUTABLE and a file system that keeps it";
  (void)sh("chattr -i \"" + (dest / "fixed").string() + "\"");
  ASSERT_FALSE(done.has_value()) << "success while the old entry stayed hidden";
  EXPECT_EQ(done.error(), "Cannot replace " + dest.string() + ": " + std::string(std::strerror(EPERM)) + " (os error " +
                              std::to_string(EPERM) + ")");
  EXPECT_EQ(read_file(dest / "fixed"), "old");
  EXPECT_EQ(read_file(item), "new");
  EXPECT_TRUE(fs::exists(w.info() / "doc.trashinfo"));
  EXPECT_EQ(hidden_in(w.dest), std::vector<std::string>{});
  EXPECT_EQ(hidden_in(w.files()), std::vector<std::string>{});
  EXPECT_EQ(hidden_in(w.info()), std::vector<std::string>{});
}

// With no visible name free for what an "overwrite" may have to keep, the
// restore is refused before anything moves.
TEST(RestoreKeep, NoFreeNameToKeepTheOldEntryRefusesBeforeAnythingMoves) {
  World w;
  const fs::path item = w.add_item("doc.txt", "new");
  std::ofstream(w.dest / "doc.txt") << "old";
  std::ofstream(w.dest / "doc_1700000000.txt") << "taken";
  for (int n = 1; n < 100; ++n) std::ofstream(w.dest / ("doc_1700000000-" + std::to_string(n) + ".txt")) << "taken";
  const auto before = names_in(w.dest);
  auto done = trash::restore_item({item.string(), (w.dest / "doc.txt").string(), "overwrite"}, w.ctx);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "Cannot replace " + (w.dest / "doc.txt").string() +
                              ": no name is free beside it to keep what cannot be removed");
  EXPECT_EQ(read_file(w.dest / "doc.txt"), "old");
  EXPECT_EQ(read_file(item), "new");
  EXPECT_TRUE(fs::exists(w.info() / "doc.txt.trashinfo"));
  EXPECT_EQ(names_in(w.dest), before);
  EXPECT_EQ(hidden_in(w.files()), std::vector<std::string>{});
  EXPECT_EQ(w.journals(), std::vector<std::string>{});
}

// The restore's own folder never takes the destination's name: an item
// whose own name looks like one of the restore's is restored in the same
// second all the same.
TEST(RestoreKeep, TheRestoresOwnFolderNeverTakesTheDestinationsName) {
  World w;
  const std::string name = ".vantorel-restore-1700000000-0";
  std::ofstream(w.files() / name) << "mine";  // no record: it goes home under its own name
  auto done = trash::restore_item({(w.files() / name).string(), std::nullopt, std::nullopt}, w.ctx);
  ASSERT_TRUE(done.has_value()) << done.error();
  const fs::path home = *w.ctx.home;
  EXPECT_EQ(done->dest, (home / name).string());
  EXPECT_EQ(read_file(home / name), "mine");
  EXPECT_EQ(names_in(home), std::set<std::string>{name});
}

// What stands at a restore's aside name when the next listing repairs it
// and is not the item the journal names is left alone: never given the
// item's name or its record.
TEST(RestoreRepair, WhatStandsAtTheAsideNameIsOnlyMovedWhenItIsTheItem) {
  struct Case {
    const char* label;
    RestoreStep stop;
    bool placed;  // the item had reached its destination
  };
  const Case cases[] = {
      {"taken back", RestoreStep::make_own, false},
      {"finished", RestoreStep::clear_old, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    World w;
    w.add_item("doc", "new");
    w.restore_ended_at("doc", c.stop, !c.placed);
    const auto asides = hidden_in(w.files());
    std::string aside = w.journals().at(0);
    aside.resize(aside.size() - trash::kJournalSuffix.size());
    // The item is taken away by hand, and another entry moved to the Trash
    // lands at its aside name with a record of its own.
    if (!c.placed) {
      ASSERT_EQ(asides, std::vector<std::string>{aside});
      fs::rename(w.files() / aside, w.dest / "moved-by-hand");
    }
    std::ofstream(w.files() / aside) << "stranger";
    std::ofstream(w.info() / (aside + ".trashinfo"))
        << "[Trash Info]\nPath=" << (w.dest / "stranger").string() << "\nDeletionDate=2024-02-26T08:41:29\n";
    const auto rows = w.listing();
    EXPECT_EQ(read_file(w.files() / aside), "stranger") << "the stranger was moved";
    EXPECT_FALSE(fs::exists(fs::symlink_status(w.files() / "doc"))) << "the stranger took the item's name";
    EXPECT_EQ(fs::exists(w.info() / "doc.trashinfo"), false);
    EXPECT_TRUE(fs::exists(w.info() / (aside + ".trashinfo")));
    const auto* stranger = row_named(rows, "stranger");
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(stranger->path, (w.files() / aside).string());
    if (c.placed) EXPECT_EQ(read_file(w.dest / "doc"), "new");
    else EXPECT_EQ(read_file(w.dest / "moved-by-hand"), "new");
    EXPECT_EQ(w.journals(), std::vector<std::string>{});
    EXPECT_EQ(hidden_in(w.dest), std::vector<std::string>{});
  }
}

std::uint64_t fsid_of(const fs::path& p) {
  struct statfs st {};
  if (::statfs(p.c_str(), &st) != 0) return 0;
  std::uint64_t id = 0;
  std::memcpy(&id, &st.f_fsid, sizeof(id));
  return id;
}

struct stat stat_of(const fs::path& p) {
  struct stat st {};
  (void)::lstat(p.c_str(), &st);
  return st;
}

// A journal written by hand as a restore across volumes stopped at
// `place` would leave it: the item in the Trash under its aside name,
// the destination's folder named by its identity.
struct PlacedJournal {
  std::uint64_t folder_volume;
  std::uint64_t copy_inode;
  std::string extra;  // more lines
};

void write_place_journal(const World& w, const std::string& aside, const PlacedJournal& j) {
  const auto item = stat_of(w.files() / aside);
  const auto folder = stat_of(w.dest);
  std::ofstream(w.info() / (aside + ".journal"))
      << "[Vantorel Restore]\nStep=place\nSeconds=1700000000\nItem=doc\nAside=" << aside << "\nItemDevice=" << item.st_dev
      << "\nItemInode=" << item.st_ino << "\nFolder=" << w.dest.string() << "\nFolderDevice=" << folder.st_dev
      << "\nFolderInode=" << folder.st_ino << "\nFolderVolume=" << j.folder_volume << "\nLeaf=doc\nTemp=" << aside
      << "\nTempInode=1\nCopyInode=" << j.copy_inode << "\n" << j.extra;
}

// A journal whose destination's folder is on another volume than the one
// mounted there now, or whose placed copy is not confirmed by more than
// its inode number, is never taken for placed: the Trash's only copy is
// never removed on its word.
TEST(RestoreRepair, AJournalNeverRemovesTheTrashsCopyOnAnotherVolumesWord) {
  struct Case {
    const char* label;
    bool other_volume;
    std::string extra;
  };
  const Case cases[] = {
      {"another file system at the folder's place", true, ""},
      {"a copy of another size", false, "CopySize=999999\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    World w;
    const std::string aside = ".vantorel-restore-1700000000-0";
    std::ofstream(w.files() / aside) << "the only copy";
    std::ofstream(w.info() / "doc.trashinfo")
        << "[Trash Info]\nPath=" << (w.dest / "doc").string() << "\nDeletionDate=2024-02-26T08:41:29\n";
    std::ofstream(w.dest / "doc") << "a file of that volume";
    const std::uint64_t volume = fsid_of(w.dest);
    write_place_journal(w, aside, {c.other_volume ? volume + 1 : volume, stat_of(w.dest / "doc").st_ino, c.extra});
    (void)w.listing();
    const bool kept = read_file(w.files() / aside) == "the only copy" || read_file(w.files() / "doc") == "the only copy";
    EXPECT_TRUE(kept) << "the Trash's only copy was removed";
    EXPECT_EQ(read_file(w.dest / "doc"), "a file of that volume");
    EXPECT_TRUE(fs::exists(w.info() / "doc.trashinfo") || fs::exists(w.info() / (aside + ".trashinfo")))
        << "the item's record was removed";
  }
}

// Damage done to a journal's text, for the tables below.
std::string cut_in_half(const std::string& t) { return t.substr(0, t.size() / 2); }
std::string emptied(const std::string&) { return {}; }
std::string with_an_unknown_step(const std::string& t) {
  std::string out = t;
  const auto at = out.find("Step=");
  out.replace(at, out.find('\n', at) - at, "Step=fly_away");
  return out;
}

// A journal that cannot be read (cut, emptied, a step it does not know)
// is kept aside, no longer replayed, and its item keeps a row under its
// own name with the place it came from.
TEST(RestoreRepair, AnUnreadableJournalIsKeptAsideAndItsItemKeepsItsRow) {
  struct Case {
    const char* label;
    std::function<std::string(const std::string&)> damage;
  };
  const Case cases[] = {
      {"cut in half", cut_in_half},
      {"cut to its header", [](const std::string&) { return std::string("[Vantorel Restore]\n"); }},
      {"emptied", emptied},
      {"an unknown step", with_an_unknown_step},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    World w;
    w.add_item("doc", "new");
    w.restore_ended_at("doc", RestoreStep::move_in, false);
    const auto journals = w.journals();
    ASSERT_EQ(journals.size(), 1u);
    const fs::path journal = w.info() / journals[0];
    const std::string damaged = c.damage(read_file(journal));
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << damaged;
    const auto rows = w.listing();
    (void)w.listing();
    EXPECT_EQ(w.journals(), std::vector<std::string>{}) << "the journal is still replayed";
    bool kept_aside = false;
    for (const auto& e : fs::directory_iterator(w.info()))
      kept_aside = kept_aside || (e.path().filename().string().starts_with(journals[0]) && read_file(e.path()) == damaged);
    EXPECT_TRUE(kept_aside) << "the journal was not kept";
    expect_rows_real(rows);
    const auto* row = row_named(rows, "doc");
    ASSERT_NE(row, nullptr) << "the item has no row under its own name";
    EXPECT_EQ(row->original_path, (w.dest / "doc").string());
    EXPECT_EQ(read_file(row->path), "new");
    EXPECT_EQ(rows.size(), 1u);
    // And it can be restored from that row.
    auto again = trash::restore_item({row->path, row->original_path, std::nullopt}, w.ctx);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(read_file(again->dest), "new");
    EXPECT_EQ(fs::path(again->dest).parent_path(), w.dest);
  }
}

// The same across volumes, where the restore copies the item into a folder
// of its own beside the destination before placing it: whatever line of
// the journal is lost (the folder's name with it), the copy is found and
// removed, never left hidden on its volume nor put in view beside the
// destination, and the item keeps its row in the Trash.
void damaged_journals_across_volumes() {
  struct Damage {
    const char* label;
    std::function<std::string(const std::string&)> damage;
  };
  const Damage damages[] = {
      {"cut before its end",
       [](const std::string& t) { return t.substr(0, t.find("\nEnd=") + 1); }},
      {"cut before the folder's name",
       [](const std::string& t) { return t.substr(0, t.find("\nTemp=") + 1); }},
      {"cut in half", cut_in_half},
      {"emptied", emptied},
      {"an unknown step", with_an_unknown_step},
  };
  const std::pair<RestoreStep, bool> stops[] = {{RestoreStep::copy_in, true}, {RestoreStep::place, false}};
  for (const auto& [stop, ended] : stops) {
    for (const bool folder : {false, true}) {
      for (const auto& d : damages) {
        SCOPED_TRACE(std::string(trash::kStepNames[static_cast<std::size_t>(stop)]) + (ended ? " ended, " : " begun, ") +
                     (folder ? "a folder, " : "a file, ") + d.label);
        World w;
        const fs::path real = w.dir.path() / "vol";
        fs::create_directories(real);
        ASSERT_TRUE(sh("mount --bind \"" + real.string() + "\" \"" + w.dest.string() + "\""));
        if (folder) {
          fs::create_directories(w.files() / "doc/sub");
          std::ofstream(w.files() / "doc/sub/inner") << "new";
          std::ofstream(w.info() / "doc.trashinfo")
              << "[Trash Info]\nPath=" << (w.dest / "doc").string() << "\nDeletionDate=2024-02-26T08:41:29\n";
        } else {
          w.add_item("doc", "new");
        }
        w.restore_ended_at("doc", stop, ended);
        const auto journals = w.journals();
        ASSERT_EQ(journals.size(), 1u);
        const fs::path journal = w.info() / journals[0];
        const std::string damaged = d.damage(read_file(journal));
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << damaged;
        const auto rows = w.listing();
        EXPECT_EQ(names_in(real), std::set<std::string>{}) << "the copy stayed on its volume, hidden or in view";
        EXPECT_EQ(w.journals(), std::vector<std::string>{}) << "the journal is still replayed";
        expect_rows_real(rows);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, "doc");
        EXPECT_EQ(rows[0].original_path, (w.dest / "doc").string());
        EXPECT_EQ(read_file(folder ? fs::path(rows[0].path) / "sub/inner" : fs::path(rows[0].path)), "new");
        auto again = trash::restore_item({rows[0].path, rows[0].original_path, std::nullopt}, w.ctx);
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(names_in(real), std::set<std::string>{"doc"});
        (void)sh("umount -l \"" + w.dest.string() + "\"");
      }
    }
  }
}

TEST(RestoreRepair, ADamagedJournalAcrossVolumesLeavesNoCopyHiddenOrInView) {
  if (testsupport::in_mount_namespace()) return damaged_journals_across_volumes();
  auto failed = testsupport::run_in_mount_namespace("RestoreRepair.ADamagedJournalAcrossVolumesLeavesNoCopyHiddenOrInView");
  if (!failed) GTEST_SKIP() << "across volumes: a private mount namespace (unshare -m) is not allowed here";
  EXPECT_EQ(*failed, "");
}

// A restore ended after setting its item aside, then the listing that
// takes it back while another process keeps exchanging another entry of
// the Trash with the aside name: the other entry never takes the item's
// name nor its record (and so its place of origin).
TEST(RestoreCorners, TheRepairNeverGivesTheItemsNameToAnEntryExchangedInMeanwhile) {
  const char* env = std::getenv("VT_RACE_TRIES");
  const int tries = env ? std::atoi(env) / 2 : 100;
  int wrong = 0, raced = 0;
  for (int k = 0; k < tries; ++k) {
    World w;
    w.add_item("doc", "item");
    std::ofstream(w.files() / "other", std::ios::binary) << "other";
    std::ofstream(w.info() / "other.trashinfo") << "[Trash Info]\nPath=/elsewhere/other\nDeletionDate=2024-02-26T08:41:29\n";
    w.restore_ended_at("doc", RestoreStep::set_aside, true);
    const auto hidden = hidden_in(w.files());
    ASSERT_EQ(hidden.size(), 1u);
    {
      racetest::Swapper swapper(w.files() / hidden[0], w.files() / "other");
      (void)w.listing();
      swapper.stop();
      raced += swapper.swaps() > 0;
    }
    // Whatever the racer left where, "doc" is the item or nothing, and the
    // record of "doc" still says where the item came from.
    if (fs::exists(w.files() / "doc") && read_file(w.files() / "doc") != "item") ++wrong;
    if (fs::exists(w.info() / "doc.trashinfo") &&
        read_file(w.info() / "doc.trashinfo").find((w.dest / "doc").string()) == std::string::npos)
      ++wrong;
  }
  std::cout << "[ race ] the repair of a set-aside item beside an exchanged entry: of " << tries << " tries " << raced
            << " raced, " << wrong << " wrong\n";
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(raced, 0);
}

}  // namespace restore_corners
