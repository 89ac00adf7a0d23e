// Runs build/vantorel-driver on request lines and gives its output lines,
// with XDG_CONFIG_HOME pointing at a folder of the test's choice.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct DriverRun {
  int exit_code = -1;
  std::vector<std::string> lines;
};

// `wrapper`, when given, is a shell command line that runs the driver as its
// "$0" (e.g. inside a private mount namespace: unshare -m sh -c '... exec "$0"').
DriverRun run_driver(const std::vector<std::string>& requests, const std::filesystem::path& config_home,
                     const std::string& wrapper = {});

}  // namespace testsupport
