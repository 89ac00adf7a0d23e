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

// One monitor run on its own thread, against a fresh AppState set up the way
// start_scan leaves it.
class MonitorRun {
 public:
  MonitorRun() {
    app->scan.is_running = true;
    app->scan.scan_id = 1;
    app->scan.current_dir.set("/r");
  }
  ~MonitorRun() {
    if (thread_.joinable()) thread_.join();
  }

  void start(sessions::WalkFn walk, std::uint64_t timeout_secs = 0) {
    sessions::MonitorJob job{.session = sessions::scan_session_of(app),
                             .listener = cmds::scan_listener(&host),
                         .root = "/r",
                         .timeout_secs = timeout_secs,
                         .recent_paths = std::make_shared<scanner::RecentPaths>(),
                         .scan_id = 1,
                         .walk = std::move(walk)};
    thread_ = std::thread([job = std::move(job)]() mutable { sessions::run_scan_monitor(std::move(job)); });
  }

  // The "scan:complete" payload, after the monitor has returned.
  json complete() {
    auto payload = host.wait_for("scan:complete");
    thread_.join();
    return payload.value_or(json());
  }

  // The reply, whichever thread gives it; `answered_on` gets that thread.
  json answer(const std::string& cmd, json args = json::object(), std::thread::id* answered_on = nullptr) {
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
  ipc::BlockingPool pool_;
  std::thread thread_;
};

json complete_with(const std::string& termination) {
  return json{{"is_running", false}, {"phase", 3}, {"scan_id", 1}, {"termination", termination}};
}

TEST(ScanMonitor, WatchdogGivesUpAHungWalk) {
  MonitorRun run;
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
  EXPECT_FALSE(run.app->scan.is_running.load());
  EXPECT_TRUE(run.app->scan.cancel_requested.load());
  EXPECT_EQ(run.app->scan.result.get(), nullptr);
  auto errors = run.app->scan.errors.get();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "TIMEOUT: scan made no progress for 1s and was stopped. No active native operation recorded; scan root "
            "/r. Directory enumeration does not identify an exact blocked file. A pending UAC prompt cannot be "
            "determined from these diagnostics. An underlying OS call may remain pending until it returns.");
  EXPECT_TRUE((*cancel_seen)->load());

  auto progress = run.answer("get_scan_progress");
  EXPECT_EQ(progress["data"]["termination"], "timed_out");
  EXPECT_EQ(progress["data"]["errors_summary"]["timeout"], 1);
  gate->open();
}

TEST(ScanMonitor, CancelIgnoredByTheWalkEndsAfterTheGraceSecond) {
  MonitorRun run;
  auto started = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  run.start([started, release](scanner::ScanConfig, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
    started->open();
    release->wait();
    return one_node_tree(scanner::ScanStatus::completed);
  });
  started->wait();
  EXPECT_EQ(run.answer("cancel_scan"), (json{{"success", true}, {"data", true}}));
  EXPECT_EQ(run.complete(), complete_with("cancelled"));
  EXPECT_EQ(run.app->scan.result.get(), nullptr);
  EXPECT_TRUE(run.app->scan.errors.get().empty());
  release->open();
}

TEST(ScanMonitor, CancelHonouredStoresTheShortenedTree) {
  MonitorRun run;
  auto started = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  run.start([started, release](scanner::ScanConfig config, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
    started->open();
    release->wait();
    return one_node_tree(config.cancel->load() ? scanner::ScanStatus::cancelled : scanner::ScanStatus::completed);
  });
  started->wait();
  EXPECT_EQ(run.answer("cancel_scan")["data"], true);
  EXPECT_EQ(run.answer("cancel_scan")["data"], true);
  release->open();
  EXPECT_EQ(run.complete(), complete_with("cancelled"));
  ASSERT_NE(run.app->scan.result.get(), nullptr);
  EXPECT_EQ(run.answer("get_stats")["data"]["termination"], "cancelled");
  EXPECT_EQ(run.answer("cancel_scan"), (json{{"success", true}, {"data", false}}));
}

TEST(ScanMonitor, CancelBeforeTheWalkStartsNoWalk) {
  MonitorRun run;
  auto walked = std::make_shared<std::atomic<bool>>(false);
  run.app->scan.cancel_requested = true;
  run.start([walked](scanner::ScanConfig, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
    *walked = true;
    return std::nullopt;
  });
  EXPECT_EQ(run.complete(), complete_with("cancelled"));
  EXPECT_FALSE(walked->load());
  EXPECT_TRUE(run.app->scan.errors.get().empty());
  EXPECT_EQ(run.host.count("scan:progress"), 0u);
}

TEST(ScanMonitor, WalkWithoutATreeEndsTheScan) {
  const std::vector<std::pair<std::string, sessions::WalkFn>> walks = {
      {"no tree", [](scanner::ScanConfig, scanner::ProgressSink) -> std::optional<scanner::ScanTree> { return {}; }},
      {"throws", [](scanner::ScanConfig config, scanner::ProgressSink) -> std::optional<scanner::ScanTree> {
         config.diagnostics->push("trek: /r/x: Permission denied (os error 13)");
         throw std::runtime_error("boom");
       }},
  };
  for (const auto& [label, walk] : walks) {
    SCOPED_TRACE(label);
    MonitorRun run;
    run.start(walk);
    EXPECT_EQ(run.complete(), complete_with("cancelled"));
    auto errors = run.app->scan.errors.get();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Scan worker exited without a result");
    EXPECT_EQ(run.answer("get_scan_progress")["data"]["termination"], "failed");
    EXPECT_EQ(run.answer("get_scan_result"), (json{{"success", false}, {"error", "No scan result"}}));
  }
}

TEST(ScanMonitor, ForwardsProgressAndStoresTheResult) {
  MonitorRun run;
  auto* host = &run.host;
  run.start([host](scanner::ScanConfig config, scanner::ProgressSink sink) -> std::optional<scanner::ScanTree> {
    config.diagnostics->push("metadata: /r/a: gone");
    sink(5, 2, 100, "");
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
  EXPECT_EQ(run.app->scan.current_dir.get(), "/r/x");
  EXPECT_EQ(run.app->scan.files_found.load(), 6u);  // the last forwarded counts, not the tree's
  EXPECT_EQ(run.app->scan.errors.get(), std::vector<std::string>{"metadata: /r/a: gone"});
  auto cached = run.app->scan.result_text.get();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->first, 1u);
  EXPECT_EQ(json::parse(cached->second)["errors"], json::array({"metadata: /r/a: gone"}));
  auto progress = run.answer("get_scan_progress")["data"];
  EXPECT_EQ(progress["files_found"], 0);  // the stored result's totals
  EXPECT_EQ(progress["dirs_found"], 1);
  EXPECT_EQ(progress["termination"], "completed");
}

TEST(ScanMonitor, FailedSendsDoNotStopTheScan) {
  MonitorRun run;
  run.host.fail_sends = true;
  auto* host = &run.host;
  run.start([host](scanner::ScanConfig, scanner::ProgressSink sink) -> std::optional<scanner::ScanTree> {
    sink(1, 1, 1, "/r/a");
    host->wait_for("scan:progress");
    return one_node_tree(scanner::ScanStatus::completed);
  });
  EXPECT_EQ(run.complete(), complete_with("completed"));
  EXPECT_FALSE(run.app->scan.is_running.load());
  EXPECT_NE(run.app->scan.result.get(), nullptr);
}

TEST(ScanSession, SecondStartIsRefusedWithoutTakingAnId) {
  MonitorRun run;
  run.app->scan.next_scan_id = 4;
  run.app->scan.scan_id = 4;
  auto reply = run.answer("start_scan", json{{"path", "/"}});
  EXPECT_EQ(reply, (json{{"success", false}, {"error", "Scan already running"}}));
  EXPECT_EQ(run.app->scan.next_scan_id.load(), 4u);
  EXPECT_EQ(run.app->scan.scan_id.load(), 4u);
  EXPECT_EQ(run.app->scan.current_dir.get(), "/r");
}

// The root is looked at on the blocking pool: a file system that hangs
// there never holds the caller (the window's thread) up.
TEST(ScanSession, StartChecksTheRootOffTheCallersThread) {
  MonitorRun run;
  run.app->scan.is_running = false;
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
  EXPECT_FALSE(run.app->scan.is_running.load());
}

TEST(ScanChannel, ProgressKeepsTheNewestOfAPassAndDropsOverflow) {
  scan::ProgressChannel<int> channel(32);
  for (int i = 1; i <= 5; ++i) channel.offer(i);
  EXPECT_EQ(channel.drain_latest(32), 5);
  EXPECT_EQ(channel.drain_latest(32), std::nullopt);
  for (int i = 1; i <= 40; ++i) channel.offer(i);
  EXPECT_EQ(channel.drain_latest(32), 32);  // offers past the capacity were dropped
  channel.close();
  channel.offer(99);
  EXPECT_EQ(channel.drain_latest(32), std::nullopt);
}

}  // namespace
