// The remover may give the user back access to a folder of their own that
// they cannot read (mode 0077) so that it can be removed. That grant must
// only ever reach the folder it holds: a folder swapped for a link to the
// user's secrets while deletes and Empty Trash run must leave every mode
// outside the tree alone, and a removal that fails puts back the modes it
// changed. As root nothing is ever refused, so the driver runs as a user of
// its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cmds/race_support.h"
#include "cmds/trash_fixture.h"
#include "support/driver_pipe.h"
#include "support/limited_user.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using racetest::Swapper;

using testsupport::kSucceeded;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void set_mode(const fs::path& p, mode_t mode) { ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p; }

// Hands `top` and everything in it to `uid`; links themselves, never their targets.
void give(const fs::path& top, int uid) {
  ASSERT_EQ(::lchown(top.c_str(), uid, uid), 0) << top;
  for (const auto& e : fs::recursive_directory_iterator(top))
    ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
}


class RemoverGrant : public trashtest::TrashFixture {
 protected:
  void SetUp() override {
    if (!testsupport::can_switch_user())
      GTEST_SKIP() << "the self-grant only happens when access is denied, which needs a user other than root "
                      "(root, setpriv and prlimit)";
    uid_ = testsupport::lone_uid();
    fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
    fs::create_directories(trash() / "files");
    fs::create_directories(trash() / "info");
    fs::create_directories(home() / "secret");
    std::ofstream(home() / "secret/key.txt") << "key";
  }

  // Everything of the fixture handed to the user, secrets at their modes.
  void hand_over() {
    give(home(), uid_);
    give(config(), uid_);
    set_mode(home() / "secret", 0700);
    set_mode(home() / "secret/key.txt", 0600);
  }

  std::unique_ptr<testsupport::DriverSession> driver(const fs::path& program) const {
    testsupport::DriverOptions options;
    options.config_home = config();
    options.wrapper = testsupport::as_limited_user(64);
    options.driver = program;
    return std::make_unique<testsupport::DriverSession>(options);
  }

  // The secrets as they were made: modes and content.
  void expect_secrets_untouched() const {
    EXPECT_EQ(mode_of(home() / "secret"), 0700u);
    EXPECT_EQ(mode_of(home() / "secret/key.txt"), 0600u);
    EXPECT_EQ(read(home() / "secret/key.txt"), "key");
  }

  int uid_ = 0;
};

TEST_F(RemoverGrant, AFolderSwappedForALinkNeverGrantsAccessToWhatTheLinkNames) {
  // VT_DELETE_RACE_TRIES raises the count for a longer run by hand.
  const char* env = std::getenv("VT_DELETE_RACE_TRIES");
  const int tries = env ? std::atoi(env) : 2000;
  for (const auto& [label, program] : racetest::slow_race_drivers()) {
    SCOPED_TRACE(label);
    // Try k: a folder d<k> in fx/ (deleted) or in the Trash (emptied), holding
    // s, a 0077 folder with a file, and l, a link to the secret folder or key.
    std::vector<Swapper::Pair> pairs;
    for (int k = 0; k < tries; ++k) {
      const fs::path d = (k % 2 ? trash() / "files" : home() / "fx") / ("d" + std::to_string(k));
      fs::create_directories(d / "s");
      std::ofstream(d / "s/f") << "f";
      fs::create_symlink(k % 4 < 2 ? home() / "secret" : home() / "secret/key.txt", d / "l");
      pairs.emplace_back(d / "s", d / "l");
    }
    hand_over();
    for (const auto& [s, l] : pairs) set_mode(s, 0077);

    std::atomic<int> current{0};
    Swapper swapper([&] { return pairs[current.load()]; });
    // A fresh driver now and then: each run stays well inside the time
    // limit the user switch puts on it, however loaded the machine is.
    std::unique_ptr<testsupport::DriverSession> session;
    int done = 0;
    for (int k = 0; k < tries; ++k) {
      if (k % 200 == 0) {
        if (session) session->finish();
        session = driver(program);
      }
      current.store(k);
      auto answer = k % 2 ? session->call("empty_trash")
                          : session->call("delete_permanent", {{"path", (home() / "fx" / ("d" + std::to_string(k))).string()}});
      done += answer.raw == kSucceeded;
    }
    swapper.stop();
    session->finish();
    EXPECT_GT(swapper.swaps(), 0u);
    EXPECT_GT(done, 0) << "no removal went through at all";
    expect_secrets_untouched();
    // What is left of the trees may only have modes the fixture gave them
    // (the folder may have ended up under either name).
    for (const auto& [s, l] : pairs)
      for (const auto& name : {s, l})
        if (fs::is_directory(fs::symlink_status(name))) {
          EXPECT_EQ(mode_of(name), 0077u) << name;
        }
    fs::remove_all(home() / "fx");
    for (const auto& e : fs::directory_iterator(trash() / "files")) fs::remove_all(e.path());
  }
}

// A folder root owns, inside a tree of the user: the user can never remove it.
void add_foreign(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / "held") << "h";
}

TEST_F(RemoverGrant, AFailedRemovalPutsBackTheModesItChanged) {
  // s: unreadable (0077), so the walk grants itself access to go in; w:
  // unwritable (0555), so the walk grants itself write access to remove
  // w/f. Each holds a folder of root's that stops the removal. Deleting
  // stops at the first failure, so its tree holds s alone (w might not be
  // met); emptying goes on past failures and meets both.
  struct Case {
    const char* cmd;
    fs::path tree;
    std::vector<std::string> subs;
  };
  const Case cases[] = {{"delete_permanent", home() / "tree", {"s"}},
                        {"empty_trash", trash() / "files/tree", {"s", "w"}}};
  for (const auto& c : cases)
    for (const auto& sub : c.subs) {
      fs::create_directories(c.tree / sub);
      std::ofstream(c.tree / sub / "f") << "f";
    }
  hand_over();
  const std::map<std::string, mode_t> modes{{"s", 0077}, {"w", 0555}};
  for (const auto& c : cases)
    for (const auto& sub : c.subs) {
      add_foreign(c.tree / sub / "root-owned");
      set_mode(c.tree / sub, modes.at(sub));
    }
  auto session = driver(VANTOREL_DRIVER);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto answer = std::string(c.cmd) == "empty_trash" ? session->call("empty_trash")
                                                      : session->call(c.cmd, {{"path", c.tree.string()}});
    EXPECT_EQ(answer.reply["success"], false) << answer.raw;
    for (const auto& sub : c.subs) {
      EXPECT_EQ(mode_of(c.tree / sub), modes.at(sub)) << sub;
      EXPECT_EQ(read(c.tree / sub / "root-owned/held"), "h") << sub;
    }
  }
  session->finish();
  expect_secrets_untouched();
}

TEST_F(RemoverGrant, AnUnreadableFolderOfTheUserIsRemovedWhole) {
  // The folder itself and a folder inside it, both 0077: the grant reaches
  // each through what it holds, and the removal goes through.
  fs::create_directories(home() / "locked/inner");
  std::ofstream(home() / "locked/inner/f") << "f";
  std::ofstream(home() / "locked/g") << "g";
  fs::create_directories(trash() / "files/locked/inner");
  std::ofstream(trash() / "files/locked/inner/f") << "f";
  hand_over();
  for (const fs::path& top : {home() / "locked", trash() / "files/locked"}) {
    set_mode(top / "inner", 0077);
    set_mode(top, 0077);
  }
  auto session = driver(VANTOREL_DRIVER);
  EXPECT_EQ(session->call("delete_permanent", {{"path", (home() / "locked").string()}}).raw, kSucceeded);
  EXPECT_EQ(session->call("empty_trash").raw, kSucceeded);
  session->finish();
  EXPECT_FALSE(fs::exists(fs::symlink_status(home() / "locked")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(trash() / "files/locked")));
  expect_secrets_untouched();
}

TEST_F(RemoverGrant, ASuccessfulEmptyTrashPutsBackTheModesItChanged) {
  // files/ at 0500: the emptying gives itself write access to remove the
  // items and, done, puts the mode back: the Trash is as the user set it.
  fs::create_directories(trash() / "files/box");
  std::ofstream(trash() / "files/box/f") << "f";
  std::ofstream(trash() / "files/loose.txt") << "l";
  hand_over();
  set_mode(trash() / "files", 0500);
  auto session = driver(VANTOREL_DRIVER);
  EXPECT_EQ(session->call("empty_trash").raw, kSucceeded);
  session->finish();
  EXPECT_TRUE(fs::is_empty(trash() / "files"));
  EXPECT_EQ(mode_of(trash() / "files"), 0500u);
  set_mode(trash() / "files", 0700);
  expect_secrets_untouched();
}

}  // namespace
