// Starting other programs. A program is found by name through PATH and gets
// an argument vector, never a shell command line, so no argument is ever
// interpreted by a shell.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace platform {

// Starts `program` (looked up through PATH when it holds no "/") with
// `args` (argv[1..]) in the folder `working_dir` (the caller's own folder
// when empty), standard input from /dev/null, standard output and error
// inherited. Does not wait for it: a reaper thread collects its exit status,
// so no zombie is left behind. Error: the errno of the failed start (ENOENT
// when no such program is on PATH). Any thread.
std::expected<void, int> launch_detached(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& working_dir = {});

}  // namespace platform
