// Starting other programs. A program is found by name through PATH and gets
// an argument vector, never a shell command line, so no argument is ever
// interpreted by a shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts `program` (looked up through PATH when it holds no "/") with
// `args` (argv[1..]) in the folder `working_dir` (the caller's own folder
// when empty), standard input from /dev/null, standard output and error
// inherited. Does not wait for it: the one reaper thread collects its exit
// status, so no zombie is left behind. Error: the errno of the failed start
// (ENOENT when no such program is on PATH; EAGAIN when the reaper cannot be
// started, and then nothing is). Any thread; never blocks on the child.
std::expected<void, int> launch_detached(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& working_dir = {});

// What a finished child left: its exit code (a child ended by a signal counts
// as 128 + the signal's number) and everything it wrote.
struct ProcessOutput {
  std::int32_t code = 0;
  std::string out;
  std::string err;
};

// Longest a child of run_process may run: an uninstaller or a package
// manager that waits for an answer no one gives is ended then.
inline constexpr std::chrono::milliseconds kProcessTimeout = std::chrono::minutes(10);
// How long an ended child gets between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kProcessEndGrace = std::chrono::seconds(2);
// The error of a child that ran past its time-out: the program and the
// time-out in seconds.
inline constexpr std::string_view kProcessTimedOut = "{} did not finish within {:g} s and was ended";

// Starts `program` (looked up through PATH when it holds no "/") with `args`,
// standard input /dev/null and both outputs captured, and waits for it; both
// pipes are drained together so the child never blocks on a full pipe. The
// child leads a process group of its own; when it has not finished (or its
// outputs are still open) after kProcessTimeout, the group gets SIGTERM, then
// SIGKILL after kProcessEndGrace, and the error is kProcessTimedOut. A start
// failure gives os_error_text(errno). Blocks the calling thread:
// blocking-pool jobs only.
std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      const std::vector<std::string>& args);
// The same with a time-out of the caller's choice.
std::expected<ProcessOutput, std::string> run_process_within(const std::string& program,
                                                             const std::vector<std::string>& args,
                                                             std::chrono::milliseconds timeout);

// The runner the engines call; tests put their own in its place.
using ProcessRunner =
    std::function<std::expected<ProcessOutput, std::string>(const std::string&, const std::vector<std::string>&)>;

}  // namespace platform
