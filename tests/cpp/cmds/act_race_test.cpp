// The commands that move to the Trash or remove for good act on the entry
// they checked, never on what another process put under its name a moment
// later: while each command runs, the chosen entry B is exchanged with
// another entry C (renameat2 RENAME_EXCHANGE) as soon as the command first
// opens their folder, and C must never go to the Trash nor be removed, nor
// may anything be left under a name of ours. Each run must also meet the
// race: some tries answer that the entry changed, or the run proves
// nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cmds/race_support.h"
#include "cmds/trash_fixture.h"
#include "engines/dups/dup_fixture.h"
#include "support/driver_pipe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using dups_test::stamp_text_of;

// Tries per command and build; VT_RACE_TRIES (or VT_ACT_RACE_TRIES)
// changes it for a run by hand.
int race_tries() {
  for (const char* name : {"VT_RACE_TRIES", "VT_ACT_RACE_TRIES"})
    if (const char* env = std::getenv(name)) return std::atoi(env);
  return 200;
}

// A thread that waits on an inotify watch and exchanges names while it
// runs, until finish(); what the two racers below share.
class NameRacer {
 public:
  NameRacer(const NameRacer&) = delete;
  NameRacer& operator=(const NameRacer&) = delete;
  // Stops the exchanges; gives how many there were.
  int finish() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)::write(stop_, &one, sizeof one);
      thread_.join();
      ::close(inotify_);
      ::close(stop_);
    }
    return exchanges_.load();
  }

 protected:
  NameRacer() : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~NameRacer() { finish(); }

  int inotify_;
  int stop_;
  std::atomic<int> exchanges_{0};
  std::thread thread_;
};

// Exchanges `a` and `b` over and over from the moment `folder` is opened
// (a command reaching an entry in it opens it first, after it took its
// record of the entry) until finish(): the exchanges fall into every step
// of what the command does next.
class ExchangeOnOpen : public NameRacer {
 public:
  ExchangeOnOpen(const fs::path& folder, fs::path a, fs::path b) {
    EXPECT_GE(::inotify_add_watch(inotify_, folder.c_str(), IN_OPEN), 0) << folder;
    thread_ = std::thread([this, a = std::move(a), b = std::move(b)] {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
      for (;;) {
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents) return;
        if (fds[0].revents) break;
      }
      std::uint64_t stop = 0;
      while (::read(stop_, &stop, sizeof stop) < 0)
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) exchanges_.fetch_add(1);
    });
  }
  ~ExchangeOnOpen() { finish(); }
};

// Exchanges C (at `c`) with the first entry that appears in `folder` under
// a name that is neither `b`'s nor `c`'s, the moment it appears (inotify),
// and goes on exchanging the two names for as long as both are there: a
// name a command gives an entry of its own while it acts (a private name,
// a folder of its own) holds C at every other instant, before and after
// whatever the command checks there.
class ExchangeIntoNewNames : public NameRacer {
 public:
  ExchangeIntoNewNames(const fs::path& folder, const fs::path& b, fs::path c) {
    EXPECT_GE(::inotify_add_watch(inotify_, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0) << folder;
    thread_ = std::thread([this, folder, known = std::set<std::string>{b.filename().string(), c.filename().string()},
                           c = std::move(c)] {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
      alignas(inotify_event) char buf[8192];
      for (;;) {
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents) return;
        const ssize_t n = ::read(inotify_, buf, sizeof buf);
        for (ssize_t at = 0; n > 0 && at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          if (e->len == 0 || known.contains(e->name)) continue;
          const fs::path fresh = folder / e->name;
          std::uint64_t stop = 0;
          while (::renameat2(AT_FDCWD, c.c_str(), AT_FDCWD, fresh.c_str(), RENAME_EXCHANGE) == 0) {
            exchanges_.fetch_add(1);
            if (::read(stop_, &stop, sizeof stop) > 0) return;
          }
          if (exchanges_.load()) return;
        }
      }
    });
  }
  ~ExchangeIntoNewNames() { finish(); }
};

// What the tries of one command and build came to.
struct Tally {
  int wrong = 0;      // C went to the Trash or was removed
  int changed = 0;    // answered that the entry changed
  int acted = 0;      // B went
  int exchanged = 0;  // the exchanges began
};

bool path_changed(const testsupport::DriverAnswer& a) {
  return a.raw == R"({"success":false,"error":"Path changed while preparing deletion"})";
}

class ActRace : public trashtest::TrashFixture {
 protected:
  using Path = std::function<fs::path(int)>;
  using Send = std::function<testsupport::DriverAnswer(testsupport::DriverSession&, int)>;
  using Changed = std::function<bool(const testsupport::DriverAnswer&)>;

  static void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  static std::string content_at(const fs::path& p) {
    return fs::is_regular_file(fs::symlink_status(p)) ? read(p) : std::string();
  }

  // The names in the folders of the tries that are neither a B nor a C:
  // what a command left under a name of its own.
  static std::vector<std::string> strays(const Path& b, const Path& c, int tries) {
    std::set<fs::path> folders, ours;
    for (int k = 0; k < tries; ++k) {
      folders.insert(b(k).parent_path());
      ours.insert(b(k));
      ours.insert(c(k));
    }
    std::vector<std::string> out;
    for (const auto& folder : folders)
      for (const auto& e : fs::directory_iterator(folder))
        if (!ours.contains(e.path())) out.push_back(e.path().string());
    return out;
  }

  // How the racer goes at the names: B and C exchanged from the moment the
  // command opens their folder, or C exchanged into the first new name there.
  enum class Racer { exchange_on_open, into_new_names };

  // Whether a file directly in `folder` holds `bytes`, under any name.
  static bool held_anywhere(const fs::path& folder, const std::string& bytes) {
    for (const auto& e : fs::directory_iterator(folder))
      if (content_at(e.path()) == bytes) return true;
    return false;
  }

  // delete_permanent of item b<k> of the Trash, beside item c<k>, each
  // with its record.
  void remove_in_trash(const std::string& what, Racer how) {
    const auto item = [&](const char* name) {
      return [this, name](int k) { return trash() / "files" / (name + std::to_string(k)); };
    };
    run(what, item("b"), item("c"),
        [&](int k) {
          for (const char* name : {"b", "c"})
            put(trash() / "info" / (name + std::to_string(k) + ".trashinfo"),
                "[Trash Info]\nPath=/somewhere/" + std::string(name) + std::to_string(k) +
                    "\nDeletionDate=2024-02-26T08:41:29\n");
        },
        [&](testsupport::DriverSession& d, int k) {
          return d.call("delete_permanent", {{"path", (trash() / "files" / ("b" + std::to_string(k))).string()}});
        },
        path_changed, how);
  }

  // Runs the tries through each build's driver. Try k: B (content "B<k>") at
  // b(k) and C ("C<k>") at c(k), in one folder; `send` asks the command
  // about b(k) while the racer goes at the names. With the exchanges of B
  // and C, C must stay under one of the two names; with C put under a new
  // name of the command's own, C must never be removed or moved out of the
  // folder, wherever the racer's own rename left it. Nothing else may be
  // left there under another name.
  void run(const std::string& what, const Path& b, const Path& c, const std::function<void(int)>& prepare,
           const Send& send, const Changed& changed, Racer how = Racer::exchange_on_open) {
    const int tries = race_tries();
    for (const auto& program : racetest::race_drivers()) {
      SCOPED_TRACE(what + ", " + program.label);
      for (int k = 0; k < tries; ++k) {
        put(b(k), "B" + std::to_string(k));
        put(c(k), "C" + std::to_string(k));
        prepare(k);
      }
      testsupport::DriverSession driver(
          testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = program.program});
      Tally t;
      for (int k = 0; k < tries; ++k) {
        bool exchanged = false;
        testsupport::DriverAnswer answer;
        if (how == Racer::exchange_on_open) {
          ExchangeOnOpen racer(b(k).parent_path(), b(k), c(k));
          answer = send(driver, k);
          exchanged = racer.finish() > 0;
        } else {
          ExchangeIntoNewNames racer(b(k).parent_path(), b(k), c(k));
          answer = send(driver, k);
          exchanged = racer.finish() > 0;
        }
        const std::string left[] = {content_at(b(k)), content_at(c(k))};
        const auto holds = [&](const std::string& bytes) { return left[0] == bytes || left[1] == bytes; };
        const std::string c_bytes = "C" + std::to_string(k);
        t.wrong += how == Racer::exchange_on_open ? !holds(c_bytes) : !held_anywhere(c(k).parent_path(), c_bytes);
        t.acted += !holds("B" + std::to_string(k));
        t.changed += changed(answer);
        t.exchanged += exchanged;
      }
      // A name of its own that the racer kept from the command is the next
      // listing's to put right (as the next start's).
      if (how == Racer::into_new_names) (void)driver.call("list_trash", nlohmann::json::object());
      std::cout << "[ race ] " << what << " (" << program.label << "): of " << tries << " tries " << t.exchanged
                << " exchanged, " << t.acted << " acted on B, " << t.changed << " changed, " << t.wrong
                << " wrong\n";
      EXPECT_EQ(t.wrong, 0) << "tries that moved or removed C instead of B";
      auto left = strays(b, c, tries);
      // Where the racer itself renamed C is its own doing.
      if (how == Racer::into_new_names)
        std::erase_if(left, [](const std::string& p) { return content_at(p).starts_with("C"); });
      EXPECT_EQ(left, std::vector<std::string>{}) << "entries left under a name of the program's own";
      if (how == Racer::exchange_on_open) EXPECT_GT(t.changed, 0) << "no try met the exchange: this run proves nothing";
      else EXPECT_GT(t.exchanged, 0) << "no name of the command's own was ever exchanged: this run proves nothing";
      // The next build's tries start afresh.
      fs::remove_all(home() / "race");
      fs::remove_all(trash());
    }
  }

  // B and C of try k, far down a tree: a command checks every folder
  // above what it holds, which keeps its act a while after it reached the
  // entry, as on any deep tree, so the exchanges meet it on a fast machine too.
  fs::path race(int k, const char* name) const {
    fs::path deep = home() / "race";
    for (int level = 0; level < kDepth; ++level) deep /= "d";
    return deep / std::to_string(k) / name;
  }
  static constexpr int kDepth = 40;
};

TEST_F(ActRace, DeletePathMovesOnlyTheEntryItChecked) {
  run("delete_path", [&](int k) { return race(k, "b"); }, [&](int k) { return race(k, "c"); }, [](int) {},
      [&](testsupport::DriverSession& d, int k) { return d.call("delete_path", {{"path", race(k, "b").string()}}); },
      path_changed);
}

TEST_F(ActRace, DeletePermanentRemovesOnlyTheEntryItChecked) {
  run("delete_permanent", [&](int k) { return race(k, "b"); }, [&](int k) { return race(k, "c"); }, [](int) {},
      [&](testsupport::DriverSession& d, int k) { return d.call("delete_permanent", {{"path", race(k, "b").string()}}); },
      path_changed);
}

TEST_F(ActRace, DeletePermanentInTheTrashRemovesOnlyTheItemItChecked) {
  remove_in_trash("delete_permanent in the Trash", Racer::exchange_on_open);
}

// The names a removal gives what it removes are names like any other to a
// process watching the folder: C exchanged in under each of them the moment
// it appears is never removed, and stays under b's or c's name.
TEST_F(ActRace, ARemovalNeverRemovesWhatIsPutUnderItsOwnNames) {
  run("delete_permanent, C under each new name", [&](int k) { return race(k, "b"); }, [&](int k) { return race(k, "c"); },
      [](int) {},
      [&](testsupport::DriverSession& d, int k) { return d.call("delete_permanent", {{"path", race(k, "b").string()}}); },
      path_changed, Racer::into_new_names);
}

TEST_F(ActRace, ARemovalInTheTrashNeverRemovesWhatIsPutUnderItsOwnNames) {
  remove_in_trash("delete_permanent in the Trash, C under each new name", Racer::into_new_names);
}

TEST_F(ActRace, TheDownloadsCleanUpMovesOnlyTheFileListed) {
  run("trash_listed_file", [&](int k) { return race(k, "b"); }, [&](int k) { return race(k, "c"); }, [](int) {},
      [&](testsupport::DriverSession& d, int k) {
        return d.call("trash_listed_file", {{"path", race(k, "b").string()}, {"stamp", stamp_text_of(race(k, "b"))}});
      },
      [](const testsupport::DriverAnswer& a) {
        return a.raw == R"({"success":true,"data":{"moved":false,"skipped":"changed"}})";
      });
}

TEST_F(ActRace, ADuplicateMoveMovesOnlyTheCopySearched) {
  // The copy kept lies in a folder of its own, so the first open of B's
  // folder is the move's.
  const auto kept = [&](int k) { return home() / "race" / "kept" / std::to_string(k); };
  run("move_dup_copies", [&](int k) { return race(k, "b"); }, [&](int k) { return race(k, "c"); },
      [&](int k) { put(kept(k), "B" + std::to_string(k)); },
      [&](testsupport::DriverSession& d, int k) {
        const json files = json::array({kept(k).string(), race(k, "b").string()});
        const json stamps = json::array({stamp_text_of(kept(k)), stamp_text_of(race(k, "b"))});
        return d.call("move_dup_copies", {{"files", files}, {"stamps", stamps}, {"move", json::array({1})}});
      },
      [](const testsupport::DriverAnswer& a) {
        const json& data = a.reply["data"];
        if (data.is_object() && data["skipped"] == "changed") return true;
        return data.is_object() && data["failed"].is_array() && !data["failed"].empty() &&
               data["failed"][0]["error"] == "Path changed while preparing deletion";
      });
}

}  // namespace
