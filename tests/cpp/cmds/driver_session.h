// Runs build/vantorel-driver as a child and talks to it one request at a
// time, so a test can start a scan, await its "scan:complete" and then query
// the tree, the way the page does.
//
// The driver gets a private XDG_CONFIG_HOME, and any other variables given.
// Replies are read as the page reads them: a name's byte that is not UTF-8,
// sent as U+DC80 + byte, comes back as that byte. Requests go to its standard
// input through popen; its output comes back through a named pipe (made with
// the mkfifo tool), read line by line with blocking reads, so waiting for an
// event needs no polling. Header only: the test glob builds *_test.cpp here.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json_limits.h"
#include "ipc/reply.h"
#include "support/temp_dir.h"

namespace testsupport {

// One answer of the driver: the reply text exactly as the page receives it
// (envelope key order intact) and its parsed form, or a rejection text.
struct DriverAnswer {
  std::string raw;
  nlohmann::json reply;
  std::optional<std::string> reject;
};

class DriverSession {
 public:
  // `env`: variables set for the driver only; `wrapper`: as for testsupport::run_driver, a shell
  // command line that runs the driver as its "$0".
  explicit DriverSession(const std::map<std::string, std::string>& env = {}, const std::string& wrapper = {}) {
    std::filesystem::create_directories(dir_ / "config");
    auto fifo = dir_ / "out.fifo";
    std::string make = "mkfifo '" + fifo.string() + "'";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("mkfifo failed");
    std::string cmd = "XDG_CONFIG_HOME='" + (dir_ / "config").string() + "'";
    for (const auto& [name, value] : env) cmd += " " + name + "='" + value + "'";
    cmd += " " + wrapper + " '" VANTOREL_DRIVER "' > '" + fifo.string() + "'";
    in_ = popen(cmd.c_str(), "w");
    if (!in_) throw std::runtime_error("cannot start the driver");
    out_.open(fifo);  // blocks until the driver's shell opens the pipe
  }

  ~DriverSession() { finish(); }

  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // Sends one request and reads until its answer; events met on the way are kept.
  DriverAnswer call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
    int id = ++last_id_;
    std::string line = ipc::dump_json(nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}) + "\n";
    std::fputs(line.c_str(), in_);
    std::fflush(in_);
    for (;;) {
      auto text = next_line();
      if (!text) throw std::runtime_error("driver ended before answering " + cmd);
      auto value = parse(*text);
      if (!value.contains("id")) {
        events_.push_back(std::move(value));
        continue;
      }
      if (value["id"] != id) continue;
      DriverAnswer answer;
      if (value.contains("reject")) {
        answer.reject = value["reject"].get<std::string>();
        return answer;
      }
      const std::string prefix = "{\"id\":" + std::to_string(id) + ",\"reply\":";
      answer.raw = text->substr(prefix.size(), text->size() - prefix.size() - 1);
      answer.reply = std::move(value["reply"]);
      return answer;
    }
  }

  // The payload of the first event of that name not yet taken, read from the
  // driver's output as needed; none when the driver ends first.
  std::optional<nlohmann::json> wait_event(const std::string& name) {
    for (;;) {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if ((*it)["event"] == name) {
          auto payload = (*it)["payload"];
          taken_.push_back(std::move(*it));
          events_.erase(it);
          return payload;
        }
      }
      auto text = next_line();
      if (!text) return std::nullopt;
      events_.push_back(parse(*text));
    }
  }

  // The driver's private config folder (XDG_CONFIG_HOME).
  std::filesystem::path config_dir() const { return dir_ / "config"; }

  // Events read so far and not taken by wait_event.
  const std::vector<nlohmann::json>& pending_events() const { return events_; }

  // Ends the driver's input and collects what it still writes; gives its exit status.
  int finish() {
    if (!in_) return status_;
    status_ = pclose(in_);
    in_ = nullptr;
    while (auto text = next_line()) events_.push_back(parse(*text));
    return status_;
  }

 private:
  static nlohmann::json parse(const std::string& text) {
    auto parsed = core::parse_capped(text, true);
    if (parsed.value.is_discarded()) throw std::runtime_error("not JSON: " + text);
    return std::move(parsed.value);
  }

  std::optional<std::string> next_line() {
    std::string line;
    if (!std::getline(out_, line)) return std::nullopt;
    return line;
  }

  TempDir temp_;
  const std::filesystem::path& dir_ = temp_.path();
  FILE* in_ = nullptr;
  std::ifstream out_;
  std::vector<nlohmann::json> events_;
  std::vector<nlohmann::json> taken_;
  int last_id_ = 0;
  int status_ = 0;
};

}  // namespace testsupport
