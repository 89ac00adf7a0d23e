// The processor time a process has used, read from /proc: how a test tells
// a decoder at work from one that waits.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// User and system time of `pid` in clock ticks; 0 when it is gone.
inline long cpu_ticks_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The name in parentheses may hold blanks: the fields start after its last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  return user + system;
}

}  // namespace testsupport
