// A move to the Trash waits on what it reads: the folders on the way, the
// Trash of the volume (the settings it asks of the settings session, which
// read the file once at the start, as for a terminal's choice). Any of them
// may be held by another process (an on-access scanner answering each open, a stalled
// network volume), and the window's thread must not wait with it; nor with
// a file type's icon or a picture's preview, which read files too. Here the
// test itself holds every open of the file through a fanotify permission
// mark, answering only when it chooses, so the command is pending for
// exactly as long as the test wants and no timing is asserted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "engines/fileops/png.h"
#include "support/driver_pipe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using filetests::answer_index;
using filetests::request;

// How long the hold lasts when nobody lets it go: only reached when the
// driver cannot answer a later command while the move waits (the fault).
constexpr auto kHoldLimit = std::chrono::seconds(30);
// How long the test waits for the driver to reach the held file at all.
constexpr auto kReachLimit = std::chrono::seconds(60);

// Holds the first open of one file by anyone until let go (or kHoldLimit
// passes); every other open is allowed at once, for as long as the object
// lives (the driver may read the file again after the held open).
class OpenHold {
 public:
  // None when the system gives no permission events (no privilege, or a
  // kernel without them): `why` says which.
  static std::optional<OpenHold> on(const fs::path& file, std::string& why) {
    int group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (group < 0) {
      why = std::string("fanotify_init: ") + std::strerror(errno);
      return std::nullopt;
    }
    if (::fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0) {
      why = std::string("fanotify_mark: ") + std::strerror(errno);
      ::close(group);
      return std::nullopt;
    }
    return std::optional<OpenHold>(std::in_place, group);
  }

  explicit OpenHold(int group) : group_(group) {}
  OpenHold(OpenHold&& other) = delete;
  ~OpenHold() {
    if (listener_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      wake();
      listener_.join();
    }
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
    ::close(group_);  // any open still pending is allowed as the group closes
  }

  void start() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2");
    listener_ = std::thread([this] { listen(); });
  }

  // True once an open is being held (waits at most `limit`).
  bool wait_held(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return held_; });
  }

  // True once an open has been held, without waiting.
  bool held_now() {
    std::lock_guard lock(mutex_);
    return held_;
  }

  void let_go() {
    {
      std::lock_guard lock(mutex_);
      let_go_ = true;
    }
    wake();
  }

 private:
  void wake() { (void)!::write(wake_[1], "x", 1); }

  void allow(int fd) {
    fanotify_response answer{fd, FAN_ALLOW};
    (void)!::write(group_, &answer, sizeof answer);
    ::close(fd);
  }

  void listen() {
    int held_fd = -1;
    auto deadline = std::chrono::steady_clock::now();
    for (;;) {
      pollfd fds[2] = {{group_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      int ready = ::poll(fds, 2, held_fd >= 0 ? static_cast<int>(std::max<long>(0, left.count())) : -1);
      if (ready < 0 && errno != EINTR) break;
      char drained[16];
      while (::read(wake_[0], drained, sizeof drained) > 0) {
      }
      bool stopping = false;
      bool release = false;
      {
        std::lock_guard lock(mutex_);
        stopping = stopping_;
        release = let_go_;
      }
      if (held_fd >= 0 && (release || stopping || std::chrono::steady_clock::now() >= deadline)) {
        allow(held_fd);
        held_fd = -1;
      }
      if (stopping) break;
      if (!(fds[0].revents & POLLIN)) continue;
      alignas(fanotify_event_metadata) char buf[4096];
      ssize_t len = ::read(group_, buf, sizeof buf);
      if (len <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buf);
      for (; FAN_EVENT_OK(event, len); event = FAN_EVENT_NEXT(event, len)) {
        if (event->fd < 0) continue;
        if (!(event->mask & FAN_OPEN_PERM) || release || first_taken_) {
          allow(event->fd);
          continue;
        }
        first_taken_ = true;
        held_fd = event->fd;
        deadline = std::chrono::steady_clock::now() + kHoldLimit;
        std::lock_guard lock(mutex_);
        held_ = true;
        changed_.notify_all();
      }
    }
    if (held_fd >= 0) allow(held_fd);
  }

  int group_;
  int wake_[2] = {-1, -1};
  std::thread listener_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;        // mutex_
  bool let_go_ = false;      // mutex_
  bool stopping_ = false;    // mutex_
  bool first_taken_ = false; // listener only
};

// Sends `cmd` while every open of `held` waits on the test, then a page
// command, which must be answered first; then lets go. Gives the first
// command's reply line, or none (and says why in `skipped`) where fanotify
// is not to be had. Each driver call so far is get_app_version (id 1).
std::optional<std::string> answer_while_held(testsupport::DriverSession& driver, const fs::path& held,
                                             const std::string& cmd, const json& args, std::string& skipped) {
  auto hold = OpenHold::on(held, skipped);
  if (!hold) return std::nullopt;
  hold->start();
  driver.send_line(request(101, cmd, args));
  if (!hold->wait_held(kReachLimit)) {
    ADD_FAILURE() << cmd << " never read " << held;
    return std::string();
  }
  const auto home = driver.call("get_home_dir");
  EXPECT_EQ(home.reply.at("success"), true) << home.raw;
  hold->let_go();
  driver.finish();

  const auto& lines = driver.lines();
  const long later = answer_index(lines, 2);
  const long first = answer_index(lines, 101);
  EXPECT_GE(later, 0);
  if (first < 0) {
    ADD_FAILURE() << cmd << " was never answered";
    return std::string();
  }
  EXPECT_LT(later, first) << "the window's thread waited with " << cmd;
  return lines[static_cast<std::size_t>(first)];
}

// A command that reads the settings on its way: its case says how to call
// it in the sandbox, the reply it ends with, and what it has done by then.
struct SettingsReader {
  std::string label;
  std::string cmd;
  std::function<json(filetests::Sandbox&)> args;
  std::string reply;
  std::function<void(filetests::Sandbox&)> check;
};

std::vector<SettingsReader> settings_readers() {
  auto item = [](filetests::Sandbox& box) { return box.home / "report.txt"; };
  auto in_trash = [](filetests::Sandbox& box) { return box.data / "Trash/files/report.txt"; };
  return {
      {"move", "delete_path", [=](auto& box) { return json{{"path", item(box).string()}}; }, R"({"success":true})",
       [=](auto& box) {
         EXPECT_FALSE(fs::exists(item(box)));
         EXPECT_TRUE(fs::exists(in_trash(box)));
       }},
      // The page's question before it asks.
      {"check", "delete_path", [=](auto& box) { return json{{"path", item(box).string()}, {"check", true}}; },
       R"({"success":true})",
       [=](auto& box) {
         EXPECT_TRUE(fs::exists(item(box)));
         EXPECT_FALSE(fs::exists(in_trash(box)));
       }},
      // The terminal choice is a setting.
      {"terminal", "open_terminal", [](auto& box) { return json{{"path", box.home.string()}}; }, R"({"success":true})",
       [](auto& box) {
         EXPECT_EQ(box.wait_records("x-terminal-emulator", 1), std::vector<std::string>{box.home.string()});
       }},
  };
}

// A command that needs the settings asks the settings session, which read
// the file once at the start: with every open of the file held by the test,
// the command still answers its usual reply, and never opened the file.
TEST(NeverWaits, ACommandThatReadsTheSettingsNeverOpensTheFile) {
  for (const auto& c : settings_readers()) {
    SCOPED_TRACE(c.label);
    filetests::Sandbox box;
    box.fake_program("x-terminal-emulator");
    const fs::path settings = box.config / "vantorel/settings.json";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << R"({"protectedFolders":[]})";
    std::ofstream(box.home / "report.txt") << "kept until the Trash has it";

    testsupport::DriverSession driver(box.env());
    ASSERT_EQ(driver.call("get_app_version").reply.at("success"), true);  // started, settings read
    std::string why;
    auto hold = OpenHold::on(settings, why);
    if (!hold) GTEST_SKIP() << "needs fanotify permission events (root with CAP_SYS_ADMIN): " << why;
    hold->start();
    const auto answer = driver.call(c.cmd, c.args(box));
    EXPECT_FALSE(hold->held_now()) << c.cmd << " opened the settings file";
    hold->let_go();
    driver.finish();
    EXPECT_EQ(answer.raw, c.reply);
    c.check(box);
  }
}

// What the page asks for as it shows things reads files that may be held
// the same way: a file type's icon (the theme's files, as the rows land) and
// a picture's preview. A later page command is answered while the read waits.
struct HeldRead {
  std::string label;
  std::string cmd;
  std::function<json(filetests::Sandbox&)> args;
  std::function<fs::path(filetests::Sandbox&)> file;  // made by the case, held by the test
  std::function<void(const json&)> check;             // of the reply once let go
};

std::vector<HeldRead> held_reads() {
  const std::vector<std::uint8_t> red(16 * 16 * 4, 0xFF);
  const auto png = fileops::png_from_rgba(red);
  auto write_png = [png](const fs::path& to) {
    fs::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return to;
  };
  return {
      // The user's own copy of the theme comes first; its "text-plain" is
      // the first name of a text file's icon, which the system's copy lacks.
      {"icon", "get_icon", [](auto&) { return json{{"path", "report.txt"}, {"isDir", false}}; },
       [=](filetests::Sandbox& box) {
         const fs::path theme = box.data / "icons/Adwaita";
         fs::create_directories(theme);
         std::ofstream(theme / "index.theme")
             << "[Icon Theme]\nName=Adwaita\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n";
         return write_png(theme / "16x16/mimetypes/text-plain.png");
       },
       [](const json& reply) {
         EXPECT_EQ(reply.at("success"), true);
         EXPECT_EQ(reply.at("data").get<std::string>().size(), 1368u) << "16 x 16 pixels of the sandbox's icon";
       }},
      {"preview", "get_file_preview", [](auto& box) { return json{{"path", (box.home / "red.png").string()}}; },
       [=](filetests::Sandbox& box) { return write_png(box.home / "red.png"); },
       [](const json& reply) {
         EXPECT_EQ(reply.at("success"), true);
         EXPECT_EQ(reply.at("data").at("mime"), "image/png");
       }},
  };
}

TEST(NeverWaits, AReadOfAHeldFileHoldsUpNoPageCommand) {
  for (const auto& c : held_reads()) {
    SCOPED_TRACE(c.label);
    filetests::Sandbox box;
    const fs::path held = c.file(box);
    auto env = box.env();
    env["XDG_DATA_DIRS"] = "/usr/share";  // the system's file types

    testsupport::DriverSession driver(env);
    ASSERT_EQ(driver.call("get_app_version").reply.at("success"), true);
    std::string why;
    const auto first = answer_while_held(driver, held, c.cmd, c.args(box), why);
    if (!first) GTEST_SKIP() << "needs fanotify permission events (root with CAP_SYS_ADMIN): " << why;
    if (first->empty()) continue;  // said above
    c.check(json::parse(*first).at("reply"));
  }
}

}  // namespace
