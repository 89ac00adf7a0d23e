// The scan monitor with stand-in walks that hang, ignore or honour a cancel,
// fail, or report progress on cue, so every way a scan can end is exercised
// without depending on how fast a real walk runs.
#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "engines/scan/scan_channel.h"
#include "cmds/scan_cmds.h"
#include "cmds/scan_json.h"
#include "sessions/app_state.h"
#include "sessions/scan_session.h"
#include "engines/scan/scan_result.h"
#include "app/command_table.h"
#include "ipc/blocking_pool.h"
#include "engines/scan/recording_host.h"

namespace {

using nlohmann::json;
using testsupport::Gate;

// Builds the smallest tree a walk can hand back: one folder node and a matching folder total. The
// root's name goes into the tree's own name table, and the node keeps what add returned. The file
// total is left alone, so a test can set it to tell one tree from another.
scanner::ScanTree one_node_tree(scanner::ScanStatus status) {
  scanner::ScanTree tree;
  scanner::TreeNode root;
  root.name = tree.names.add("r");
  root.dir_count = 1;
  tree.nodes.push_back(root);
  tree.total_dirs = 1;
  tree.scan_status = status;
  return tree;
}

// Long enough never to be reached on a loaded machine: a waiter that is
// never woken fails the run instead of passing by luck.
constexpr std::chrono::milliseconds kForever = std::chrono::hours(1);

// One scan of "/r" by a stand-in walk, against a fresh AppState claimed the
// way start_scan claims it.
class MonitorRun {
 public:
  // Takes the claim that start later runs under. A test that starts a second scan on the same run
  // has to claim again first.
  MonitorRun() { EXPECT_TRUE(app->scan.claim()); }
  // The scan thread reports to this run's host: it must be over first.
  ~MonitorRun() {
    // A run that was never started still holds a claim, and a claimed session counts as running.
    // Without giving it back, the wait below would last the whole hour.
    if (!started_) app->scan.unclaim();
    EXPECT_TRUE(app->scan.wait_idle(kForever));
  }

  std::uint64_t start(sessions::WalkFn walk, std::uint64_t timeout_secs = 0) {
    // From here on the end of the scan gives the claim back, so the destructor must not do it as
    // well.
    started_ = true;
    auto id = app->scan.start(sessions::ScanRequest{.root = "/r", .timeout_secs = timeout_secs, .walk = std::move(walk)},
                              cmds::scan_listener(&host));
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }

  // The "scan:complete" payload, after the scan thread has let go.
  json complete() {
    // Counting the completions makes a second call wait for the second event. With a fixed index
    // it would return the first scan's payload again, while the second scan was still running.
    auto payload = host.wait_for("scan:complete", completions_++);
    EXPECT_TRUE(app->scan.wait_idle(kForever));
    // If the event never came this is a JSON null, which fails the caller's comparison instead of
    // reading an empty optional.
    return payload.value_or(json());
  }

  // The reply, whichever thread gives it; `answered_on` gets that thread.
  json answer(const std::string& cmd, json args = json::object(), std::thread::id* answered_on = nullptr) {
    // dispatch_call may answer before it returns or later from a pool thread, and the promise
    // covers both. The thread id is taken inside the callback, where the answering thread is the
    // current one.
    std::promise<std::pair<json, std::thread::id>> done;
    auto answered = done.get_future();
    cmds::CommandContext ctx{app, &host, &pool_};
    app::dispatch_call(ctx, ipc::Call(cmd, std::move(args), [&](ipc::Answer a) {
      done.set_value({json::parse(a.text), std::this_thread::get_id()});
    }));
    auto [out, thread] = answered.get();
    if (answered_on) *answered_on = thread;
    return out;
  }

  std::shared_ptr<sessions::AppState> app =
      std::make_shared<sessions::AppState>("/nonexistent/settings.json", platform::monotonic_now());
  testsupport::RecordingHost host;

 private:
  // Declared after app and host, so it is destroyed before them. The context of each command
  // points to host and to this pool.
  ipc::BlockingPool pool_;
  bool started_ = false;
  std::size_t completions_ = 0;
};

// The payload expected when the first scan of a fresh run ends, hence scan_id 1. A timeout and a
// failed walk are also announced as "cancelled" here; the reply to get_scan_progress is what tells
// them apart as "timed_out" and "failed".
json complete_with(const std::string& termination) {
  return json{{"is_running", false}, {"phase", 3}, {"scan_id", 1}, {"termination", termination}};
}

// The walk sits on its gate whatever its cancel flag says, so the timeout of one second is what
// ends the scan. The session then finishes without the walk: cancel is requested, no result is
// stored and one TIMEOUT error is recorded.
TEST(ScanMonitor, WatchdogGivesUpAHungWalk) {
  MonitorRun run;
  // Shared ownership, captured by value: the scan is over before the walk returns, so the walk may
  // still use these after the test's own variables are gone.
  auto gate = std::make_shared<Gate>();
  auto cancel_seen = std::make_shared<scanner::CancelFlag>();
  run.start(
      [gate, cancel_seen](scanner::ScanConfig config, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
        *cancel_seen = config.cancel;
        gate->wait();
        return std::nullopt;
      },
      1);
  EXPECT_EQ(run.complete(), complete_with("cancelled"));
  EXPECT_FALSE(run.app->scan.is_running());
  EXPECT_TRUE(run.app->scan.progress().cancel_requested);
  EXPECT_EQ(run.app->scan.result(), nullptr);
  auto errors = run.app->scan.progress().errors;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "TIMEOUT: scan made no progress for 1s and was stopped. No active native operation recorded; scan root "
            "/r. Directory enumeration does not identify an exact blocked file. A pending UAC prompt cannot be "
            "determined from these diagnostics. An underlying OS call may remain pending until it returns.");
  EXPECT_TRUE((*cancel_seen)->load());

  auto progress = run.answer("get_scan_progress");
  EXPECT_EQ(progress["data"]["termination"], "timed_out");
  EXPECT_EQ(progress["data"]["errors_summary"]["timeout"], 1);
  // Lets the abandoned walk return; it would otherwise sleep on the gate for good.
  gate->open();
}

// The walk does not look at its cancel flag and is still blocked when the scan is announced as
// over. Unlike a timeout, a cancel that was asked for leaves no error behind.
TEST(ScanMonitor, CancelIgnoredByTheWalkEndsAfterTheGraceSecond) {
  MonitorRun run;
  auto started = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  run.start([started, release](scanner::ScanConfig, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
    started->open();
    release->wait();
    return one_node_tree(scanner::ScanStatus::completed);
  });
  // The cancel must find the walk already under way. Sent earlier, it could end the scan before
  // the walk is called, which is a different case with its own test.
  started->wait();
  EXPECT_EQ(run.answer("cancel_scan"), (json{{"success", true}, {"data", true}}));
  EXPECT_EQ(run.complete(), complete_with("cancelled"));
  EXPECT_EQ(run.app->scan.result(), nullptr);
  EXPECT_TRUE(run.app->scan.progress().errors.empty());
  release->open();
}

TEST(ScanMonitor, CancelHonouredStoresTheShortenedTree) {
  MonitorRun run;
  auto started = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  run.start([started, release](scanner::ScanConfig config, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
    started->open();
    release->wait();
    // The flag is read after release opens, and the test opens it after cancelling, so the walk is
    // sure to see the cancel.
    return one_node_tree(config.cancel->load() ? scanner::ScanStatus::cancelled : scanner::ScanStatus::completed);
  });
  started->wait();
  EXPECT_EQ(run.answer("cancel_scan")["data"], true);
  // A repeated cancel is accepted as long as the scan runs. Once it has ended, the same command
  // answers false, as the last check shows.
  EXPECT_EQ(run.answer("cancel_scan")["data"], true);
  // Opened right after the cancels, because a walk that outlasts the grace period is given up and
  // its tree would not be stored.
  release->open();
  EXPECT_EQ(run.complete(), complete_with("cancelled"));
  ASSERT_NE(run.app->scan.result(), nullptr);
  EXPECT_EQ(run.answer("get_stats")["data"]["termination"], "cancelled");
  EXPECT_EQ(run.answer("cancel_scan"), (json{{"success", true}, {"data", false}}));
}

// The claim alone is enough for a cancel to be accepted. The start that follows still gets an id
// and announces a completion, but does not call the walk.
TEST(ScanMonitor, CancelBeforeTheWalkStartsNoWalk) {
  MonitorRun run;
  auto walked = std::make_shared<std::atomic<bool>>(false);
  EXPECT_TRUE(run.app->scan.cancel());  // claimed, not started: the root is still being checked
  run.start([walked](scanner::ScanConfig, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
    *walked = true;
    return std::nullopt;
  });
  EXPECT_EQ(run.complete(), complete_with("cancelled"));
  EXPECT_FALSE(walked->load());
  EXPECT_TRUE(run.app->scan.progress().errors.empty());
  EXPECT_EQ(run.host.count("scan:progress"), 0u);
}

TEST(ScanMonitor, WalkWithoutATreeEndsTheScan) {
  const std::vector<std::pair<std::string, sessions::WalkFn>> walks = {
      {"no tree", [](scanner::ScanConfig, scanner::ProgressSink) -> std::optional<scanner::ScanTree> { return {}; }},
      {"throws", [](scanner::ScanConfig config, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
         // Pushed before the throw, so the error list may already hold an entry when the worker's
         // failure is added. That is why the test looks at the last error and not at the number of
         // them.
         config.diagnostics->push("trek: /r/x: Permission denied (os error 13)");
         throw std::runtime_error("boom");
       }},
  };
  for (const auto& [label, walk] : walks) {
    SCOPED_TRACE(label);
    // A fresh run for each case, so that the scan id is 1 both times, as complete_with expects.
    MonitorRun run;
    run.start(walk);
    EXPECT_EQ(run.complete(), complete_with("cancelled"));
    auto errors = run.app->scan.progress().errors;
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Scan worker exited without a result");
    EXPECT_EQ(run.answer("get_scan_progress")["data"]["termination"], "failed");
    EXPECT_EQ(run.answer("get_scan_result"), (json{{"success", false}, {"error", "No scan result"}}));
  }
}

// The forwarded counts (6 files) and the tree's totals (0 files, 1 folder) differ on purpose, so
// the checks can tell which source a value came from. The session keeps the forwarded ones, while
// get_scan_progress answers with the tree's once a result is stored.
TEST(ScanMonitor, ForwardsProgressAndStoresTheResult) {
  MonitorRun run;
  auto* host = &run.host;
  run.start([host](scanner::ScanConfig config, scanner::ProgressSink sink) -> std::optional<scanner::ScanTree> {
    config.diagnostics->push("metadata: /r/a: gone");
    sink(5, 2, 100, "");
    // Waits until this update has been sent before offering the next. Of several updates that are
    // waiting together the channel passes on the newest, so the first could otherwise be lost.
    host->wait_for("scan:progress", 0);
    sink(6, 3, 200, "/r/x");
    host->wait_for("scan:progress", 1);
    return one_node_tree(scanner::ScanStatus::completed);
  });
  auto first = run.host.wait_for("scan:progress", 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (json{{"scan_id", 1}, {"files", 5}, {"dirs", 2}, {"bytes", 100}, {"path", ""},
                          {"errors_summary", cmds::errors_summary_json(scan::scan_errors_summary({}))}}));
  EXPECT_EQ(run.complete(), complete_with("completed"));
  auto session = run.app->scan.progress();
  EXPECT_EQ(session.current_dir, "/r/x");
  EXPECT_EQ(session.files, 6u);  // the last forwarded counts, not the tree's
  EXPECT_EQ(session.errors, std::vector<std::string>{"metadata: /r/a: gone"});
  // The cached text belongs to one scan id: 2 was not issued here and gives null, while 1 gives
  // the finished scan's text.
  EXPECT_EQ(run.app->scan.result_text(2), nullptr);
  auto cached = run.app->scan.result_text(1);
  ASSERT_TRUE(cached);
  EXPECT_EQ(json::parse(*cached)["errors"], json::array({"metadata: /r/a: gone"}));
  auto progress = run.answer("get_scan_progress")["data"];
  EXPECT_EQ(progress["files_found"], 0);  // the stored result's totals
  EXPECT_EQ(progress["dirs_found"], 1);
  EXPECT_EQ(progress["termination"], "completed");
}

// The host records an event before it throws, so both the walk and complete can still await events
// whose sending failed.
TEST(ScanMonitor, FailedSendsDoNotStopTheScan) {
  MonitorRun run;
  run.host.fail_sends = true;
  auto* host = &run.host;
  run.start([host](scanner::ScanConfig, scanner::ProgressSink sink) -> std::optional<scanner::ScanTree> {
    sink(1, 1, 1, "/r/a");
    // Makes sure a progress send has failed while the walk is still running, not just the final
    // one.
    host->wait_for("scan:progress");
    return one_node_tree(scanner::ScanStatus::completed);
  });
  EXPECT_EQ(run.complete(), complete_with("completed"));
  EXPECT_FALSE(run.app->scan.is_running());
  EXPECT_NE(run.app->scan.result(), nullptr);
}

// The constructor's claim stands in for a running scan. A refused start leaves the ids at 0 and
// the root unset, so the refusal does not disturb what the session reports.
TEST(ScanSession, SecondStartIsRefusedWithoutTakingAnId) {
  MonitorRun run;
  auto reply = run.answer("start_scan", json{{"path", "/"}});
  EXPECT_EQ(reply, (json{{"success", false}, {"error", "Scan already running"}}));
  EXPECT_EQ(run.app->scan.last_issued_id(), 0u);
  EXPECT_EQ(run.app->scan.scan_id(), 0u);
  EXPECT_EQ(run.app->scan.scan_root(), std::nullopt);
  EXPECT_TRUE(run.app->scan.is_running());  // the claim that refused it still stands
}

// The root is looked at on the blocking pool: a file system that hangs
// there never holds the caller (the window's thread) up.
TEST(ScanSession, StartChecksTheRootOffTheCallersThread) {
  MonitorRun run;
  // Gives back the constructor's claim; otherwise both requests would be refused as "Scan already
  // running" before the root is looked at.
  run.app->scan.unclaim();
  const std::pair<std::string, json> cases[] = {
      {"/nonexistent-vt-root", json{{"success", false}, {"error", "Path does not exist"}}},
      {"/proc/self/status", json{{"success", false}, {"error", "Path is not a folder"}}},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    std::thread::id answered_on;
    EXPECT_EQ(run.answer("start_scan", json{{"path", path}}, &answered_on), expected);
    EXPECT_NE(answered_on, std::this_thread::get_id());
  }
  EXPECT_FALSE(run.app->scan.is_running());
  // This also leaves a claim for the destructor to give back, as no scan was started in this run.
  EXPECT_TRUE(run.app->scan.claim());  // given back after each refusal
}

// A walk that opens `started`, then waits for `release` and ends the way
// its cancel flag says.
sessions::WalkFn gated_walk(std::shared_ptr<Gate> started, std::shared_ptr<Gate> release, std::uint64_t files = 0) {
  // Captures by value, so the walk shares ownership of its gates. The cancel flag is read once,
  // after release, so a cancel made before the gate opens decides the tree's status.
  return [=](scanner::ScanConfig config, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
    started->open();
    release->wait();
    auto tree = one_node_tree(config.cancel->load() ? scanner::ScanStatus::cancelled : scanner::ScanStatus::completed);
    tree.total_files = files;
    return tree;
  };
}

TEST(ScanSession, CancelDuringAScanReachesTheWalkAndEndsIt) {
  MonitorRun run;
  auto started = std::make_shared<Gate>(), release = std::make_shared<Gate>();
  run.start(gated_walk(started, release));
  started->wait();
  EXPECT_TRUE(run.app->scan.is_running());
  EXPECT_TRUE(run.app->scan.cancel());
  release->open();
  EXPECT_EQ(run.complete(), complete_with("cancelled"));
  ASSERT_NE(run.app->scan.result(), nullptr);
  EXPECT_EQ(run.app->scan.result()->scan_status, scanner::ScanStatus::cancelled);
  EXPECT_EQ(run.app->scan.termination(), scanner::ScanStatus::cancelled);
  EXPECT_EQ(run.app->scan.completed_scan_id(), 1u);
  EXPECT_FALSE(run.app->scan.cancel());  // nothing runs any more
}

// A query holds the finished tree as a snapshot: a new scan and a release
// drop the session's reference, never the tree the query is reading.
TEST(ScanSession, ResultSnapshotStaysReadableWhileANewScanStartsAndAfterRelease) {
  MonitorRun run;
  // One gate, already open, serves as both started and release, so the first walk runs straight
  // through.
  auto open = std::make_shared<Gate>();
  open->open();
  run.start(gated_walk(open, open, 7));
  run.complete();
  std::shared_ptr<const scan::ScanResult> first = run.app->scan.result();
  ASSERT_NE(first, nullptr);

  auto started = std::make_shared<Gate>(), release = std::make_shared<Gate>();
  // The first scan gave its claim back when it ended, and complete waited for that, so the claim
  // is free again here.
  ASSERT_TRUE(run.app->scan.claim());
  EXPECT_EQ(run.start(gated_walk(started, release, 9)), 2u);
  // Once the second walk is running, the session has already dropped the first tree. Scan 2 has no
  // data yet, so even a query with the current id is refused.
  started->wait();
  EXPECT_EQ(run.app->scan.result(), nullptr);  // the session let the first tree go
  EXPECT_TRUE(run.app->scan.is_stale(1));
  EXPECT_EQ(run.answer("get_stats", json{{"scanId", 2}}), (json{{"success", false}, {"error", "No scan data"}}));
  EXPECT_EQ(first->total_files, 7u);
  ASSERT_EQ(first->nodes.size(), 1u);
  // The name is read through the snapshot's own table, so this also shows that the names live as
  // long as the nodes do.
  EXPECT_EQ(first->names.view(first->nodes[0].name), "r");

  release->open();
  run.complete();
  std::shared_ptr<const scan::ScanResult> second = run.app->scan.result();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->total_files, 9u);
  run.app->scan.release();
  EXPECT_EQ(run.app->scan.result(), nullptr);
  EXPECT_EQ(second->total_files, 9u);
  EXPECT_EQ(run.answer("get_stats"), (json{{"success", false}, {"error", "No scan data"}}));
}

// Waiters sleep on the session's condition variable and are woken by the
// end of the scan or the launch scan's settling, not by a poll that runs out.
TEST(ScanSession, WaitersAreWokenByTheEndAndByTheLaunchSettling) {
  MonitorRun run;
  auto started = std::make_shared<Gate>(), release = std::make_shared<Gate>();
  run.start(gated_walk(started, release));
  started->wait();
  // The wait may begin before or after the scan ends, and it must return true in both cases.
  auto idle = std::async(std::launch::async, [&] { return run.app->scan.wait_idle(kForever); });
  release->open();
  EXPECT_TRUE(idle.get());
  EXPECT_FALSE(run.app->scan.is_running());

  // Possible only now that the scan has ended, since a launch takes the same claim as any other
  // scan.
  ASSERT_TRUE(run.app->scan.begin_launch("/r"));
  EXPECT_FALSE(run.app->scan.claim());  // the launch holds the claim
  auto taken = std::async(std::launch::async, [&] { return run.app->scan.take_launch(kForever); });
  run.app->scan.settle_launch(sessions::LaunchScan{"/r", true, 30, 5, false});
  auto launch = taken.get();
  ASSERT_TRUE(launch.has_value());
  EXPECT_TRUE(launch->settled);
  EXPECT_EQ(launch->scan_id, 5u);
  EXPECT_TRUE(launch->follow_symlinks);
  // Taking the launch hands it over and clears it from the session, but the claim it was begun
  // with is still held.
  EXPECT_FALSE(run.app->scan.has_launch());
  // started_ is already true, so the destructor would not give this claim back and would wait an
  // hour for it.
  run.app->scan.unclaim();
}

// Nothing drains while the test offers, so offer has to return at once on a full channel; one that
// waited for room would hang here. Of 40 offers, 1 to 32 fit and 33 to 40 are lost, so the newest
// kept is 32.
TEST(ScanChannel, ProgressKeepsTheNewestOfAPassAndDropsOverflow) {
  scan::ProgressChannel<int> channel(32);
  for (int i = 1; i <= 5; ++i) channel.offer(i);
  EXPECT_EQ(channel.drain_latest(32), 5);
  // The drain before this took all five values and returned the last, so nothing is left.
  EXPECT_EQ(channel.drain_latest(32), std::nullopt);
  for (int i = 1; i <= 40; ++i) channel.offer(i);
  EXPECT_EQ(channel.drain_latest(32), 32);  // offers past the capacity were dropped
  channel.close();
  channel.offer(99);
  EXPECT_EQ(channel.drain_latest(32), std::nullopt);
}

}  // namespace
