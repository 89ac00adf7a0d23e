// The driver's end while a detached thread is still at work: one
// install_update whose release service never answers (a closed port), then
// the end of input. The update thread is inside curl, or logging its failed
// attempt, while the driver leaves; every run must end cleanly, and a
// sanitizer report fails the run even when the exit code is 0.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs of the racer per test: as many as fit in the budget, within bounds.
constexpr int kMinRuns = 5;
constexpr int kMaxRuns = 200;
constexpr std::chrono::seconds kRunBudget{4};
// A run that has not ended by then is a hang.
constexpr std::chrono::seconds kHangLimit{30};

// A loopback port that is bound but never listens: every connection to it is refused.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("closed port");
    port_ = ntohs(addr.sin_port);
  }
  ~ClosedPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

using testsupport::slurp;

struct RacerRun {
  std::string outcome;  // "exit N", "signal N" or "hang"
  std::string out;
  std::string err;
};

RacerRun run_racer(const fs::path& dir, const std::string& base) {
  fs::create_directories(dir / "config");
  {
    std::ofstream in(dir / "in.jsonl");
    in << R"({"id":1,"cmd":"install_update","args":{"url":")" << base
       << R"(/vantorel/vantorel/releases/download/v9/setup.exe"}})" << '\n';
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (dir / "in.jsonl").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto set = testsupport::user_folders_under(dir);
  set["VANTOREL_RELEASE_BASE"] = base;
  testsupport::ChildEnv env(set);
  char exe[] = VANTOREL_DRIVER;
  char* argv[] = {exe, nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe, &actions, nullptr, argv, env.envp());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("spawn");
  RacerRun run{"hang", "", ""};
  const auto end = Clock::now() + kHangLimit;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.outcome = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status));
      break;
    }
    if (Clock::now() > end) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.out = slurp(dir / "out.txt");
  run.err = slurp(dir / "err.txt");
  return run;
}

bool has_sanitizer_report(const std::string& err) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer"})
    if (err.find(mark) != std::string::npos) return true;
  return false;
}

TEST(DriverExit, LeavesCleanlyWhileTheUpdateThreadWorks) {
  ClosedPort closed;
  const std::string base = "http://127.0.0.1:" + std::to_string(closed.port());
  testsupport::TempDir dir;
  const auto stop = Clock::now() + kRunBudget;
  int runs = 0;
  while (runs < kMaxRuns && (runs < kMinRuns || Clock::now() < stop)) {
    auto run = run_racer(dir.path() / std::to_string(runs % 4), base);
    ++runs;
    SCOPED_TRACE("run " + std::to_string(runs));
    ASSERT_EQ(run.outcome, "exit 0") << run.err;
    ASSERT_EQ(run.out, "{\"id\":1,\"reply\":{\"success\":true,\"data\":{\"started\":true}}}\n") << run.err;
    ASSERT_FALSE(has_sanitizer_report(run.err)) << run.err;
  }
  RecordProperty("runs", runs);
}

// The report check itself: a sanitizer report with exit code 0 still fails a run.
TEST(DriverExit, SanitizerReportsAreSeenWhateverTheExitCode) {
  EXPECT_TRUE(has_sanitizer_report("==1==ERROR: AddressSanitizer: heap-use-after-free on address"));
  EXPECT_TRUE(has_sanitizer_report("==1==ERROR: LeakSanitizer: detected memory leaks"));
  EXPECT_TRUE(has_sanitizer_report("release.cpp:58:3: runtime error: member call on null pointer"));
  EXPECT_FALSE(has_sanitizer_report("[info] update check: attempt 1 failed: Couldn't connect to server"));
}

}  // namespace
