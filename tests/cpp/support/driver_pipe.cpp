/*
 * Starts the driver through a shell, writes JSON request lines into a named pipe and reads output
 * lines back through popen. next_line() is the single reader: it records each line in lines_, and
 * its callers sort the lines into answers, matched by id, and events, kept in events_ until
 * wait_event() takes them. finish() closes the input, drains the output and only then reaps the
 * child; the destructor calls it too.
 */
#include "support/driver_pipe.h"

#include <sys/stat.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/json_limits.h"
#include "ipc/reply.h"

namespace testsupport {

namespace {

// Inside single quotes the shell treats only the quote itself as special, so each one closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::optional<nlohmann::json> parse(const std::string& text) {
  auto parsed = core::parse_capped(text, true);
  if (parsed.value.is_discarded()) return std::nullopt;
  return std::move(parsed.value);
}

nlohmann::json parse_or_throw(const std::string& text) {
  auto value = parse(text);
  if (!value) throw std::runtime_error("not JSON: " + text);
  return std::move(*value);
}

}  // namespace

DriverSession::DriverSession(const DriverOptions& options) {
  std::filesystem::create_directories(config_dir());
  const auto fifo = temp_.path() / "in.fifo";
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  // Assignments before the command replace the inherited variables of the
  // same name (never a second entry); those of `env` come last and win.
  std::string cmd =
      "XDG_CONFIG_HOME=" + quoted((options.config_home.empty() ? config_dir() : options.config_home).string());
  // Only the value is quoted, so a name must be a valid shell variable name.
  for (const auto& [name, value] : options.env) cmd += " " + name + "=" + quoted(value);
  const std::string driver = options.driver.empty() ? std::string(VANTOREL_DRIVER) : options.driver.string();
  // The wrapper goes in unquoted so that the shell splits it into words; the driver's path follows
  // as its last argument.
  cmd += " " + options.wrapper + " " + quoted(driver) + " < " + quoted(fifo.string());
  out_ = popen(cmd.c_str(), "r");
  if (!out_) throw std::runtime_error("cannot start the driver");
  // The child must already be started here: opening a fifo for writing waits for a reader, so
  // doing this before popen would hang.
  in_.open(fifo);  // blocks until the driver's shell opens the pipe
}

void DriverSession::send_line(const std::string& line) {
  in_ << line << '\n';
  in_.flush();
}

DriverAnswer DriverSession::call(const std::string& cmd, const nlohmann::json& args) {
  return call_all({{cmd, args}}).front();
}

std::vector<DriverAnswer> DriverSession::call_all(const std::vector<std::pair<std::string, nlohmann::json>>& calls) {
  // Ids run on without gaps, so an id gives its slot directly: with last_id_ at 4, three calls get
  // ids 5 to 7 and the answer to 6 goes to answers[1].
  const int first = last_id_ + 1;
  for (const auto& [cmd, args] : calls)
    send_line(ipc::dump_json(nlohmann::json{{"id", ++last_id_}, {"cmd", cmd}, {"args", args}}));
  std::vector<DriverAnswer> answers(calls.size());
  std::vector<bool> got(calls.size(), false);
  std::size_t left = calls.size();
  while (left > 0) {
    auto text = next_line();
    if (!text) throw std::runtime_error("driver ended before answering " + calls.front().first);
    auto value = parse_or_throw(*text);
    if (!value.contains("id")) {
      events_.push_back(std::move(value));
      continue;
    }
    if (!value["id"].is_number_integer()) continue;
    const int id = value["id"].get<int>();
    // Skips answers to other ids and a second answer to the same id, which would otherwise lower
    // `left` twice.
    if (id < first || id >= first + static_cast<int>(calls.size()) || got[id - first]) continue;
    DriverAnswer& answer = answers[id - first];
    got[id - first] = true;
    --left;
    if (value.contains("reject")) {
      answer.reject = value["reject"].get<std::string>();
      continue;
    }
    // Cuts the reply out of the text instead of dumping the parsed value, which would lose the key
    // order. This relies on the driver writing id first and no spaces:
    // {"id":5,"reply":{"success":true}} loses its 16-character prefix and the final brace.
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",\"reply\":";
    answer.raw = text->substr(prefix.size(), text->size() - prefix.size() - 1);
    answer.reply = std::move(value["reply"]);
  }
  return answers;
}

std::optional<nlohmann::json> DriverSession::wait_event(const std::string& name) {
  for (;;) {
    // Kept events are searched from the oldest before anything is read, so an event that arrived
    // during a call() is still found.
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if ((*it)["event"] == name) {
        auto payload = (*it)["payload"];
        events_.erase(it);
        return payload;
      }
    }
    auto text = next_line();
    if (!text) return std::nullopt;
    events_.push_back(parse_or_throw(*text));
  }
}

int DriverSession::finish() {
  if (!out_) return status_;
  in_.close();
  // Reads to the end before pclose, since a driver blocked on a full output pipe would never exit.
  // Lines that are not JSON are passed over without throwing, but stay in lines_.
  while (auto text = next_line())
    if (auto value = parse(*text)) events_.push_back(std::move(*value));
  status_ = pclose(out_);
  out_ = nullptr;
  return status_;
}

std::optional<std::string> DriverSession::next_line() {
  if (!out_) return std::nullopt;
  std::string line;
  char chunk[4096];
  // fgets gives at most 4095 characters a time, so a longer line is joined from pieces until its
  // line break arrives.
  while (std::fgets(chunk, sizeof chunk, out_)) {
    line += chunk;
    if (line.ends_with('\n')) {
      line.pop_back();
      lines_.push_back(line);
      return line;
    }
  }
  if (line.empty()) return std::nullopt;
  lines_.push_back(line);  // a last line without its line break
  return line;
}

nlohmann::json wait_dups_done(DriverSession& driver) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    auto stats = driver.call("get_dup_stats");
    if (stats.reply["data"]["phase"] == 4) return stats.reply;
    // Checked after the reply, so an answer in phase 4 counts even when it comes past the
    // deadline.
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the duplicate search did not finish");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DriverRun run_driver(const std::vector<std::string>& requests, const DriverOptions& options) {
  DriverSession driver(options);
  for (const auto& line : requests) driver.send_line(line);
  // The wait status is decoded below: 0x300 has its low seven bits clear and gives exit code 3,
  // while 9, a death by signal 9, gives -1.
  const int status = driver.finish();
  DriverRun run;
  // A wait status: the exit code sits in the second byte, a signal in the first.
  run.exit_code = (status != -1 && (status & 0x7f) == 0) ? (status >> 8) & 0xff : -1;
  run.lines = driver.lines();
  return run;
}

}  // namespace testsupport
