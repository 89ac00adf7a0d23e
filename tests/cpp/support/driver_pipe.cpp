#include "support/driver_pipe.h"

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace testsupport {

DriverRun run_driver(const std::vector<std::string>& requests, const std::filesystem::path& config_home,
                     const std::string& wrapper) {
  TempDir io;
  auto in = io.path() / "in.jsonl";
  auto out = io.path() / "out.jsonl";
  {
    std::ofstream file(in);
    for (const auto& line : requests) file << line << '\n';
  }
  std::string command = "XDG_CONFIG_HOME='" + config_home.string() + "' " + wrapper + " '" VANTOREL_DRIVER "' < '" +
                        in.string() + "' > '" + out.string() + "'";
  int status = std::system(command.c_str());
  DriverRun run;
  // std::system gives a wait status: the exit code sits in the second byte, a signal in the first.
  run.exit_code = (status != -1 && (status & 0x7f) == 0) ? (status >> 8) & 0xff : -1;
  std::ifstream file(out);
  for (std::string line; std::getline(file, line);) run.lines.push_back(line);
  return run;
}

}  // namespace testsupport
