// Runs build/vantorel-driver as a child, the one way the tests reach it:
//  - DriverSession talks to it one request at a time, so a test can start a
//    scan, await its "scan:complete" and then query the tree, the way the
//    page does;
//  - run_driver sends a batch of request lines and gives every output line
//    once the driver has ended.
//
// Requests go to the driver's standard input through a named pipe; its output comes back through popen and is read line by
// line with blocking reads, so waiting for an event needs no polling, and all
// output is read before the driver is waited for. Replies are read as the
// page reads them: a name's byte that is not UTF-8, sent as U+DC80 + byte,
// comes back as that byte.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace testsupport {

// What a command that succeeded with nothing to say answers.
inline constexpr const char* kSucceeded = R"({"success":true})";

struct DriverOptions {
  std::filesystem::path config_home;         // XDG_CONFIG_HOME; empty: a private folder (config_dir())
  std::map<std::string, std::string> env;    // further variables, for the driver only (they win)
  std::string wrapper;                       // a shell command line that runs the driver as its "$0"
                                             // (e.g. in a private mount namespace: unshare -m sh -c '... exec "$0"')
  std::filesystem::path driver;              // the driver program; empty: the one built with the tests
};

// One answer of the driver: the reply text exactly as the page receives it
// (envelope key order intact) and its parsed form, or a rejection text.
struct DriverAnswer {
  std::string raw;
  nlohmann::json reply;
  std::optional<std::string> reject;
};

class DriverSession {
 public:
  explicit DriverSession(const DriverOptions& options);
  explicit DriverSession(const std::map<std::string, std::string>& env = {}, const std::string& wrapper = {})
      : DriverSession(DriverOptions{.config_home = {}, .env = env, .wrapper = wrapper, .driver = {}}) {}
  ~DriverSession() { finish(); }
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // Sends one request and reads until its answer; events met on the way are kept.
  DriverAnswer call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());

  // Sends every request at once, then reads until each is answered: the
  // answers in request order.
  std::vector<DriverAnswer> call_all(const std::vector<std::pair<std::string, nlohmann::json>>& calls);

  // Sends one line as it is, without waiting for anything.
  void send_line(const std::string& line);

  // The payload of the first event of that name not yet taken, read from the
  // driver's output as needed; none when the driver ends first.
  std::optional<nlohmann::json> wait_event(const std::string& name);

  // The driver's private config folder (XDG_CONFIG_HOME when none was given).
  std::filesystem::path config_dir() const { return temp_.path() / "config"; }

  // Events read so far and not taken by wait_event (after finish(), every
  // line read by then that is not an answer to call()).
  const std::vector<nlohmann::json>& pending_events() const { return events_; }

  // Every output line read so far, as written.
  const std::vector<std::string>& lines() const { return lines_; }

  // Ends the driver's input, reads what it still writes and waits for it;
  // gives its wait status (as std::system does).
  int finish();

 private:
  std::optional<std::string> next_line();

  TempDir temp_;
  std::ofstream in_;
  FILE* out_ = nullptr;
  std::vector<std::string> lines_;
  std::vector<nlohmann::json> events_;
  int last_id_ = 0;
  int status_ = -1;
};

// Polls get_dup_stats as the page does until the duplicate search is in
// phase 4 (finished or cancelled); gives that reply. Throws once two
// minutes have passed without it.
nlohmann::json wait_dups_done(DriverSession& driver);

struct DriverRun {
  int exit_code = -1;
  std::vector<std::string> lines;
};

// The request lines sent at once; the driver's exit code (-1 when a signal
// ended it) and output lines.
DriverRun run_driver(const std::vector<std::string>& requests, const DriverOptions& options);
inline DriverRun run_driver(const std::vector<std::string>& requests, const std::filesystem::path& config_home,
                            const std::string& wrapper = {}) {
  return run_driver(requests, DriverOptions{.config_home = config_home, .env = {}, .wrapper = wrapper, .driver = {}});
}

}  // namespace testsupport
