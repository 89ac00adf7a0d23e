#include "platform/linux/decoder_lanes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/detached_thread.h"
#include "platform/env.h"

namespace platform::decoder_pool {

// Named, not anonymous: files of a library share a compile unit.
namespace lanes {

// Warm decoders a lane keeps at most: a few icons or previews decode at
// once, and each decoder may take its whole address-space limit.
constexpr std::size_t kIconDecoders = 2;
constexpr std::size_t kPreviewDecoders = 3;
// How long the status of a decoder that closed its socket is waited for:
// it is ending, and the reaper collects it at once.
constexpr std::chrono::seconds kEndingWait{1};

// What a decoder's loaders read of the environment, and all it is given of
// the program's: the user's own fonts and font settings (fontconfig finds
// them from these) and the language text is set in. Nothing else the
// program was started with (a token, a path) reaches a decoder.
constexpr std::string_view kDecoderEnvironment[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                     "FONTCONFIG_FILE", "FONTCONFIG_PATH", "LANG",         "LC_ALL",
                                                     "LC_CTYPE"};
// A line of a decoder's log is forwarded up to this length; the rest is dropped.
constexpr std::size_t kLogLine = 2000;
constexpr std::size_t kLogStack = 64 * 1024;
constexpr const char* kLogThread = "vt-decoder-log";
// A flood is over once its decoder has been quiet this long: what it left
// out of the log is counted then (or once the decoder has ended, or every
// kFloodCounted while the flood lasts).
constexpr std::chrono::milliseconds kFloodOver{1000};
constexpr std::chrono::seconds kFloodCounted{60};
// Lines of the decoders remembered as already in the log, at most.
constexpr std::size_t kSeenLines = 4096;

std::vector<std::string> decoder_environment() {
  std::vector<std::string> out;
  for (std::string_view name : kDecoderEnvironment)
    if (auto value = get_env(name)) out.push_back(std::string(name) + "=" + *value);
  return out;
}

// A line of a decoder as the program's log shows it: a control character
// by its code, cut at kLogLine.
std::string shown_line(std::string_view line) {
  std::string shown;
  for (unsigned char c : line.substr(0, kLogLine)) {
    if (c < 0x20 || c == 0x7F) shown += fmt::format("\\x{:02X}", c);
    else shown += static_cast<char>(c);
  }
  return shown;
}

// Lines of the decoders already in the program's log: each decoder says
// the same as it starts (a font file left out, a library's complaint), which
// the log keeps once. Remembered by their hash, at most kSeenLines; past
// that the memory starts again. Any thread.
class SeenLines {
 public:
  // Whether `line` is not in the log yet (it is remembered from now on).
  bool first(std::string_view line) {
    std::lock_guard hold(mutex_);
    if (seen_.size() >= kSeenLines) seen_.clear();
    return seen_.insert(std::hash<std::string_view>{}(line)).second;
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::size_t> seen_;
};

SeenLines& seen_lines() {
  static auto* seen = new SeenLines();  // never destroyed, as the lanes
  return *seen;
}

// What one decoder's log has had left out since it was last said.
struct LeftOut {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  std::uint64_t repeated = 0;  // of the lines, those already in the log
  Clock::time_point since{};
};

void say_left_out(pid_t pid, LeftOut& left_out) {
  if (left_out.lines == 0) return;
  spdlog::warn("picture decoder {}: {} lines ({} bytes) of its log left out ({} already in the log, the rest past {} bytes a "
               "second of the decoders' log)",
               pid, left_out.lines, left_out.bytes, left_out.repeated, kDecoderLogBytesPerSecond);
  left_out = {};
}

// The program's side of one decoder's log, until the decoder has ended:
// each line goes to the program's log once, while the decoders' share
// allows, and what goes beyond is counted in one line once the flood is
// over.
void forward_log(int from, pid_t pid) {
  std::string pending;
  char buffer[4096];
  LeftOut left_out;
  const auto forward = [&](std::string_view line) {
    const std::string shown = shown_line(line);
    const auto now = Clock::now();
    const bool repeated = !seen_lines().first(shown);
    if (!repeated && decoder_log_bound().admit(shown.size(), now)) {
      spdlog::warn("{}", shown);
      return;
    }
    if (left_out.lines == 0) left_out.since = now;
    ++left_out.lines;
    if (repeated) ++left_out.repeated;
    left_out.bytes += line.size() + 1;
    if (now - left_out.since >= kFloodCounted) say_left_out(pid, left_out);
  };
  for (;;) {
    if (left_out.lines > 0) {
      pollfd ready{from, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(kFloodOver.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) say_left_out(pid, left_out);
    }
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t begin = 0;
    for (std::size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1)
      forward(std::string_view(pending).substr(begin, end - begin));
    pending.erase(0, begin);
    if (pending.size() > kLogLine) {
      forward(pending);
      pending.clear();
    }
  }
  if (!pending.empty()) forward(pending);
  say_left_out(pid, left_out);
  ::close(from);
}

// A decoder's log (its standard output and error): a socket of its own,
// whose other end only the program reads, a thread of the program's
// forwarding each line to the program's log. The decoder can only write
// it: its end takes no input, and a socket cannot be opened again through
// /proc (a pipe's end could, as the other end), so no decoder reads the
// program's log, another decoder's lines or even its own.
struct DecoderLog {
  UniqueFd ours;    // read by the program's thread
  UniqueFd theirs;  // the decoder's standard output and error
};

std::expected<DecoderLog, std::string> decoder_log() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::unexpected("socketpair: " + os_error_text(errno));
  DecoderLog log{UniqueFd(ends[0]), UniqueFd(ends[1])};
  if (::shutdown(log.ours.fd(), SHUT_WR) != 0 || ::shutdown(log.theirs.fd(), SHUT_RD) != 0)
    return std::unexpected("shutdown: " + os_error_text(errno));
  return log;
}

std::expected<std::unique_ptr<Decoder>, std::string> start_decoder() {
  auto log = decoder_log();
  if (!log) return std::unexpected(log.error());
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::unexpected("socketpair: " + os_error_text(errno));
  UniqueFd ours(ends[0]);
  UniqueFd theirs(ends[1]);
  linux_spawn::SpawnSpec spec;
  spec.program = picture_decoder_program();
  // The decoder dies with the program; the id tells it whether the program
  // is still there when it asks for that.
  spec.args = {std::to_string(::getpid())};
  spec.stdin_fd = theirs.fd();
  // Its log: nothing of it may reach the driver's output.
  spec.stdout_fd = log->theirs.fd();
  spec.stderr_fd = log->theirs.fd();
  spec.environment = decoder_environment();
  auto child = linux_spawn::spawn_kept(spec);
  if (!child) return std::unexpected("posix_spawn " + spec.program + ": " + os_error_text(child.error()));
  // Only the decoder holds its end now: the program's thread reads until the decoder has ended.
  log->theirs = UniqueFd();
  const int from = log->ours.release();
  const pid_t pid = (*child)->pid();
  if (auto started = spawn_detached_thread(kLogThread, kLogStack, [from, pid] { forward_log(from, pid); }); !started) {
    ::close(from);
    (*child)->signal(SIGKILL);
    return std::unexpected("the thread of the decoder's log: " + started.error());
  }
  auto decoder = std::make_unique<Decoder>();
  decoder->child = std::move(*child);
  decoder->socket = std::move(ours);
  return decoder;
}

}  // namespace lanes

bool LogBound::admit(std::size_t bytes, Clock::time_point now) {
  std::lock_guard hold(mutex_);
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - last_);
  last_ = std::max(last_, now);
  if (elapsed.count() > 0)
    room_ = std::min<double>(static_cast<double>(per_second_), room_ + static_cast<double>(per_second_) * static_cast<double>(elapsed.count()) / 1e6);
  const double cost = static_cast<double>(bytes + kLineCost);
  if (cost > room_) return false;
  room_ -= cost;
  return true;
}

LogBound& decoder_log_bound() {
  static auto* bound = new LogBound(kDecoderLogBytesPerSecond);  // never destroyed, as the lanes
  return *bound;
}

void end(Decoder& decoder) { decoder.child->signal(SIGKILL); }

bool has_more(const Decoder& decoder) {
  pollfd ready{decoder.socket.fd(), POLLIN, 0};
  return ::poll(&ready, 1, 0) != 0;
}

bool is_stopped(const Decoder& decoder) {
  const char state = decoder.child->state();
  return state == 'T' || state == 't';
}

std::optional<std::string> unfit(const Decoder& decoder) {
  switch (decoder.child->state()) {
    case 'T':
    case 't': return "was stopped";
    case 'Z':
    case 'X': return "had ended";
  }
  if (decoder.ready && has_more(decoder)) return "sent what it was not asked for";
  return std::nullopt;
}

Ending ending_of(Decoder& decoder) {
  const auto status = decoder.child->ended(Clock::now() + lanes::kEndingWait);
  if (!status) {
    end(decoder);
    return {EndedBy::outside, "stopped answering"};
  }
  if (WIFEXITED(*status)) {
    const std::string code = "exited with code " + std::to_string(WEXITSTATUS(*status));
    return {decoder.ready ? EndedBy::file : EndedBy::start, code};
  }
  const int signal = WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
  const std::string text = signal == SIGXCPU ? std::string("ran out of processor time")
                                             : "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  // What a file does to its decoder ends it by a fault or a limit; a kill
  // or a request to end comes from outside (a user, the OOM killer).
  switch (signal) {
    case SIGKILL:
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
    case SIGQUIT: return {EndedBy::outside, text + " from outside"};
  }
  return {decoder.ready ? EndedBy::file : EndedBy::start, text};
}

std::expected<std::unique_ptr<Decoder>, PictureRefusal> Lane::take(Clock::time_point until, const std::string& name) {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!idle_.empty()) {
      auto decoder = std::move(idle_.front());
      idle_.pop_front();
      lock.unlock();
      const auto why = unfit(*decoder);
      if (!why) return decoder;
      end(*decoder);
      spdlog::warn("picture decoder {} {} while idle; a fresh one takes {}", decoder->child->pid(), *why, name);
      lock.lock();
      --running_;
    }
    if (running_ < most_) {
      ++running_;
      lock.unlock();
      auto started = lanes::start_decoder();
      if (started) return std::move(*started);
      if (auto unlogged = start_failures().log_now(started.error()))
        spdlog::error("picture decoder could not start: {}; {} was not decoded{}", started.error(), name,
                      repeats_note(*unlogged));
      drop();
      return std::unexpected(PictureRefusal::no_decoder);
    }
    if (free_.wait_until(lock, until) == std::cv_status::timeout && idle_.empty() && running_ >= most_)
      return std::unexpected(PictureRefusal::busy);
  }
}

void Lane::give_back(std::unique_ptr<Decoder> decoder) {
  {
    std::lock_guard hold(mutex_);
    idle_.push_back(std::move(decoder));
  }
  free_.notify_one();
}

void Lane::drop() {
  {
    std::lock_guard hold(mutex_);
    --running_;
  }
  free_.notify_one();
}

RepeatLog& start_failures() {
  static auto* log = new RepeatLog();  // never destroyed, as the lanes
  return *log;
}

Lane& lane_of(DecoderLane lane) {
  // Never destroyed: a request may be at work while the program ends, and
  // the decoders end with the program.
  static auto* icons = new Lane(lanes::kIconDecoders);
  static auto* previews = new Lane(lanes::kPreviewDecoders);
  return lane == DecoderLane::icon ? *icons : *previews;
}

}  // namespace platform::decoder_pool
