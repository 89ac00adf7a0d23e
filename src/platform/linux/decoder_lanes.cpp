#include "platform/linux/decoder_lanes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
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

std::vector<std::string> decoder_environment() {
  std::vector<std::string> out;
  for (std::string_view name : kDecoderEnvironment)
    if (auto value = get_env(name)) out.push_back(std::string(name) + "=" + *value);
  return out;
}

// A line of a decoder as the program's log shows it: a control character
// by its code.
void forward_line(std::string_view line) {
  std::string shown;
  for (unsigned char c : line.substr(0, kLogLine)) {
    if (c < 0x20 || c == 0x7F) shown += fmt::format("\\x{:02X}", c);
    else shown += static_cast<char>(c);
  }
  spdlog::warn("{}", shown);
}

// The program's side of the decoders' log, for the life of the program.
void forward_log(int from) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      forward_line(std::string_view(pending).substr(0, end));
    if (pending.size() > kLogLine) {
      forward_line(pending);
      pending.clear();
    }
  }
}

// The writing end of the one pipe every decoder logs into (its standard
// output and error): a decoder can only write its log, never read what
// the program's own log would show it (a terminal's input). A thread of
// the program reads the other end and forwards each line to the program's
// log. Made once; the error when the pipe or its thread could not be had.
std::expected<int, std::string> decoder_log() {
  static std::once_flag once;
  static std::expected<int, std::string> log = std::unexpected(std::string("not made"));
  std::call_once(once, [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      log = std::unexpected("pipe: " + os_error_text(errno));
      return;
    }
    const int from = ends[0];
    if (auto started = spawn_detached_thread(kLogThread, kLogStack, [from] { forward_log(from); }); !started) {
      ::close(ends[0]);
      ::close(ends[1]);
      log = std::unexpected("the thread of the decoders' log: " + started.error());
      return;
    }
    log = ends[1];
  });
  return log;
}

std::expected<std::unique_ptr<Decoder>, std::string> start_decoder() {
  const auto log = decoder_log();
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
  spec.stdout_fd = *log;
  spec.stderr_fd = *log;
  spec.environment = decoder_environment();
  auto child = linux_spawn::spawn_kept(spec);
  if (!child) return std::unexpected("posix_spawn " + spec.program + ": " + os_error_text(child.error()));
  auto decoder = std::make_unique<Decoder>();
  decoder->child = std::move(*child);
  decoder->socket = std::move(ours);
  return decoder;
}

}  // namespace lanes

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
