// Starting other programs and waiting for them. Programs are found by name
// through PATH and get an argument vector; no shell ever parses a line.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// What a finished child left: its exit code (a child ended by a signal counts
// as 128 + the signal's number) and everything it wrote.
struct ProcessOutput {
  std::int32_t code = 0;
  std::string out;
  std::string err;
};

// Starts `program` (looked up through PATH when it holds no "/") with `args`,
// standard input /dev/null and both outputs captured, and waits for it; both
// pipes are drained together so the child never blocks on a full pipe. No
// time-out. A start failure gives os_error_text(errno). Blocks the calling
// thread: blocking-pool jobs only.
std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      const std::vector<std::string>& args);

// The runner the engines call; tests put their own in its place.
using ProcessRunner =
    std::function<std::expected<ProcessOutput, std::string>(const std::string&, const std::vector<std::string>&)>;

}  // namespace platform
