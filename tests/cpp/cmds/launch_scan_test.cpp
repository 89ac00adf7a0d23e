// The scan of a folder given on the command line starts before the page
// asks; the page's first start_scan takes it over only when it asks for the
// very same scan.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "app/command_table.h"
#include "ipc/blocking_pool.h"
#include "sessions/app_state.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

class LaunchScan : public ::testing::Test {
 protected:
  json answer(const std::string& cmd, json args) {
    std::promise<json> done;
    auto answered = done.get_future();
    app::dispatch_call(ctx, ipc::Call(cmd, std::move(args), [&](ipc::Answer a) { done.set_value(json::parse(a.text)); }));
    return answered.get();
  }

  // The scan's "scan:complete" events so far.
  std::vector<json> completions() {
    std::vector<json> out;
    std::lock_guard lock(host.mutex);
    for (const auto& [name, payload] : host.events)
      if (name == "scan:complete") out.push_back(payload);
    return out;
  }

  testsupport::TempDir dir;
  std::shared_ptr<sessions::AppState> app =
      std::make_shared<sessions::AppState>(dir.path() / "settings.json", platform::monotonic_now());
  testsupport::RecordingHost host;
  ipc::BlockingPool pool;
  cmds::CommandContext ctx{app, &host, &pool};
};

TEST_F(LaunchScan, TheSameScanIsTakenOverAndAnyOtherStartsAfresh) {
  const std::string folder = dir.write("tree/a/file.bin", std::string(5000, 'x')).parent_path().parent_path().string();
  dir.write("tree/b.txt", "bb");
  struct Case {
    const char* name;
    json stored;  // what the page saved
    json start;   // what the page then asks
    bool taken_over;
  };
  const Case cases[] = {
      {"same folder, stored defaults", json::object(), {{"path", folder}, {"followSymlinks", false}, {"timeoutSecs", 120}}, true},
      {"same folder and stored options", {{"follow_symlinks", true}, {"scan_timeout_secs", 300}},
       {{"path", folder}, {"followSymlinks", true}, {"timeoutSecs", 300}}, true},
      {"other links option", {{"follow_symlinks", false}, {"scan_timeout_secs", 120}},
       {{"path", folder}, {"followSymlinks", true}, {"timeoutSecs", 120}}, false},
      {"other folder", {{"follow_symlinks", false}, {"scan_timeout_secs", 120}},
       {{"path", folder + "/a"}, {"followSymlinks", false}, {"timeoutSecs", 120}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(settings::write_settings(app->settings, c.stored).has_value());
    const std::size_t ended_before = completions().size();
    app::start_launch_scan(ctx, folder);
    // The launch scan ends before the page listens: its end is sent once, to nobody.
    ASSERT_TRUE(host.wait_for("scan:complete", ended_before).has_value());
    const std::uint64_t launch_id = completions().back()["scan_id"].get<std::uint64_t>();

    auto reply = answer("start_scan", c.start);
    ASSERT_EQ(reply["success"], true) << reply.dump();
    const std::uint64_t id = reply["data"]["scan_id"].get<std::uint64_t>();
    ASSERT_TRUE(host.wait_for("scan:complete", ended_before + 1).has_value());
    if (c.taken_over) {
      EXPECT_EQ(id, launch_id);
      EXPECT_EQ(app->scan.last_issued_id(), launch_id) << "a second scan was started";
      // Its end is told again, now that the page listens.
      EXPECT_EQ(completions().back()["scan_id"], launch_id);
    } else {
      EXPECT_EQ(id, launch_id + 1);
    }
    // Either way the tree in the back end is the one the page asked for.
    auto result = answer("get_scan_result", {{"scanId", id}});
    ASSERT_EQ(result["success"], true) << result.dump();
    EXPECT_EQ(result["data"]["stats"]["total_files"], c.start["path"] == folder ? 2 : 1) << result.dump();
    ASSERT_TRUE(app->scan.wait_idle(std::chrono::hours(1)));
  }
}

TEST_F(LaunchScan, ALaunchPathThatCannotBeScannedLeavesThePageItsOwnError) {
  app::start_launch_scan(ctx, (dir.path() / "missing").string());
  EXPECT_EQ(answer("start_scan", {{"path", (dir.path() / "missing").string()}}),
            (json{{"success", false}, {"error", "Path does not exist"}}));
  EXPECT_FALSE(app->scan.is_running());
  const std::string folder = dir.write("ok/x", "x").parent_path().string();
  auto reply = answer("start_scan", {{"path", folder}});
  EXPECT_EQ(reply["success"], true) << reply.dump();
  // The scan thread reports to this test's host: it must be over before the host goes.
  ASSERT_TRUE(app->scan.wait_idle(std::chrono::hours(1)));
}

}  // namespace
