// The duplicate commands through the driver, the way the page calls them,
// and the search thread's own ending rules through the command functions.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <tuple>
#include <map>
#include <set>
#include <thread>

#include "cmds/dups_cmds.h"
#include "platform/clock.h"
#include "sessions/app_state.h"
#include "app/command_table.h"
#include "support/recording_host.h"
#include "engines/dups/dup_fixture.h"
#include "sessions/dup_session.h"
#include "engines/dups/hashing.h"
#include "engines/dups/walk.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"
#include "cmds/trash_fixture.h"
#include "cmds/race_support.h"

namespace {

using namespace dups_test;
using nlohmann::json;

constexpr const char* kFreshStats =
    R"({"success":true,"data":{"currentFile":"","filesScanned":0,"filesSkipped":0,"groups":0,"phase":0,"wastedBytes":0,"workDone":0,"workTotal":0}})";

json search(testsupport::DriverSession& driver, const fs::path& root) {
  auto started = driver.call("find_duplicates", {{"path", root.string()}});
  EXPECT_EQ(started.raw, R"({"success":true})");
  testsupport::wait_dups_done(driver);
  return driver.call("get_dup_result", {{"limit", 500}}).reply["data"];
}

std::set<std::set<std::string>> group_sets(const json& page) {
  std::set<std::set<std::string>> out;
  for (const auto& g : page["groups"]) out.insert(g["files"].get<std::set<std::string>>());
  return out;
}

TEST(DupCommands, FreshStateAndACancelWithNoSearch) {
  testsupport::DriverSession driver;
  EXPECT_EQ(driver.call("get_dup_stats").raw, kFreshStats);
  EXPECT_EQ(driver.call("get_dup_result").raw,
            R"({"success":true,"data":{"cancelled":false,"filesScanned":0,"filesSkipped":0,"groups":[],"hasMore":false,"offset":0,"totalGroups":0,"wastedBytes":0}})");
  EXPECT_EQ(driver.call("cancel_dup_scan").raw, R"({"success":true})");
  EXPECT_EQ(driver.call("get_dup_result").reply["data"]["cancelled"], true);
  EXPECT_EQ(driver.call("get_dup_stats").raw, kFreshStats);
}

// A 3 MiB pair and a third file differing in its last byte: one group; each
// of the three is counted once, by the walk.
TEST(DupCommands, ThreeMebibytePairExactReplies) {
  testsupport::TempDir dir;
  const std::uint64_t size = 3 * 1024 * 1024;
  write_file(dir.path() / "a.bin", pattern(size));
  write_file(dir.path() / "sub/b.bin", pattern(size));
  write_file(dir.path() / "c.bin", pattern(size, 1, 'Q'));
  testsupport::DriverSession driver;
  driver.call("find_duplicates", {{"path", dir.path().string()}});
  auto stats = testsupport::wait_dups_done(driver);
  EXPECT_EQ(stats["data"]["filesScanned"], 3);
  EXPECT_EQ(stats["data"]["groups"], 1);
  EXPECT_EQ(stats["data"]["wastedBytes"], size);

  auto page = driver.call("get_dup_result");
  const auto files = page.reply["data"]["groups"][0]["files"];
  EXPECT_EQ(files.get<std::set<std::string>>(),
            (std::set<std::string>{(dir.path() / "a.bin").string(), (dir.path() / "sub/b.bin").string()}));
  // The files in path order, each as the search saw it:
  // "device:inode:size:mtime:nanoseconds:ctime:nanoseconds".
  EXPECT_EQ(files, json::array({(dir.path() / "a.bin").string(), (dir.path() / "sub/b.bin").string()}));
  json stamps = json::array();
  for (const auto& f : files) stamps.push_back(stamp_text_of(f.get<std::string>()));
  EXPECT_EQ(page.raw, R"({"success":true,"data":{"cancelled":false,"filesScanned":3,"filesSkipped":0,"groups":[{"count":2,"fileIds":[0,1],"files":)" +
                          files.dump() + R"(,"size":3145728,"sizeHuman":"3.00 MB","stamps":)" + stamps.dump() +
                          R"(,"wasted":3145728,"wastedHuman":"3.00 MB"}],"hasMore":false,"offset":0,"totalGroups":1,"wastedBytes":3145728}})");
}

// Empty files free nothing and form no group; hard links of one file count
// once in the waste and share their file id.
TEST(DupCommands, EmptyFilesAndHardLinksFreeNothing) {
  testsupport::TempDir dir;
  write_file(dir.path() / "e1", "");
  write_file(dir.path() / "d/e2", "");
  write_file(dir.path() / "p1", "pair");
  fs::create_hard_link(dir.path() / "p1", dir.path() / "p1-link");
  write_file(dir.path() / "p2", "pair");
  write_file(dir.path() / "solo", "alone");
  fs::create_hard_link(dir.path() / "solo", dir.path() / "d/solo-link");
  testsupport::DriverSession driver;
  auto page = search(driver, dir.path());
  ASSERT_EQ(page["groups"].size(), 1u);
  const auto& pair = page["groups"][0];
  EXPECT_EQ(pair["count"], 3);
  EXPECT_EQ(pair["wasted"], 4);
  EXPECT_EQ(pair["wastedHuman"], "4 B");
  EXPECT_EQ(page["wastedBytes"], 4);
  EXPECT_EQ(page["totalGroups"], 1);
  std::map<std::string, int> id_of;
  for (std::size_t i = 0; i < 3; ++i) id_of[pair["files"][i].get<std::string>()] = pair["fileIds"][i].get<int>();
  EXPECT_EQ(id_of[(dir.path() / "p1").string()], id_of[(dir.path() / "p1-link").string()]);
  EXPECT_NE(id_of[(dir.path() / "p1").string()], id_of[(dir.path() / "p2").string()]);
}

TEST(DupCommands, PairsAroundTheChunkSizesInWastedOrder) {
  testsupport::TempDir dir;
  const std::uint64_t sizes[] = {1'048'576, 16'777'216, 1'048'577, 16'777'215};
  for (std::uint64_t size : sizes)
    for (const char* copy : {"x", "y"}) write_file(dir.path() / copy / std::to_string(size), pattern(size, size % 13));
  testsupport::DriverSession driver;
  auto page = search(driver, dir.path());
  std::vector<std::uint64_t> order;
  for (const auto& g : page["groups"]) {
    order.push_back(g["size"]);
    EXPECT_EQ(g["count"], 2);
  }
  EXPECT_EQ(order, (std::vector<std::uint64_t>{16'777'216, 16'777'215, 1'048'577, 1'048'576}));
  EXPECT_EQ(page["wastedBytes"], 16'777'216 + 16'777'215 + 1'048'577 + 1'048'576);
}

TEST(DupCommands, PagingOverTwoHundredFiftyGroups) {
  testsupport::TempDir dir;
  // Group i (in stored order) holds two files of 250 - i bytes.
  for (int size = 1; size <= 250; ++size)
    for (const char* copy : {"a", "b"}) write_file(dir.path() / copy / std::to_string(size), pattern(size, size));
  testsupport::DriverSession driver;
  driver.call("find_duplicates", {{"path", dir.path().string()}});
  testsupport::wait_dups_done(driver);
  struct Case {
    json args;
    std::uint64_t offset, count, first_size;
    bool more;
  };
  const std::vector<Case> cases = {
      {json::object(), 0, 100, 250, true},
      {{{"offset", 240}, {"limit", 100}}, 240, 10, 10, false},
      {{{"offset", 1000}}, 250, 0, 0, false},
      {{{"limit", 0}}, 0, 1, 250, true},
      {{{"limit", 10000}}, 0, 250, 250, false},
      {{{"offset", 0}, {"limit", 250}}, 0, 250, 250, false},
      {{{"offset", nullptr}, {"limit", nullptr}}, 0, 100, 250, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto data = driver.call("get_dup_result", c.args).reply["data"];
    EXPECT_EQ(data["offset"], c.offset);
    EXPECT_EQ(data["groups"].size(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(data["groups"][0]["size"], c.first_size);
    }
    EXPECT_EQ(data["hasMore"], c.more);
    EXPECT_EQ(data["totalGroups"], 250);
  }
}

// Hidden names, links and a FIFO are never counted nor followed (the FIFO
// must not hold the search); hard links are two files of one content.
TEST(DupCommands, HiddenLinksHardLinksAndAFifo) {
  testsupport::TempDir dir;
  const auto root = dir.path();
  write_file(root / "a.txt", "content");
  write_file(root / "b.txt", "content");
  fs::create_hard_link(root / "a.txt", root / "hard.txt");
  write_file(root / ".copy.txt", "content");
  write_file(root / ".hidden/c.txt", "content");
  fs::create_symlink(root / "a.txt", root / "soft.txt");
  fs::create_directory_symlink(root / ".hidden", root / "softdir");
  ASSERT_TRUE(make_fifo(root / "pipe"));
  ASSERT_TRUE(make_fifo(root / "pipe2"));
  testsupport::DriverSession driver;
  auto page = search(driver, root);
  EXPECT_EQ(group_sets(page), (std::set<std::set<std::string>>{
                                  {(root / "a.txt").string(), (root / "b.txt").string(), (root / "hard.txt").string()}}));
  EXPECT_EQ(page["filesScanned"], 3);
}

TEST(DupCommands, AMissingFolderIsAnEmptyFinishedSearch) {
  testsupport::TempDir dir;
  testsupport::DriverSession driver;
  auto page = search(driver, dir.path() / "nowhere");
  EXPECT_EQ(page["groups"], json::array());
  EXPECT_EQ(page["cancelled"], false);
  EXPECT_EQ(driver.call("get_dup_stats").raw,
            R"({"success":true,"data":{"currentFile":"","filesScanned":0,"filesSkipped":0,"groups":0,"phase":4,"wastedBytes":0,"workDone":0,"workTotal":0}})");
}

// Bad arguments are the router's argument error; nothing changes.
TEST(DupCommands, BadArgumentsAreRejectedAndChangeNothing) {
  testsupport::TempDir dir;
  write_file(dir.path() / "a", "x");
  write_file(dir.path() / "b", "x");
  testsupport::DriverSession driver;
  search(driver, dir.path());
  const auto before = driver.call("get_dup_result").raw;
  struct Case {
    const char* cmd;
    json args;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"find_duplicates", json::object(), "path"},      {"find_duplicates", {{"path", 7}}, "path"},
      {"find_duplicates", {{"path", nullptr}}, "path"}, {"get_dup_result", {{"offset", -1}}, "offset"},
      {"get_dup_result", {{"offset", 1.5}}, "offset"},  {"get_dup_result", {{"limit", "10"}}, "limit"},
      {"get_dup_result", {{"limit", -3}}, "limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = driver.call(c.cmd, c.args);
    ASSERT_TRUE(answer.reject);
    EXPECT_TRUE(answer.reject->starts_with(std::string("invalid args `") + c.key + "` for command `" + c.cmd + "`"))
        << *answer.reject;
  }
  EXPECT_EQ(driver.call("get_dup_result").raw, before);
}

// The command's own limit, 200,000 files, is the one the driver walks
// under: of 200,001 files the walk counts exactly 200,000. The files are
// empty, so the search has nothing to hash after the walk and the test
// costs the walk alone; what a stop leaves in the groups is shown at a
// small limit by DupSearch.StopsRightAfterItsFileLimit.
TEST(DupCommands, TheWalkStopsAtTwoHundredThousandFiles) {
  static_assert(dups::kMaxWalkFiles == 200'000);
  testsupport::TempDir dir;
  for (int d = 0; d < 200; ++d) {
    const auto folder = dir.path() / std::to_string(d);
    fs::create_directories(folder);
    for (int f = 0; f < (d == 0 ? 1001 : 1000); ++f) std::ofstream{folder / std::to_string(f)};
  }
  testsupport::DriverSession driver;
  driver.call("find_duplicates", {{"path", dir.path().string()}});
  auto stats = testsupport::wait_dups_done(driver);
  // Every file counted once, by the walk, and not one past the limit.
  EXPECT_EQ(stats["data"]["filesScanned"], 200'000);
  EXPECT_EQ(stats["data"]["groups"], 0);  // empty files are never duplicates
}

// A stand-in search that moves the counters, says it has reached the point
// where it waits, waits for `release`, and ends with `found` unless cancelled.
struct HeldSearch {
  std::promise<void> reached;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<dups::FoundGroup> found;

  sessions::DupSearchFn fn() {
    return [this](const std::string&, dups::Progress& progress, std::vector<dups::FoundGroup>& out) {
      progress.files_scanned.store(1234);
      progress.set_current_file("/running/file");
      progress.set_phase(dups::kPhasePartial);
      reached.set_value();
      released.wait();
      if (!progress.cancel.load()) out = found;
    };
  }
};

// A second start while one runs is refused and leaves the running one's
// state alone; a missing "path" is rejected without touching it either.
TEST(DupCommands, SecondStartWhileRunning) {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  ipc::BlockingPool pool;
  cmds::CommandContext ctx{std::make_shared<sessions::AppState>(dir.path() / "settings.json", platform::monotonic_now()),
                          &host, &pool};
  auto& app = *ctx.state;
  HeldSearch held;
  ASSERT_EQ(app.dups.start(dir.path().string(), held.fn()), sessions::DupStart::started);
  held.reached.get_future().wait();
  auto call = [&](const char* name, json args) {
    auto sink = std::make_shared<testsupport::Answered>();
    app::dispatch_call(ctx, testsupport::make_call(name, std::move(args), sink));
    return sink->answers.at(0);
  };
  EXPECT_EQ(call("find_duplicates", {{"path", dir.path().string()}}).text,
            R"({"success":false,"error":"Duplicate scan already running"})");
  EXPECT_EQ(call("find_duplicates", json::object()).kind, ipc::Answer::Kind::reject);
  EXPECT_EQ(call("get_dup_stats", json::object()).text,
            R"({"success":true,"data":{"currentFile":"/running/file","filesScanned":1234,"filesSkipped":0,"groups":0,"phase":2,"wastedBytes":0,"workDone":0,"workTotal":0}})");
  EXPECT_TRUE(app.dups.is_running());
  held.release.set_value();
  EXPECT_TRUE(app.dups.wait_idle(std::chrono::hours(1)));
}

// A cancel right after the start, whatever phase it meets, ends in phase 4
// with a result marked cancelled.
TEST(DupCommands, CancelEndsInPhaseFour) {
  testsupport::TempDir dir;
  for (int i = 0; i < 3000; ++i) write_file(dir.path() / std::to_string(i % 30) / std::to_string(i), pattern(1 + i % 50));
  testsupport::DriverSession driver;
  driver.call("find_duplicates", {{"path", dir.path().string()}});
  EXPECT_EQ(driver.call("cancel_dup_scan").raw, R"({"success":true})");
  testsupport::wait_dups_done(driver);
  auto page = driver.call("get_dup_result").reply["data"];
  EXPECT_EQ(page["cancelled"], true);
  // A new search clears the flag.
  auto again = search(driver, dir.path());
  EXPECT_EQ(again["cancelled"], false);
  EXPECT_EQ(again["totalGroups"], 50);
}

// The session's thread: a search cancelled while it runs still stores its
// (empty) result, then phase 4, then frees the next start; the groups a
// reader holds stay whole while the next search starts.
TEST(DupSessionThread, EndsThroughPhaseFourAfterACancelAndKeepsAHeldResult) {
  testsupport::TempDir dir;
  write_file(dir.path() / "a", "x");
  write_file(dir.path() / "b", "x");
  sessions::DupSession session;
  {
    HeldSearch held;
    held.found.resize(1);
    ASSERT_EQ(session.start(dir.path().string(), held.fn()), sessions::DupStart::started);
    held.reached.get_future().wait();
    session.cancel();
    held.release.set_value();
    EXPECT_TRUE(session.wait_idle(std::chrono::hours(1)));
  }
  EXPECT_EQ(session.stats().phase, 4u);
  EXPECT_FALSE(session.is_running());
  EXPECT_TRUE(session.result().groups->empty());
  EXPECT_TRUE(session.result().cancelled);

  ASSERT_EQ(session.start(dir.path().string()), sessions::DupStart::started);
  EXPECT_TRUE(session.wait_idle(std::chrono::hours(1)));
  auto found = session.result();
  ASSERT_EQ(found.groups->size(), 1u);
  EXPECT_EQ(found.wasted_bytes, 1u);
  EXPECT_FALSE(found.cancelled);

  HeldSearch next;
  ASSERT_EQ(session.start(dir.path().string(), next.fn()), sessions::DupStart::started);
  next.reached.get_future().wait();
  EXPECT_TRUE(session.result().groups->empty());  // the session let the old groups go
  EXPECT_EQ(session.stats().wasted_bytes, 0u);
  EXPECT_EQ(found.groups->at(0).paths.size(), 2u);  // the held snapshot did not
  next.release.set_value();
  EXPECT_TRUE(session.wait_idle(std::chrono::hours(1)));
}

// Moving what a search found, after the results went stale: the search's
// record of each file comes back with the move, and a group whose kept copy
// is gone or changed, or whose copy to move is not the file that was hashed,
// is left whole where it is.
class DupMoves : public trashtest::TrashFixture {
 protected:
  fs::path root() const { return home() / "dups"; }

  // Runs one search of root() and gives its groups by size.
  std::map<std::uint64_t, json> search_groups(testsupport::DriverSession& driver) const {
    std::map<std::uint64_t, json> out;
    const json page = search(driver, root());
    for (const auto& g : page["groups"]) out[g["size"].get<std::uint64_t>()] = g;
    return out;
  }

  // Every copy but the first, as the panel selects by default.
  static json move_all_but_first(const json& group) {
    json move = json::array();
    for (std::size_t i = 1; i < group["files"].size(); ++i) move.push_back(i);
    return {{"files", group["files"]}, {"stamps", group["stamps"]}, {"move", move}};
  }

};

TEST_F(DupMoves, AStaleGroupIsSkippedWithItsReasonAndNothingMoves) {
  using Change = std::function<void(const json& files)>;
  const auto path = [](const json& files, std::size_t i) { return fs::path(files[i].get<std::string>()); };
  struct Case {
    const char* name;
    Change change;      // made outside the program after the search
    const char* reason;
    const char* stale;  // the copies no longer as searched
  };
  const std::vector<Case> cases = {
      {"the kept copy deleted", [&](const json& f) { fs::remove(path(f, 0)); }, "kept", "[0]"},
      {"the kept copy rewritten", [&](const json& f) {
         const auto p = path(f, 0);
         write_file(p, std::string(fs::file_size(p), 'k'));
       }, "kept", "[0]"},
      {"a ticked copy's content changed", [&](const json& f) {
         const auto p = path(f, 1);
         write_file(p, std::string(fs::file_size(p), 'c'));
       }, "changed", "[1]"},
      {"a ticked copy touched, content the same", [&](const json& f) {
         const auto p = path(f, 2);
         fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
       }, "changed", "[2]"},
      {"a hashed path now another file of the same bytes", [&](const json& f) {
         const auto p = path(f, 1);
         const auto bytes = read(p);
         fs::remove(p);
         write_file(p.string() + ".other", bytes);  // keeps the old inode from coming back
         write_file(p, bytes);
       }, "changed", "[1]"},
      {"a ticked copy deleted", [&](const json& f) { fs::remove(path(f, 2)); }, "changed", "[2]"},
  };
  // One group of three copies per case, told apart by size.
  for (std::size_t c = 0; c < cases.size(); ++c)
    for (const char* copy : {"a", "b/c", "d/e/f"}) write_file(root() / copy / std::to_string(c), pattern(100 + c, c + 1));

  testsupport::DriverSession driver(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  auto groups = search_groups(driver);
  ASSERT_EQ(groups.size(), cases.size());
  std::map<std::string, std::string> before;  // every file's bytes once the changes are made
  for (std::size_t c = 0; c < cases.size(); ++c) cases[c].change(groups.at(100 + c)["files"]);
  for (const auto& e : fs::recursive_directory_iterator(root()))
    if (e.is_regular_file()) before[e.path().string()] = read(e.path());

  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].name);
    auto answer = driver.call("move_dup_copies", move_all_but_first(groups.at(100 + c)));
    EXPECT_EQ(answer.raw, std::string(R"({"success":true,"data":{"failed":[],"moved":[],"skipped":")") +
                              cases[c].reason + R"(","stale":)" + cases[c].stale + "}}");
  }
  std::map<std::string, std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(root()))
    if (e.is_regular_file()) after[e.path().string()] = read(e.path());
  EXPECT_EQ(after, before);
  EXPECT_EQ(trashed(), std::vector<std::string>{});
}

// The kept copy changed in place with its length and last write put back
// (as `touch -d` or utimensat would): only its change time tells, and it
// does. The group is left whole; the copy to move stays where it is.
TEST_F(DupMoves, AKeptCopyChangedInPlaceWithItsLastWritePutBackKeepsTheOthers) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;  // of the kept copy, same length after
  };
  const std::vector<Case> cases = {
      {"rewritten at the same size", [](const fs::path& p) { write_file(p, std::string(fs::file_size(p), 'k')); }},
      {"truncated and extended", [](const fs::path& p) {
         const auto size = fs::file_size(p);
         fs::resize_file(p, 0);
         fs::resize_file(p, size);
       }},
      {"deleted and made again", [](const fs::path& p) {
         const auto size = fs::file_size(p);
         fs::remove(p);
         write_file(p, std::string(size, 'n'));  // ext4 hands the freed inode out again
       }},
  };
  for (std::size_t c = 0; c < cases.size(); ++c)
    for (const char* copy : {"a", "b"}) write_file(root() / copy / std::to_string(c), pattern(200 + c, c + 1));
  testsupport::DriverSession driver(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  auto groups = search_groups(driver);
  ASSERT_EQ(groups.size(), cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].name);
    const auto& group = groups.at(200 + c);
    const fs::path kept = group["files"][0].get<std::string>();
    const fs::path other = group["files"][1].get<std::string>();
    const auto searched = candidate_of(kept);
    const auto last_write = fs::last_write_time(kept);
    wait_for_a_later_change_time(kept);
    cases[c].change(kept);
    fs::last_write_time(kept, last_write);
    const auto now = candidate_of(kept);
    ASSERT_EQ(std::tie(now.size, now.mtime, now.mtime_nsec), std::tie(searched.size, searched.mtime, searched.mtime_nsec));
    if (now.inode != searched.inode) std::cout << "[ note ] " << cases[c].name << ": the inode was not handed out again\n";

    auto answer = driver.call("move_dup_copies", move_all_but_first(group));
    EXPECT_EQ(answer.raw, R"({"success":true,"data":{"failed":[],"moved":[],"skipped":"kept","stale":[0]}})");
    EXPECT_EQ(read(other), pattern(200 + c, c + 1));
  }
  EXPECT_EQ(trashed(), std::vector<std::string>{});
}

// A group whose copy to keep and copy to move are one file (one path sent
// twice, or a hard link of the kept copy among those to move) keeps nothing
// that the move leaves: nothing moves, and the reason says so.
TEST_F(DupMoves, AKeptCopyThatIsACopyToMoveIsRefused) {
  write_file(root() / "a", pattern(64, 9));
  fs::create_hard_link(root() / "a", root() / "a-link");
  write_file(root() / "b", pattern(64, 9));
  const auto a = (root() / "a").string();
  const auto link = (root() / "a-link").string();
  const auto b = (root() / "b").string();
  testsupport::DriverSession driver(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  struct Case {
    const char* name;
    std::vector<std::string> files;
    json move;
  };
  const std::vector<Case> cases = {
      {"one path twice", {a, a}, json::array({1})},
      {"the kept copy's hard link moved with the other copy", {a, link, b}, json::array({1, 2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json stamps = json::array();
    for (const auto& f : c.files) stamps.push_back(stamp_text_of(f));
    auto answer = driver.call("move_dup_copies", {{"files", c.files}, {"stamps", stamps}, {"move", c.move}});
    EXPECT_EQ(answer.raw, R"({"success":true,"data":{"failed":[],"moved":[],"skipped":"same","stale":[]}})");
  }
  EXPECT_EQ(read(a), pattern(64, 9));
  EXPECT_EQ(read(b), pattern(64, 9));
  EXPECT_TRUE(fs::exists(link));
  EXPECT_EQ(trashed(), std::vector<std::string>{});
}

// A copy that lies in a Trash is never the one kept: the group is left whole.
TEST_F(DupMoves, ACopyInTheTrashIsNeverTheKeptOne) {
  const std::string content = pattern(90, 4);
  const std::string field = (root() / "x").string();
  const auto in_trash = add_item("x", content, &field);
  const auto live = write_file(root() / "live/x", content);
  testsupport::DriverSession driver(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  const json files = json::array({in_trash.string(), live.string()});
  const json stamps = json::array({stamp_text_of(in_trash), stamp_text_of(live)});
  auto answer = driver.call("move_dup_copies", {{"files", files}, {"stamps", stamps}, {"move", json::array({1})}});
  EXPECT_EQ(answer.raw, R"({"success":true,"data":{"failed":[],"moved":[],"skipped":"kept","stale":[]}})");
  EXPECT_EQ(read(live), content);
  EXPECT_EQ(trashed(), std::vector<std::string>{"x"});
}

// A search leaves out the Trash when it lies inside the searched folder
// (the data folder under the home folder, or the data folder searched
// itself): the live copies stay single, nothing of the Trash is listed, and
// a search of a folder inside the Trash finds nothing.
TEST_F(DupMoves, ASearchLeavesOutTheTrash) {
  const auto data = home() / "Adata";
  const auto trash_files = data / "Trash/files";
  for (int i = 0; i < 6; ++i) {
    const auto content = pattern(300 + i, i + 1);
    write_file(home() / "docs" / ("f" + std::to_string(i)), content);
    write_file(trash_files / ("f" + std::to_string(i)), content);
    write_file(data / "Trash/info" / ("f" + std::to_string(i) + ".trashinfo"),
               "[Trash Info]\nPath=" + (home() / "old" / ("f" + std::to_string(i))).string() + "\nDeletionDate=2026-01-01T00:00:00\n");
  }
  write_file(home() / "docs/pair-1", pattern(77, 7));
  write_file(home() / "docs/pair-2", pattern(77, 7));
  testsupport::DriverSession driver(
      testsupport::DriverOptions{.config_home = config(), .env = {{"XDG_DATA_HOME", data.string()}}, .wrapper = {}, .driver = {}});
  EXPECT_EQ(group_sets(search(driver, home())),
            (std::set<std::set<std::string>>{{(home() / "docs/pair-1").string(), (home() / "docs/pair-2").string()}}));
  for (const auto& inside : {data, data / "Trash", trash_files}) {
    SCOPED_TRACE(inside.string());
    const auto page = search(driver, inside);
    EXPECT_EQ(page["groups"], json::array());
    EXPECT_EQ(page["filesScanned"], 0);
  }
}

// An untouched group moves its chosen copies and keeps the rest; a copy in
// a protected folder is refused as delete_path refuses it, the others go. A
// name that is not UTF-8 comes back as the bytes it was sent as.
TEST_F(DupMoves, AGroupAsSearchedMovesThroughTheDeleteGuards) {
  write_file(root() / "keep/x", pattern(300, 3));
  write_file(root() / "one/x\xff", pattern(300, 3));
  write_file(root() / "two/x", pattern(300, 3));
  write_file(root() / "guarded/x", pattern(300, 3));
  protect({(root() / "guarded").string()});
  testsupport::DriverSession driver(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  auto group = search_groups(driver).at(300);
  ASSERT_EQ(group["stamps"].size(), 4u);
  std::size_t keep = 0;
  json move = json::array();
  std::size_t guarded = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto file = group["files"][i].get<std::string>();
    if (file == (root() / "keep/x").string()) {
      keep = i;
      continue;
    }
    if (file == (root() / "guarded/x").string()) guarded = i;
    move.push_back(i);
  }
  auto answer = driver.call("move_dup_copies", {{"files", group["files"]}, {"stamps", group["stamps"]}, {"move", move}});
  const auto& data = answer.reply["data"];
  EXPECT_EQ(data["skipped"], nullptr);
  EXPECT_EQ(data["moved"].size(), 2u);
  ASSERT_EQ(data["failed"].size(), 1u) << answer.raw;
  EXPECT_EQ(data["failed"][0]["index"], guarded);
  EXPECT_TRUE(data["failed"][0]["error"].get<std::string>().find("protected folder") != std::string::npos)
      << data["failed"][0]["error"];
  EXPECT_TRUE(fs::exists(group["files"][keep].get<std::string>()));
  EXPECT_TRUE(fs::exists(root() / "guarded/x"));
  EXPECT_FALSE(fs::exists(root() / "one/x\xff"));
  EXPECT_FALSE(fs::exists(root() / "two/x"));
  EXPECT_EQ(trashed().size(), 2u);
}

// A move whose turn another process keeps (its lock file held) gives up
// after its wait and says why; nothing moves until the turn is free.
TEST_F(DupMoves, AMoveWhoseTurnAnotherProcessKeepsSaysSoAndMovesNothing) {
  const auto a = write_file(root() / "a", pattern(40, 5));
  const auto b = write_file(root() / "b", pattern(40, 5));
  const json args = {{"files", {a.string(), b.string()}},
                     {"stamps", {stamp_text_of(a), stamp_text_of(b)}},
                     {"move", json::array({1})}};
  fs::create_directories(config() / "vantorel");
  const int held = ::open((config() / "vantorel/dup-moves.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  testsupport::DriverSession driver(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  const auto answer = driver.call("move_dup_copies", args);
  ::close(held);
  EXPECT_EQ(answer.raw,
            R"({"success":false,"error":"Another move of duplicates is still under way: try again once it has finished"})");
  EXPECT_TRUE(fs::exists(b));
  EXPECT_EQ(trashed(), std::vector<std::string>{});

  EXPECT_EQ(driver.call("move_dup_copies", args).raw,
            R"({"success":true,"data":{"failed":[],"moved":[1],"skipped":null,"stale":[]}})");
  EXPECT_FALSE(fs::exists(b));
}

TEST_F(DupMoves, AGroupThatIsNotOneFromTheSearchIsRefused) {
  write_file(root() / "a", "same");
  write_file(root() / "b", "same");
  testsupport::DriverSession driver(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  auto group = search_groups(driver).at(4);
  const json files = group["files"];
  const json stamps = group["stamps"];
  struct Case {
    const char* name;
    json args;
    std::string error;  // a failure text, or empty for a rejection naming `key`
    const char* key;
  };
  const std::vector<Case> cases = {
      {"every copy chosen", {{"files", files}, {"stamps", stamps}, {"move", json::array({0, 1})}}, "A group keeps at least one copy", ""},
      {"a stamp short", {{"files", files}, {"stamps", json::array({stamps[0]})}, {"move", json::array({1})}}, "Invalid duplicate group", ""},
      {"a stamp that is not one", {{"files", files}, {"stamps", json::array({stamps[0], "1:2:3"})}, {"move", json::array({1})}}, "Invalid duplicate group", ""},
      {"an index out of range", {{"files", files}, {"stamps", stamps}, {"move", json::array({2})}}, "Invalid duplicate group", ""},
      {"an index twice", {{"files", files}, {"stamps", stamps}, {"move", json::array({1, 1})}}, "Invalid duplicate group", ""},
      {"no files", {{"stamps", stamps}, {"move", json::array({1})}}, "", "files"},
      {"a negative index", {{"files", files}, {"stamps", stamps}, {"move", json::array({-1})}}, "", "move"},
      {"stamps not texts", {{"files", files}, {"stamps", json::array({1, 2})}, {"move", json::array({1})}}, "", "stamps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = driver.call("move_dup_copies", c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(answer.reject) << answer.raw;
      EXPECT_TRUE(answer.reject->starts_with(std::string("invalid args `") + c.key + "`")) << *answer.reject;
    } else {
      EXPECT_EQ(answer.raw, R"({"success":false,"error":")" + c.error + R"("})");
    }
  }
  EXPECT_TRUE(fs::exists(root() / "a"));
  EXPECT_TRUE(fs::exists(root() / "b"));
}

// Two instances of the program moving the same duplicate groups at the same
// moment, each keeping the copy the other moves (a second window of the
// smart-scan mode, or one under automation, takes no single-instance
// claim): every group keeps a copy out of the Trash, and no copy is lost,
// doubled or left in the Trash without its record.
constexpr int kRaceGroups = 500;
// Requests sent to a driver at once: both pipes stay far from full.
constexpr std::size_t kRaceBatch = 50;

class DupMoveRace : public trashtest::TrashFixture {
 protected:
  // Every group's move, keeping copy `keep` (0 or 1).
  static std::vector<std::pair<std::string, json>> moves(const std::vector<json>& groups, int keep) {
    std::vector<std::pair<std::string, json>> out;
    for (const auto& g : groups)
      out.push_back({"move_dup_copies", {{"files", g["files"]}, {"stamps", g["stamps"]}, {"move", json::array({1 - keep})}}});
    return out;
  }

  static void send_in_batches(testsupport::DriverSession& driver, const std::vector<std::pair<std::string, json>>& calls) {
    for (std::size_t at = 0; at < calls.size(); at += kRaceBatch) {
      const std::vector<std::pair<std::string, json>> batch(calls.begin() + at,
                                                            calls.begin() + std::min(at + kRaceBatch, calls.size()));
      (void)driver.call_all(batch);
    }
  }
};

TEST_F(DupMoveRace, TwoInstancesKeepingOppositeCopiesLeaveOneOutOfTheTrash) {
  for (const auto& program : racetest::race_drivers()) {
    SCOPED_TRACE(program.label);
    const fs::path root = home() / ("dups-" + program.label);
    std::vector<json> groups;
    for (int g = 0; g < kRaceGroups; ++g) {
      const std::string content = pattern(64 + g % 13, g + 1);
      json files = json::array();
      json stamps = json::array();
      for (const char* copy : {"one", "two"}) {
        const auto path = write_file(root / std::to_string(g) / copy, content);
        files.push_back(path.string());
        stamps.push_back(stamp_text_of(path));
      }
      groups.push_back({{"files", files}, {"stamps", stamps}});
    }

    const testsupport::DriverOptions options{.config_home = config(), .env = {}, .wrapper = {}, .driver = program.program};
    {
      testsupport::DriverSession keeps_one(options);
      testsupport::DriverSession keeps_two(options);
      // Both drivers are up and waiting for input before either is sent anything.
      (void)keeps_one.call("get_dup_stats");
      (void)keeps_two.call("get_dup_stats");
      std::thread other([&] { send_in_batches(keeps_two, moves(groups, 1)); });
      send_in_batches(keeps_one, moves(groups, 0));
      other.join();
    }

    // Where each copy is now: in place, and/or in the Trash as its listing shows it.
    testsupport::DriverSession lister(options);
    const auto listed = lister.call("list_trash");
    ASSERT_EQ(listed.reply["success"], true) << listed.raw;
    std::map<std::string, int> in_trash;  // original path -> rows
    for (const auto& row : listed.reply["data"]) in_trash[row["original_path"].get<std::string>()]++;
    std::size_t trash_files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(trash() / "files")) ++trash_files;
    EXPECT_EQ(trash_files, listed.reply["data"].size()) << "an item in the Trash without its record";

    int none_kept = 0, doubled = 0, lost = 0;
    for (const auto& g : groups) {
      int outside = 0;
      for (const auto& file : g["files"]) {
        const std::string path = file.get<std::string>();
        const bool here = fs::exists(path);
        const int trashed = in_trash.contains(path) ? in_trash.at(path) : 0;
        outside += here ? 1 : 0;
        if (here + trashed > 1) ++doubled;
        if (here + trashed == 0) ++lost;
      }
      if (outside == 0) ++none_kept;
    }
    EXPECT_EQ(none_kept, 0) << "groups of " << kRaceGroups << " with no copy out of the Trash";
    EXPECT_EQ(doubled, 0) << "copies both in place and in the Trash";
    EXPECT_EQ(lost, 0) << "copies neither in place nor listed in the Trash";

    // The next program's groups start from an empty Trash.
    EXPECT_EQ(lister.call("empty_trash").raw, testsupport::kSucceeded);
  }
}

// Two hard links of one file and a real copy: with the copy kept and both
// links ticked, both links go to the Trash (the second one's change time
// moved only because the first was moved, by this very move) and the copy
// stays.
TEST_F(DupMoves, BothLinksOfOneFileMoveAndTheCopyStays) {
  write_file(root() / "X.dat", pattern(500, 7));
  fs::create_hard_link(root() / "X.dat", root() / "X-link.dat");
  write_file(root() / "X-copy.dat", pattern(500, 7));
  testsupport::DriverSession driver(testsupport::DriverOptions{.config_home = config(), .env = {}, .wrapper = {}, .driver = {}});
  auto group = search_groups(driver).at(500);
  ASSERT_EQ(group["files"].size(), 3u) << group.dump();
  json move = json::array();
  for (std::size_t i = 0; i < 3; ++i)
    if (group["files"][i].get<std::string>() != (root() / "X-copy.dat").string()) move.push_back(i);
  auto answer = driver.call("move_dup_copies", {{"files", group["files"]}, {"stamps", group["stamps"]}, {"move", move}});
  const auto& data = answer.reply["data"];
  EXPECT_EQ(data["skipped"], nullptr) << answer.raw;
  EXPECT_EQ(data["failed"], json::array()) << answer.raw;
  EXPECT_EQ(data["moved"].size(), 2u) << answer.raw;
  EXPECT_FALSE(fs::exists(root() / "X.dat"));
  EXPECT_FALSE(fs::exists(root() / "X-link.dat"));
  EXPECT_TRUE(fs::exists(root() / "X-copy.dat"));
  EXPECT_EQ(trashed().size(), 2u);
}

}  // namespace
