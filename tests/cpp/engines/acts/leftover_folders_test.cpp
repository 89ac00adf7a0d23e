// What the next start does with names of ours a removal left: the empty
// private folders an earlier version left (journaled, never known for ours,
// as on a volume that shows new entries under another owner), and an entry
// a removal set aside under a private name in its own folder (where no
// private folder can be made or used). Only our exact names go, only an
// empty folder or the item the journal recorded; a user's file never.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engines/acts/entries.h"
#include "platform/act_journal.h"
#include "platform/held_path.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct Leftovers : ::testing::Test {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir.path() / "run").string()};
  fs::path top = fs::canonical(dir.path()) / "top";
  fs::path acts = dir.path() / "config/vantorel/acts";

  Leftovers() {
    fs::create_directories(top);
    fs::create_directories(dir.path() / "run");
  }

  platform::ActRecord removal(const std::string& own, const fs::path& item) const {
    auto folder = platform::open_dir(top.string(), false);
    EXPECT_TRUE(folder.has_value());
    platform::ActRecord r;
    r.kind = platform::ActRecord::Kind::remove;
    r.from = platform::journal_folder_of(*folder, top.string()).value();
    r.name = item.filename().string();
    r.own = own;
    struct stat st {};
    if (::lstat(item.c_str(), &st) == 0) {
      r.item_inode = st.st_ino;
      r.item_dir = S_ISDIR(st.st_mode);
    }
    return r;
  }

  // A journal as a process ended mid-act leaves it: whole, unheld; with
  // `aside`, of a removal that set its entry aside in its own folder.
  void leave(const platform::ActRecord& r, bool aside = false) const {
    fs::create_directories(acts);
    std::string text = platform::act_text(r);
    if (aside) text.insert(text.size() - std::string("End=\n").size(), "Aside=1\n");
    std::ofstream(acts / ("0000000000000" + std::to_string(names_in(acts).size()) + "a.act"), std::ios::binary) << text;
  }
};

// An earlier version journaled each private folder before making it, and
// where the folder showed another owner kept the journal and the folder,
// never learning its identity: the empty folder goes, and its journal.
TEST_F(Leftovers, AnEmptyFolderAnEarlierVersionJournaledGoesWhateverOwnerItShows) {
  for (const unsigned owner : {static_cast<unsigned>(::geteuid()), 65534u}) {
    SCOPED_TRACE(owner);
    const std::string own = platform::private_name();
    std::ofstream(top / "kept.txt") << "kept";
    fs::create_directory(top / own);
    if (owner != ::geteuid() && ::chown((top / own).c_str(), owner, owner) != 0) GTEST_SKIP() << "chown needs root";
    leave(removal(own, top / "kept.txt"));
    entries::finish_interrupted_acts();
    EXPECT_EQ(names_in(top), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(names_in(acts), std::vector<std::string>{});
    EXPECT_EQ(testsupport::slurp(top / "kept.txt"), "kept");
  }
}

// A folder under such a name that holds anything is not ours to empty:
// what is in it stays as it is.
TEST_F(Leftovers, AFolderUnderAJournaledNameThatHoldsAFileKeepsIt) {
  const std::string own = platform::private_name();
  fs::create_directory(top / own);
  std::ofstream(top / own / "letter.txt") << "dear";
  leave(removal(own, top / "letter.txt"));
  entries::finish_interrupted_acts();
  EXPECT_EQ(testsupport::slurp(top / own / "letter.txt"), "dear");
}

// A removal without a private folder sets its entry aside in its own folder
// under a private name: killed there, the next start finishes it (a file,
// a folder with what is in it); another entry found under the name is not
// the item and stays, with its journal.
TEST_F(Leftovers, AnEntrySetAsideByAKilledRemovalIsRemovedByTheNextStart) {
  fs::create_directories(top / "folder/sub");
  std::ofstream(top / "file") << "file";
  std::ofstream(top / "folder/sub/two") << "2";
  std::ofstream(top / "other") << "other";
  for (const char* name : {"file", "folder"}) {
    const std::string own = platform::private_name();
    auto r = removal(own, top / name);
    fs::rename(top / name, top / own);
    leave(r, true);
  }
  const std::string stranger = platform::private_name();
  auto r = removal(stranger, top / "other");
  r.item_inode += 1000000;  // another entry than the one under the name
  fs::rename(top / "other", top / stranger);
  leave(r, true);
  entries::finish_interrupted_acts();
  EXPECT_EQ(names_in(top), std::vector<std::string>{stranger});
  EXPECT_EQ(testsupport::slurp(top / stranger), "other");
  EXPECT_EQ(names_in(acts).size(), 1u);
}

}  // namespace
