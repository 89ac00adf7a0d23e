// The repair of acts a process did not live to end reads journals back: a
// damaged or foreign journal must never turn it against the user's files,
// and a journal whose act still runs (in this process or another) is never
// read at all, even at the instant its act replaces it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

std::uint64_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every entry below `top` with its content ("/" for a folder).
std::map<std::string, std::string> tree_of(const fs::path& top) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it)
    out[fs::relative(it->path(), top).string()] = it->is_directory() ? "/" : testsupport::slurp(it->path());
  return out;
}

platform::JournalFolder folder_of(const fs::path& p) {
  auto dir = platform::open_dir(p.string(), false);
  EXPECT_TRUE(dir.has_value()) << p;
  auto named = platform::journal_folder_of(*dir, p.string());
  EXPECT_TRUE(named.has_value()) << p;
  return named.value_or(platform::JournalFolder{});
}

std::vector<std::string> journals_in(const fs::path& acts) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(acts, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    out.push_back(it->path().filename().string());
  return out;
}

// A journal as another process would have left it, unheld.
void leave_journal(const fs::path& config, const platform::ActRecord& record) {
  fs::create_directories(config / "vantorel/acts");
  std::ofstream(config / "vantorel/acts/00000000000000aa.act", std::ios::binary) << platform::act_text(record);
}

class JournalTrust : public ::testing::Test {
 protected:
  JournalTrust()
      : config_env_("XDG_CONFIG_HOME", (dir_.path() / "config").string()),
        data_env_("XDG_DATA_HOME", (dir_.path() / "data").string()),
        top_(fs::canonical(dir_.path()) / "top") {
    fs::create_directories(dir_.path() / "data/Trash/files");
    fs::create_directories(dir_.path() / "data/Trash/info");
    lay_out();
  }

  // The user's files, afresh.
  void lay_out() const {
    fs::remove_all(top_);
    fs::create_directories(top_ / "docs");
    std::ofstream(top_ / "docs/letter.txt") << "dear";
    std::ofstream(top_ / "docs/gone.trashinfo") << "the user's own";
    std::ofstream(top_ / "docs/x.trashinfo") << "the user's too";
    fs::create_directories(top_ / "a/b/.vt-");
    fs::create_directories(top_ / "a/mines");
    std::ofstream(top_ / "a/mines/keep") << "keep";
    // A folder of the user's that happens to have a name of our form.
    fs::create_directories(top_ / kUsersOwn / "sub");
    std::ofstream(top_ / kUsersOwn / "notes") << "the user's notes";
  }

  static constexpr const char* kUsersOwn = ".vt-0123456789ab";

  fs::path config() const { return dir_.path() / "config"; }

  TempDir dir_;
  ScopedEnv config_env_, data_env_;
  fs::path top_;
};

// Journals no act of ours can have written, each naming a file or folder
// of the user's: the repair leaves every one of the user's entries as it
// was.
TEST_F(JournalTrust, AForgedJournalChangesNothingOfTheUsers) {
  const std::string users_own = kUsersOwn;
  struct Case {
    const char* what;
    std::function<platform::ActRecord()> make;
  };
  auto base = [&](platform::ActRecord::Kind kind) {
    platform::ActRecord r;
    r.kind = kind;
    r.from = folder_of(top_);
    r.name = "gone";
    r.item_inode = 12345;
    return r;
  };
  const std::vector<Case> cases = {
      {"a removal whose Record= names a user's file",
       [&] {
         auto r = base(platform::ActRecord::Kind::remove);
         r.own = ".vt-00000000000a";
         r.records = folder_of(top_ / "docs");
         r.record = "letter.txt";
         return r;
       }},
      {"a removal whose record lies in a user's folder",
       [&] {
         auto r = base(platform::ActRecord::Kind::remove);
         r.own = ".vt-00000000000a";
         r.records = folder_of(top_ / "docs");
         r.record = "gone.trashinfo";
         return r;
       }},
      {"a move whose claim lies in a user's folder",
       [&] {
         auto r = base(platform::ActRecord::Kind::move);
         r.to = folder_of(top_ / "docs");
         r.to_name = "x";
         r.records = folder_of(top_ / "docs");
         r.record = "x.trashinfo";
         return r;
       }},
      {"an Own= holding a slash",
       [&] {
         auto r = base(platform::ActRecord::Kind::remove);
         r.from = folder_of(top_ / "a/b");
         r.own = ".vt-/../../mines";
         r.own_inode = inode_of(top_ / "a/mines");
         return r;
       }},
      {"an Own= naming the user's own folder of our form",
       [&] {
         auto r = base(platform::ActRecord::Kind::remove);
         r.own = users_own;
         r.own_inode = inode_of(top_ / users_own);
         return r;
       }},
      {"an emptying of a folder that is no Trash",
       [&] {
         platform::ActRecord r;
         r.kind = platform::ActRecord::Kind::empty;
         r.from = folder_of(top_ / "a");
         r.to = folder_of(top_);
         r.records = folder_of(top_ / "docs");
         return r;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lay_out();
    const auto before = tree_of(top_);
    leave_journal(config(), c.make());
    entries::finish_interrupted_acts();
    EXPECT_EQ(tree_of(top_), before);
    fs::remove_all(config() / "vantorel/acts");
  }
}

// A journal whose private folder is not the one its act made (another
// program's folder under that name) settles nothing: the folder is left as
// it is, and the journal is kept, not dropped, each start.
TEST_F(JournalTrust, AJournalThatSettledNothingIsKept) {
  platform::ActRecord r;
  r.kind = platform::ActRecord::Kind::remove;
  r.from = folder_of(top_);
  r.name = "gone";
  r.item_inode = 12345;
  r.own = kUsersOwn;
  r.own_inode = inode_of(top_ / kUsersOwn) + 1;
  const auto before = tree_of(top_);
  leave_journal(config(), r);
  for (int start = 0; start < 2; ++start) {
    entries::finish_interrupted_acts();
    EXPECT_EQ(tree_of(top_), before);
    EXPECT_EQ(journals_in(config() / "vantorel/acts").size(), 1u) << "a journal that settled nothing was dropped";
  }
}

// A record of the user's Trash, claimed by a journal that names it as it
// should, still goes: the checks refuse only what no act of ours writes.
TEST_F(JournalTrust, AJournalOfOursStillSettlesItsTrashRecord) {
  const fs::path trash = fs::canonical(dir_.path()) / "data/Trash";
  std::ofstream(trash / "info/b.trashinfo") << "[Trash Info]\nPath=/nowhere/b\nDeletionDate=2024-01-01T00:00:00\n";
  platform::ActRecord r;
  r.kind = platform::ActRecord::Kind::move;
  r.from = folder_of(top_);
  r.name = "b";
  r.item_inode = 12345;
  r.to = folder_of(trash / "files");
  r.to_name = "b";
  r.records = folder_of(trash / "info");
  r.record = "b.trashinfo";
  leave_journal(config(), r);
  entries::finish_interrupted_acts();
  EXPECT_FALSE(fs::exists(trash / "info/b.trashinfo")) << "the claim of a move that never happened stays";
  EXPECT_EQ(journals_in(config() / "vantorel/acts"), std::vector<std::string>{});
}

std::function<void(std::string_view)> g_at_point;
void at_point(std::string_view point) {
  if (g_at_point) g_at_point(point);
}

// A repair (a second instance starting up) opens a journal by its name at
// the instant the act that holds it writes it again (the new journal,
// held, renamed over the old one, which the act lets go): the repair never
// takes the act for ended, and leaves its private folder and journal.
TEST_F(JournalTrust, ARepairNeverActsOnAnActThatRuns) {
  std::ofstream(top_ / "b") << "B";
  const std::string own = ".vt-00000000000b";
  ASSERT_TRUE(fs::create_directory(top_ / own));
  fs::permissions(top_ / own, fs::perms::owner_all);
  platform::ActRecord r;
  r.kind = platform::ActRecord::Kind::remove;
  r.from = folder_of(top_);
  r.name = "b";
  r.item_inode = inode_of(top_ / "b");
  r.own = own;
  auto journal = platform::ActJournal::begin(r);
  ASSERT_TRUE(journal.has_value());
  int rewritten = 0;
  g_at_point = [&](std::string_view point) {
    if (point != "opened" || rewritten) return;
    platform::ActRecord made = r;
    made.own_inode = inode_of(top_ / own);
    rewritten += journal->rewrite(made) == 0;
  };
  platform::set_act_point_hook(at_point);
  entries::finish_interrupted_acts();
  platform::set_act_point_hook(nullptr);
  g_at_point = nullptr;
  EXPECT_EQ(rewritten, 1);
  EXPECT_TRUE(fs::is_directory(top_ / own)) << "the repair removed the private folder of an act that runs";
  EXPECT_EQ(journals_in(config() / "vantorel/acts").size(), 1u) << "the repair dropped the journal of an act that runs";
  // The act ends as acts do: its folder goes and so does its journal.
  fs::remove(top_ / own);
  journal = std::unexpected(0);
  EXPECT_EQ(journals_in(config() / "vantorel/acts"), std::vector<std::string>{});
}

}  // namespace
