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

DriverRun run_driver(const std::vector<std::string>& requests, const std::filesystem::path& config_home);

}  // namespace testsupport
