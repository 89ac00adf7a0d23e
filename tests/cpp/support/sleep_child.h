// A child process the test owns: a copy of sleep under a name of the test's
// choice, so it shows in the process table under that name. Its destructor
// ends and reaps it, so no test leaves a process behind, and no test ever
// signals a process it did not start.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

class SleepChild {
 public:
  explicit SleepChild(const std::string& name) {
    path_ = dir_.path() / name;
    std::filesystem::copy_file("/bin/sleep", path_);
    std::string exe = path_.string();
    char arg[] = "600";
    char* argv[] = {exe.data(), arg, nullptr};
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, environ) != 0)
      throw std::runtime_error("cannot start " + exe);
    // The copy runs once its name shows in the table (after exec).
    for (int i = 0; i < 500 && !shows_name(name); ++i) usleep(2000);
  }
  ~SleepChild() { reap(); }
  SleepChild(const SleepChild&) = delete;
  SleepChild& operator=(const SleepChild&) = delete;

  pid_t pid() const { return pid_; }

  // Ends it without reaping: it stays a zombie until reap().
  void kill_unreaped() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }

  // Collects it (ending it first when it still runs); gives the signal that ended it, 0 for none.
  int reap() {
    if (pid_ <= 0) return signal_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      signal_ = SIGKILL;
      ended_by_us_ = true;
    } else {
      signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    pid_ = -1;
    return signal_;
  }

  // True when reap() found it already ended by someone else.
  bool ended_by_other() const { return pid_ <= 0 && !ended_by_us_ && signal_ != 0; }

 private:
  bool shows_name(const std::string& name) const {
    std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
    std::string line;
    std::getline(comm, line);
    return line == name.substr(0, 15);
  }

  TempDir dir_;
  std::filesystem::path path_;
  pid_t pid_ = -1;
  int signal_ = 0;
  bool ended_by_us_ = false;
};

}  // namespace testsupport
