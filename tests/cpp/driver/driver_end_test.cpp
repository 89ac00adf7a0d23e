// The driver's end with a save on its way: the end's one deadline
// (settings::kExitSaveWait) covers the wait for the settings' lock, and a
// signal ends the driver as Exit does, with the save's answer given and the
// keys not saved named in the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "platform/files.h"
#include "support/child_env.h"
#include "support/driver_pipe.h"
#include "sessions/settings_store.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using testsupport::slurp;

// A run that has not ended by then is a hang.
constexpr std::chrono::seconds kHangLimit{30};

// The driver with its input and output on pipes, its log in a file, and its
// process id, so a test can signal it mid-run.
class Driver {
 public:
  explicit Driver(const fs::path& dir) : log_(dir / "log.txt") {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    testsupport::ChildEnv env(testsupport::user_folders_under(dir));
    char exe[] = VANTOREL_DRIVER;
    char* argv[] = {exe, nullptr};
    const int rc = posix_spawn(&pid_, exe, &actions, nullptr, argv, env.envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (rc != 0) throw std::runtime_error("spawn");
  }
  ~Driver() {
    if (status_) return;
    ::kill(pid_, SIGKILL);
    wait();
  }

  void send(const json& request) {
    const std::string line = request.dump() + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) throw std::runtime_error("write");
  }
  void end_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  void signal(int signo) { ::kill(pid_, signo); }

  // The next line of output; none once the driver has closed it (or at the hang limit).
  std::optional<std::string> line() {
    for (;;) {
      if (auto at = buffer_.find('\n'); at != std::string::npos) {
        std::string out = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return out;
      }
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHangLimit).count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t got = ::read(from_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The answer line to `id`.
  std::optional<json> answer(int id) {
    while (auto text = line()) {
      json parsed = json::parse(*text, nullptr, false);
      if (parsed.is_object() && parsed.value("id", -1) == id) return parsed;
    }
    return std::nullopt;
  }
  // "exit N", "signal N" or "hang"; every output line left is read first.
  std::string wait() {
    while (line()) {
    }
    if (status_) return *status_;
    const auto end = Clock::now() + kHangLimit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (Clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        return *(status_ = "hang");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    status_ = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                : "signal " + std::to_string(WTERMSIG(status));
    ::close(from_);
    end_input();
    return *status_;
  }
  std::string log() const { return slurp(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
  std::optional<std::string> status_;
};

struct Folder {
  testsupport::TempDir dir;
  fs::path file = dir.path() / "config/vantorel/settings.json";
  Folder() { dir.write("config/vantorel/settings.json", "{\"keep\": 1}"); }
  platform::FileLock hold() const {
    auto taken = platform::FileLock::acquire(file.parent_path() / "settings.json.lock", std::chrono::milliseconds(0));
    if (!taken) throw std::runtime_error("lock");
    return std::move(*taken);
  }
};

json save(int id) { return {{"id", id}, {"cmd", "save_settings"}, {"args", {{"settings", {{"marker", "kept"}}}}}}; }
json ping(int id) { return {{"id", id}, {"cmd", "get_app_version"}}; }

constexpr const char* kSaved = R"({"success":true})";
constexpr const char* kNotSaved = R"({"success":false,"error":"Failed to save settings"})";

// Input that ends right after a save whose lock is let go within the end's
// deadline, though after a save's own wait: the save is written.
TEST(DriverEnd, TheEndsDeadlineCoversTheLockWait) {
  Folder folder;
  std::optional<platform::FileLock> held(folder.hold());
  Driver driver(folder.dir.path());
  driver.send(save(1));
  driver.end_input();
  const auto asked = Clock::now();
  std::jthread release([&] {
    std::this_thread::sleep_until(asked + settings::kLockWait + std::chrono::seconds(1));
    held.reset();
  });
  const auto answer = driver.answer(1);
  ASSERT_TRUE(answer.has_value()) << driver.log();
  EXPECT_EQ(answer->at("reply"), json::parse(kSaved)) << driver.log();
  EXPECT_EQ(driver.wait(), "exit 0");
  EXPECT_EQ(settings::read_file(folder.file), (json{{"keep", 1}, {"marker", "kept"}}));
}

// The caller's own folders (a developer who runs the tests with
// XDG_CONFIG_HOME and HOME set) are never written: a driver a test starts
// gets the test's folders in place of the inherited ones, whichever way the
// test starts it.
TEST(DriverEnd, ADriverATestStartsWritesNothingIntoTheCallersFolders) {
  testsupport::TempDir caller;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> callers_env;
  for (const char* name : testsupport::kUserFolderVariables) {
    fs::create_directories(caller.path() / name);
    callers_env.push_back(std::make_unique<testsupport::ScopedEnv>(name, (caller.path() / name).string()));
  }
  {
    SCOPED_TRACE("started with its own environment");
    Folder folder;
    Driver driver(folder.dir.path());
    driver.send(save(1));
    driver.end_input();
    const auto answer = driver.answer(1);
    ASSERT_TRUE(answer.has_value()) << driver.log();
    EXPECT_EQ(answer->at("reply"), json::parse(kSaved)) << driver.log();
    EXPECT_EQ(driver.wait(), "exit 0");
    EXPECT_EQ(settings::read_file(folder.file), (json{{"keep", 1}, {"marker", "kept"}}));
  }
  {
    SCOPED_TRACE("started through the driver pipe");
    testsupport::DriverSession driver;
    EXPECT_EQ(driver.call("save_settings", {{"settings", {{"marker", "kept"}}}}).raw, kSaved);
    EXPECT_EQ(driver.finish(), 0);
    EXPECT_EQ(settings::read_file(driver.config_dir() / "vantorel/settings.json"), (json{{"marker", "kept"}}));
  }
  for (const auto& entry : fs::recursive_directory_iterator(caller.path()))
    EXPECT_TRUE(entry.is_directory()) << "written into the caller's folders: " << entry.path();
}

// SIGTERM while a save waits for the lock: the driver ends with 143 as a
// shell reports a process the signal ended, once the save is written or
// its deadline has passed, and says so; a second signal ends it at once.
TEST(DriverEnd, ASignalDuringASaveEndsTheDriverAndTheLogNamesWhatWasNotSaved) {
  struct Case { std::string label; bool let_go; bool twice; std::string reply; bool logged; };
  const Case cases[] = {
      {"the lock is let go meanwhile", true, false, kSaved, false},
      {"the lock stays held", false, false, kNotSaved, true},
      {"a second signal", false, true, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Folder folder;
    std::optional<platform::FileLock> held(folder.hold());
    Driver driver(folder.dir.path());
    driver.send(save(1));
    driver.send(ping(2));
    // Commands are dispatched in order: the save is asked once the next one is answered.
    ASSERT_TRUE(driver.answer(2).has_value()) << driver.log();
    driver.signal(SIGTERM);
    if (c.twice) driver.signal(SIGTERM);
    if (c.let_go) held.reset();
    std::optional<json> answer;
    if (!c.reply.empty()) {
      answer = driver.answer(1);
      ASSERT_TRUE(answer.has_value()) << driver.log();
      EXPECT_EQ(answer->at("reply"), json::parse(c.reply)) << driver.log();
    }
    EXPECT_EQ(driver.wait(), "exit 143") << driver.log();
    const std::string log = driver.log();
    EXPECT_EQ(log.find("not saved: marker") != std::string::npos, c.logged) << log;
    EXPECT_NE(log.find("signal 15"), std::string::npos) << log;
    EXPECT_EQ(settings::read_file(folder.file).contains("marker"), c.let_go);
  }
}

// The driver takes the ending signals on a thread of its own, blocked
// everywhere else; a program it starts (a terminal here) blocks none of them.
TEST(DriverEnd, AProgramTheDriverStartsBlocksNoSignal) {
  filetests::Sandbox box;
  const fs::path record = box.records / "blocked";
  {
    // Not a shell script: a shell may clear what it was given blocked.
    std::ofstream script(box.bin / "x-terminal-emulator");
    script << "#!/usr/bin/python3\nimport os\n"
           << "line = [l for l in open('/proc/self/status') if l.startswith('SigBlk')][0]\n"
           << "open('" << record.string() << ".part', 'w').write(line)\n"
           << "os.rename('" << record.string() << ".part', '" << record.string() << "')\n";
  }
  fs::permissions(box.bin / "x-terminal-emulator", fs::perms::owner_all);
  const auto lines = filetests::run_driver_with(
      {filetests::request(1, "open_terminal", {{"path", box.home.string()}})}, box.env());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], R"({"id":1,"reply":{"success":true}})");
  std::string blocked;
  for (int i = 0; i < 3000 && blocked.empty(); ++i) {
    blocked = slurp(record);
    if (blocked.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(blocked, "SigBlk:\t0000000000000000\n");
}

}  // namespace
