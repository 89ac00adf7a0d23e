/*
 * Checks the shell commands for locale, tray, autostart, exit, version and folder lookups in two
 * ways. Tests built on Shell dispatch calls inside this process against a recording host and a
 * temporary config folder, then compare the answer's text. The AutostartDriver tests talk to a
 * driver session over a sandbox instead, with a FIFO, folder or link placed in the way of the
 * autostart entry. There a FifoRelease watches from its own thread and must be made before the
 * calls it guards and told when they are done, so that a blocked open ends as a failed
 * expectation.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "core/app_info.h"
#include "app/command_table.h"
#include "sessions/app_state.h"
#include "cmds/files_driver.h"
#include "support/driver_pipe.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Member order matters: dir comes first because config and ctx take paths from it, and host and
// pool precede ctx, which holds their addresses.
struct Shell {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  testsupport::RecordingHost host;
  ipc::BlockingPool pool;
  // The folder of this settings path is also what get_app_data_dir is expected to answer.
  cmds::CommandContext ctx{std::make_shared<sessions::AppState>(dir.path() / "config/vantorel/settings.json",
                                                            platform::monotonic_now()),
                          &host, &pool};

  // A resolved answer comes back as its bare text and a rejection gets the prefix "reject: ", so a
  // failure envelope with success false carries no prefix.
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
  // The first row is the one that is skipped: German system, English page, automatic choice. Each
  // later row changes one of these: an English system, an explicit "de", a French page, or no
  // system language at all.
  const Case cases[] = {
      {"de_DE.UTF-8", "en-US", "  Auto ", false},
      {"en_GB.UTF-8", "en-US", "auto", true},
      {"de_DE.UTF-8", "en", "de", true},
      {"de_DE.UTF-8", "fr-FR", "auto", true},
      {"C", "en-US", "auto", true},  // no system language counts as English
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system + " " + c.locale + " " + c.raw);
    // A new Shell per case starts menu_texts empty, so the count is 0 or 1 for this case alone.
    Shell s;
    // LC_ALL, LC_MESSAGES and LANG keep the machine's values, so the cases rely on LANGUAGE being
    // read ahead of them.
    testsupport::ScopedEnv lang("LANGUAGE", c.system);
    // Both outcomes answer null; the difference shows only in what the host recorded.
    EXPECT_EQ(s.call("set_locale", {{"locale", c.locale}, {"strings", {{"menu_exit", "Quit"}}}, {"raw", c.raw}}), "null");
    EXPECT_EQ(s.host.menu_texts.size(), c.stored ? 1u : 0u);
  }
}

TEST(SetLocale, BadArgumentsChangeNothing) {
  Shell s;
  // The message names the outer argument `strings`, not the key "a" inside it whose value has the
  // wrong type.
  EXPECT_EQ(s.call("set_locale", {{"locale", "de"}, {"strings", {{"a", 1}}}, {"raw", "de"}}),
            "reject: invalid args `strings` for command `set_locale`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(s.call("set_locale", {{"locale", "de"}, {"strings", json::object()}}),
            "reject: invalid args `raw` for command `set_locale`: command set_locale missing required key raw");
  EXPECT_TRUE(s.host.menu_texts.empty());
}

TEST(AppCommands, BareRepliesAndEnvelopes) {
  Shell s;
  // The answer drops the encoding and turns the underscore into a hyphen: pt_BR.UTF-8 becomes
  // pt-BR.
  testsupport::ScopedEnv lang("LANGUAGE", "pt_BR.UTF-8");
  const std::string data_dir = (s.dir.path() / "config/vantorel").string();
  // No settings file was written and this host has no tray, yet get_tray_enabled answers true: it
  // reports the setting, not the presence of a tray.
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
  // Parsed rather than compared as text, because arch depends on the machine and is only required
  // to be non-empty.
  json info = json::parse(s.call("get_app_info"));
  EXPECT_EQ(info["data"]["os"], "linux");
  EXPECT_EQ(info["data"]["data_dir"], data_dir);
  EXPECT_FALSE(info["data"]["arch"].get<std::string>().empty());
}

TEST(AppCommands, TrayAutostartAndExit) {
  Shell s;
  // A new recording host has no tray until has_tray is set.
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
  // Neither folder exists yet. The failure is a resolved envelope, not a rejection.
  EXPECT_EQ(s.call("get_downloads_dir"), missing);
  std::filesystem::create_directories(s.dir.path() / "home/Downloads");
  EXPECT_EQ(s.call("get_downloads_dir"), R"({"success":true,"data":")" + (s.dir.path() / "home/Downloads").string() + R"("})");
  std::filesystem::create_directories(s.dir.path() / "config");
  // $HOME is written literally and has to be expanded from the environment by the command.
  std::ofstream(s.dir.path() / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";
  // home/Downloads still exists, but a configured folder that is missing does not fall back to it.
  EXPECT_EQ(s.call("get_downloads_dir"), missing);
  std::filesystem::create_directories(s.dir.path() / "home/Téléchargements");
  // The same Shell has now given four different answers as the disk changed, so the folder is
  // looked up on each call.
  EXPECT_EQ(s.call("get_downloads_dir"),
            R"({"success":true,"data":")" + (s.dir.path() / "home/Téléchargements").string() + R"("})");
}

TEST(AppCommands, HomeDirComesFromHome) {
  Shell s;
  // The space and the non-ASCII letters must come back unescaped, and the folder need not exist
  // for the command to answer.
  testsupport::ScopedEnv home("HOME", "/home/ünïcode user");
  EXPECT_EQ(s.call("get_home_dir"), R"({"success":true,"data":"/home/ünïcode user"})");
}

// The whole text of `file`; empty when it cannot be read.
std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // On a stream that failed to open, the first iterator already equals the end one, which gives
  // the empty text.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Releases a writer stuck on the FIFO `fifo` (by opening its other end) when
// the test has not said it is done within a generous limit, so a driver that
// opens the FIFO fails the test instead of hanging it.
class FifoRelease {
 public:
  explicit FifoRelease(fs::path fifo)
      : fifo_(std::move(fifo)), thread_([this] {
          std::unique_lock lock(mutex_);
          // The predicate also covers a finish() that ran before this wait began. A false result
          // means the 30 seconds passed with done_ still unset.
          if (changed_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
          // Set under the lock and before the FIFO is opened, so a writer can't be freed without
          // the flag showing it.
          released_ = true;
          // The reads below may block, and finish() and released() need the mutex meanwhile.
          lock.unlock();
          // With O_NONBLOCK, opening for reading returns at once even if no writer is there; a
          // plain open would wait for one.
          int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd < 0) return;
          // Drain what the stuck writer puts in, until it closes its end.
          ::fcntl(fd, F_SETFL, 0);
          char buf[4096];
          // Reading returns 0 once no writer holds the FIFO. For a folder it fails and for
          // /dev/null it returns 0, so the loop ends for those entries too.
          while (::read(fd, buf, sizeof buf) > 0) {
          }
          ::close(fd);
        }) {}
  // Finishing first wakes the thread, so the join does not sit out the limit. This also covers a
  // test that leaves early through a failed ASSERT.
  ~FifoRelease() {
    finish();
    thread_.join();
  }
  // May be called more than once; the tests call it and the destructor calls it again.
  void finish() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }
  // Final once finish() has returned: the thread either set the flag earlier under this lock or
  // finds done_ true and leaves.
  bool released() {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  fs::path fifo_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool released_ = false;
  // Declared last because the thread starts in the constructor and uses the mutex, condition and
  // flags, which must be initialised by then.
  std::thread thread_;
};

// Start with the system writes its entry through a temporary name of its
// own: a FIFO where a fixed temporary name would be is never opened, and the
// commands around it are answered.
TEST(AutostartDriver, StartAtLoginNeverOpensAFifoInItsWay) {
  filetests::Sandbox box;
  const fs::path folder = box.config / "autostart";
  fs::create_directories(folder);
  // The entry's own name plus ".tmp". Opening a FIFO for writing blocks while nobody reads it, so
  // a driver using this name would hang.
  const fs::path fifo = folder / "vantorel.desktop.tmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FifoRelease release(fifo);
  testsupport::DriverSession driver(box.env());
  const auto set = driver.call("set_autostart", {{"enabled", true}});
  // Shows that the session still answers after the autostart call.
  const auto version = driver.call("get_app_version");
  release.finish();
  EXPECT_FALSE(release.released()) << "set_autostart waited on the FIFO";
  EXPECT_EQ(set.raw, "null");
  EXPECT_EQ(version.reply.at("success"), true);
  EXPECT_EQ(driver.call("get_autostart").raw, "true");
  driver.finish();
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
  EXPECT_NE(text_of(folder / "vantorel.desktop").find("[Desktop Entry]\n"), std::string::npos);
}

// An entry that is not a regular file (a FIFO, a folder, a link) is not
// replaced by enabling nor removed by disabling: the call says why and
// leaves it as it was.
TEST(AutostartDriver, StartAtLoginRefusesAnEntryThatIsNoRegularFile) {
  struct Case { std::string label; std::function<void(const fs::path&)> make; };
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"link", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    filetests::Sandbox box;
    const fs::path entry = box.config / "autostart/vantorel.desktop";
    fs::create_directories(entry.parent_path());
    c.make(entry);
    // Only the FIFO case could block; for the folder and the link this just ends with finish().
    FifoRelease release(entry);
    testsupport::DriverSession driver(box.env());
    const auto set = driver.call("set_autostart", {{"enabled", true}});
    release.finish();
    EXPECT_FALSE(release.released());
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(set.reject.has_value()) << set.raw;
    EXPECT_EQ(*set.reject, "Cannot write " + entry.string() + ": not a regular file");
    const auto unset = driver.call("set_autostart", {{"enabled", false}});
    ASSERT_TRUE(unset.reject.has_value()) << unset.raw;
    EXPECT_EQ(*unset.reject, "Cannot remove " + entry.string() + ": not a regular file");
    driver.finish();
    struct stat st {};
    // lstat looks at the entry itself; stat would follow the link and judge /dev/null instead.
    ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it was";
  }
}

}  // namespace
