#include "platform/linux/decoder_lanes.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <spdlog/spdlog.h>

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

std::expected<std::unique_ptr<Decoder>, std::string> start_decoder() {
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
  spec.stdout_fd = STDERR_FILENO;  // nothing of it may reach the driver's output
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
