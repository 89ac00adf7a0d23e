// A recording stand-in for "powershell.exe", put first on PATH for the life
// of the object: it appends its arguments (one a line, then "--") to a log,
// prints a chosen output and exits with a chosen code.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

class FakePowerShell {
 public:
  explicit FakePowerShell(const std::string& output, int exit_code = 0)
      : path_env_("PATH", dir_.path().string() + ":" + std::getenv("PATH")) {
    dir_.write("out.txt", output);
    auto script = dir_.write("powershell.exe",
                             "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log().string() + "'; done\n"
                             "echo -- >> '" + log().string() + "'\n"
                             "cat '" + (dir_.path() / "out.txt").string() + "'\n"
                             "exit " + std::to_string(exit_code) + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

  std::filesystem::path log() const { return dir_.path() / "calls.log"; }
  std::filesystem::path folder() const { return dir_.path(); }

  // Everything the fake was started with so far; empty when it never ran.
  std::string calls() const {
    std::ifstream in(log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  TempDir dir_;
  ScopedEnv path_env_;
};

}  // namespace testsupport
