// Runs an outside program by name and waits for it: found through PATH,
// started with an argument vector (never through a shell), standard input
// from /dev/null, standard output and standard error captured in full.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProgramOutput {
  int exit_code = -1;  // 128 + the signal number when a signal ended it
  std::string out;
  std::string err;
};

// Blocks the calling thread until the program has exited; no time-out.
// Error: os_error_text() of the failed start (ENOENT when the name is not on PATH).
std::expected<ProgramOutput, std::string> run_program_waited(std::string_view program,
                                                             const std::vector<std::string>& args);

}  // namespace platform
