#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app_info.h"
#include "app/command_table.h"
#include "sessions/app_state.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

struct Shell {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  testsupport::RecordingHost host;
  ipc::BlockingPool pool;
  cmds::CommandContext ctx{std::make_shared<sessions::AppState>(dir.path() / "config/vantorel/settings.json",
                                                            platform::monotonic_now()),
                          &host, &pool};

  std::string call(const std::string& name, json args = json::object()) {
    auto sink = std::make_shared<testsupport::Answered>();
    app::dispatch_call(ctx, testsupport::make_call(name, std::move(args), sink));
    auto a = sink->wait_first();  // some commands answer from the pool
    if (!a) return "<no answer>";
    return (a->kind == ipc::Answer::Kind::reject ? "reject: " : "") + a->text;
  }
};

TEST(SetLocale, AutoOnAnEnglishPageKeepsTheSystemLanguage) {
  struct Case { std::string system; std::string locale; std::string raw; bool stored; };
  const Case cases[] = {
      {"de_DE.UTF-8", "en-US", "  Auto ", false},
      {"en_GB.UTF-8", "en-US", "auto", true},
      {"de_DE.UTF-8", "en", "de", true},
      {"de_DE.UTF-8", "fr-FR", "auto", true},
      {"C", "en-US", "auto", true},  // no system language counts as English
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system + " " + c.locale + " " + c.raw);
    Shell s;
    testsupport::ScopedEnv lang("LANGUAGE", c.system);
    EXPECT_EQ(s.call("set_locale", {{"locale", c.locale}, {"strings", {{"menu_exit", "Quit"}}}, {"raw", c.raw}}), "null");
    EXPECT_EQ(s.host.menu_texts.size(), c.stored ? 1u : 0u);
  }
}

TEST(SetLocale, BadArgumentsChangeNothing) {
  Shell s;
  EXPECT_EQ(s.call("set_locale", {{"locale", "de"}, {"strings", {{"a", 1}}}, {"raw", "de"}}),
            "reject: invalid args `strings` for command `set_locale`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(s.call("set_locale", {{"locale", "de"}, {"strings", json::object()}}),
            "reject: invalid args `raw` for command `set_locale`: command set_locale missing required key raw");
  EXPECT_TRUE(s.host.menu_texts.empty());
}

TEST(AppCommands, BareRepliesAndEnvelopes) {
  Shell s;
  testsupport::ScopedEnv lang("LANGUAGE", "pt_BR.UTF-8");
  const std::string data_dir = (s.dir.path() / "config/vantorel").string();
  const std::pair<std::string, std::string> cases[] = {
      {"get_system_locale", "\"pt-BR\""},
      {"get_tray_enabled", "true"},
      {"get_app_data_dir", R"({"success":true,"data":{"path":")" + data_dir + R"("}})"},
      {"get_app_version", R"({"success":true,"data":{"name":"Vantorel","version":")" + std::string(core::kVersion) + R"("}})"},
      {"get_autostart", "false"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(s.call(name), expected);
  }
  json info = json::parse(s.call("get_app_info"));
  EXPECT_EQ(info["data"]["os"], "linux");
  EXPECT_EQ(info["data"]["data_dir"], data_dir);
  EXPECT_FALSE(info["data"]["arch"].get<std::string>().empty());
}

TEST(AppCommands, TrayAutostartAndExit) {
  Shell s;
  EXPECT_EQ(s.call("set_tray_enabled", {{"enabled", false}}), "reject: System tray not initialized");
  s.host.has_tray = true;
  EXPECT_EQ(s.call("set_tray_enabled", {{"enabled", false}}), "null");
  EXPECT_FALSE(s.host.tray_visible);

  EXPECT_EQ(s.call("set_autostart", {{"enabled", true}}), "null");
  EXPECT_EQ(s.call("get_autostart"), "true");
  EXPECT_TRUE(std::filesystem::exists(s.dir.path() / "config/autostart/vantorel.desktop"));
  EXPECT_EQ(s.call("set_autostart", {{"enabled", false}}), "null");
  EXPECT_EQ(s.call("get_autostart"), "false");

  EXPECT_EQ(s.call("exit_app"), "null");
  EXPECT_EQ(s.host.exit_codes, std::vector<int>{0});
}

}  // namespace

namespace {

// The desktop's download folder (user-dirs.dirs), else HOME/Downloads: the
// folder the Downloads clean-up lists, and only when it is there: a missing
// one is said, never answered as a path to scan.
TEST(AppCommands, DownloadsDirIsTheDesktopsDownloadFolder) {
  Shell s;
  testsupport::ScopedEnv home("HOME", (s.dir.path() / "home").string());
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", (s.dir.path() / "config").string());
  const std::string missing = R"({"success":false,"error":"Downloads folder not found"})";
  EXPECT_EQ(s.call("get_downloads_dir"), missing);
  std::filesystem::create_directories(s.dir.path() / "home/Downloads");
  EXPECT_EQ(s.call("get_downloads_dir"), R"({"success":true,"data":")" + (s.dir.path() / "home/Downloads").string() + R"("})");
  std::filesystem::create_directories(s.dir.path() / "config");
  std::ofstream(s.dir.path() / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";
  EXPECT_EQ(s.call("get_downloads_dir"), missing);
  std::filesystem::create_directories(s.dir.path() / "home/Téléchargements");
  EXPECT_EQ(s.call("get_downloads_dir"),
            R"({"success":true,"data":")" + (s.dir.path() / "home/Téléchargements").string() + R"("})");
}

TEST(AppCommands, HomeDirComesFromHome) {
  Shell s;
  testsupport::ScopedEnv home("HOME", "/home/ünïcode user");
  EXPECT_EQ(s.call("get_home_dir"), R"({"success":true,"data":"/home/ünïcode user"})");
}

}  // namespace
