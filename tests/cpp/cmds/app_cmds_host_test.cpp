// The shell commands that answer bare values, through the router with a
// recording stand-in for the window side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "core/app_info.h"
#include "app/command_table.h"
#include "sessions/app_state.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Each test runs on a fresh fixture object: its own temporary folder, settings state, recording
// host and pool. Members are destroyed in reverse order, so the pool goes before the host and
// state that a call's context refers to.
class ShellCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.has_tray = true;
    state_ = std::make_shared<sessions::AppState>(dir_ / "settings.json", platform::monotonic_now());
    // The machine's own language must not decide the locale cases; this also clears a LANG that an
    // earlier test set.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
  }

  // The answer: "resolve:<json>" or "reject:<text>".
  std::string call(const std::string& name, json args = json::object()) {
    // The context is built anew per call, so a state replaced by write_settings is the one the
    // next command sees.
    cmds::CommandContext ctx{state_, &host_, &pool_};
    auto sink = std::make_shared<testsupport::Answered>();
    app::dispatch_call(ctx, testsupport::make_call(name, std::move(args), sink));
    auto a = sink->wait_first();  // some commands answer from the pool
    if (!a) return "<unanswered>";
    return (a->kind == ipc::Answer::Kind::resolve ? "resolve:" : "reject:") + a->text;
  }

  // The settings file a start finds: the session reads it as it is made.
  void write_settings(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // AppState is constructed.
    std::ofstream(dir_ / "settings.json") << text;
    state_ = std::make_shared<sessions::AppState>(dir_ / "settings.json", platform::monotonic_now());
  }

  testsupport::TempDir temp_;
  // Binds to temp_, so temp_ has to stay declared above it.
  const std::filesystem::path& dir_ = temp_.path();
  std::shared_ptr<sessions::AppState> state_;
  testsupport::RecordingHost host_;
  ipc::BlockingPool pool_;
};

TEST_F(ShellCommands, SetLocaleStoresTextsAndRebuildsMenus) {
  setenv("LANG", "en_GB.UTF-8", 1);
  json args{{"locale", "de"}, {"strings", {{"menu.view", "Ansicht"}}}, {"raw", "de"}};
  EXPECT_EQ(call("set_locale", args), "resolve:null");
  ASSERT_EQ(host_.menu_texts.size(), 1u);
  EXPECT_EQ(host_.menu_texts[0], (std::map<std::string, std::string>{{"menu.view", "Ansicht"}}));

  // "Auto" on an English page while the system speaks German changes nothing.
  setenv("LANG", "de_DE.UTF-8", 1);
  // The choice matches despite its spaces and capital letter; the command still answers null, so
  // only the unchanged count of menu texts shows that it was skipped.
  json keep{{"locale", "en-US"}, {"strings", json::object()}, {"raw", " Auto "}};
  EXPECT_EQ(call("set_locale", keep), "resolve:null");
  EXPECT_EQ(host_.menu_texts.size(), 1u);

  json bad{{"locale", "de"}, {"strings", {{"k", 1}}}, {"raw", "de"}};
  EXPECT_TRUE(call("set_locale", bad).starts_with("reject:invalid args `strings` for command `set_locale`"));
  EXPECT_EQ(call("set_locale", {{"locale", "de"}, {"strings", json::object()}}),
            "reject:invalid args `raw` for command `set_locale`: command set_locale missing required key raw");
  EXPECT_EQ(host_.menu_texts.size(), 1u);
}

TEST_F(ShellCommands, TrayCommands) {
  // Settings text and expected answer: a literal true for disable_tray turns the tray off, while a
  // string, an array, an empty file or broken JSON leaves it on.
  const std::pair<const char*, const char*> files[] = {
      {"", "resolve:true"},
      {R"({"disable_tray": true})", "resolve:false"},
      {R"({"disable_tray": false})", "resolve:true"},
      {R"({"disable_tray": "yes"})", "resolve:true"},
      {"[1]", "resolve:true"},
      {"not json", "resolve:true"},
  };
  for (auto [text, answer] : files) {
    SCOPED_TRACE(text);
    write_settings(text);
    EXPECT_EQ(call("get_tray_enabled"), answer);
  }
  EXPECT_EQ(call("set_tray_enabled", {{"enabled", false}}), "resolve:null");
  EXPECT_FALSE(host_.tray_visible);
  host_.has_tray = false;
  EXPECT_EQ(call("set_tray_enabled", {{"enabled", true}}), "reject:System tray not initialized");
  // The host still has no tray here, yet the argument error is what comes back: arguments are
  // checked before the tray.
  EXPECT_TRUE(call("set_tray_enabled", {{"enabled", "yes"}}).starts_with("reject:invalid args `enabled`"));
}

TEST_F(ShellCommands, ExitAndAutostartAnswerBareValues) {
  EXPECT_EQ(call("exit_app"), "resolve:null");
  EXPECT_EQ(host_.exit_codes, std::vector<int>{0});
  // Keeps the login entry inside the temporary folder, away from the autostart folder of whoever
  // runs the test.
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  EXPECT_EQ(call("get_autostart"), "resolve:false");
  EXPECT_EQ(call("set_autostart", {{"enabled", true}}), "resolve:null");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config" / "autostart" / "vantorel.desktop"));
  EXPECT_EQ(call("get_autostart"), "resolve:true");
  EXPECT_EQ(call("set_autostart", {{"enabled", false}}), "resolve:null");
  EXPECT_EQ(call("get_autostart"), "resolve:false");
  // This one answers an envelope with success and data; the version is spliced in from
  // core::kVersion so a version change does not break the test.
  EXPECT_EQ(call("get_app_version"), R"(resolve:{"success":true,"data":{"name":"Vantorel","version":")" + std::string(core::kVersion) + R"("}})");
}

}  // namespace
