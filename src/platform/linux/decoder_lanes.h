// The program's picture decoders as processes (src/decoder/ is the
// program they run): one decoder, its kept child and its socket; what it is
// fit for before a request; how it ended; and the lanes that keep a few of
// them warm, started on demand and retired when one ends or misbehaves.
// A decoder is started with none of the program's environment but what its
// loaders read, and logs into a socket of its own that the program reads and
// forwards to its own log, within a share of it (LogBound). Linux layer only (picture_apart.cpp talks to them).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/spawn.h"
#include "platform/picture.h"
#include "platform/repeat_log.h"
#include "platform/unique_fd.h"

namespace platform::decoder_pool {

using Clock = std::chrono::steady_clock;

struct Decoder {
  std::shared_ptr<linux_spawn::KeptChild> child;
  UniqueFd socket;
  bool ready = false;  // its hello was read
};

// Ends the decoder at once (the reaper collects it): it may be in the
// middle of a decode that will not end by itself.
void end(Decoder& decoder);

// Something is waiting on the decoder's socket, or it was closed: an idle
// decoder, or one whose answer was read whole, has sent more than it was
// asked for, or is gone.
bool has_more(const Decoder& decoder);

// Stopped (SIGSTOP, a debugger) from outside: it answers nothing until
// someone lets it go on.
bool is_stopped(const Decoder& decoder);

// Why a decoder that is not at work is unfit for a request: it has ended,
// is stopped (from outside), or has sent something unasked; none when fit.
std::optional<std::string> unfit(const Decoder& decoder);

// Who ended a decoder that ended by itself (it closed its socket): the
// file (a fault or a limit of its process), someone outside (a kill, or a
// stop that outlived the wait), or nobody before it said hello (it could
// not start).
enum class EndedBy { file, outside, start };

struct Ending {
  EndedBy by = EndedBy::file;
  std::string text;  // for the log
};

// How `decoder` ended, once the reaper has collected it (waited for a
// little; a decoder still there by then is ended, as from outside).
Ending ending_of(Decoder& decoder);

// The decoders of one lane: at most `most` run (idle and at work), each
// serving one request at a time. Any thread.
class Lane {
 public:
  explicit Lane(std::size_t most) : most_(most) {}

  // A free decoder fit for use (one that is not is retired on the way), a
  // new one when fewer than `most_` run, or, when all are busy, the first
  // to come free before `until`. "busy" when none did; "no_decoder" when a
  // new one could not be started (logged with `name`, the file's path).
  std::expected<std::unique_ptr<Decoder>, PictureRefusal> take(Clock::time_point until, const std::string& name);

  // A decoder that answered whole goes back for the next request.
  void give_back(std::unique_ptr<Decoder> decoder);

  // The decoder is retired (ended): its place is free for a new one.
  void drop();

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::deque<std::unique_ptr<Decoder>> idle_;
  std::size_t running_ = 0;  // idle and at work
  const std::size_t most_;
};

// What the decoders' lines may take of the program's log, which keeps its
// last 80,000 bytes or so: a decoder that floods its log (a file can make
// one) leaves the program's earlier lines in place. A line costs its length
// and kLineCost (the log's own prefix); the room refills at `per_second`
// bytes a second, up to one second's worth. Any thread.
inline constexpr std::size_t kDecoderLogBytesPerSecond = 4000;
class LogBound {
 public:
  static constexpr std::size_t kLineCost = 64;
  explicit LogBound(std::size_t per_second) : per_second_(per_second), room_(static_cast<double>(per_second)) {}
  // Whether a line of `bytes` goes to the log at `now` (which takes its
  // room); false: it is left out.
  bool admit(std::size_t bytes, Clock::time_point now);

 private:
  std::mutex mutex_;
  const std::size_t per_second_;
  double room_;
  Clock::time_point last_{};
};

// The one bound of every decoder's log.
LogBound& decoder_log_bound();

// The decoders' failures to start, logged once with a count while they
// repeat (every picture asked for meets the same one).
RepeatLog& start_failures();

// The lane of icons or of previews: icons have decoders of their own, so a
// row of file icons never waits behind a screenful of previews.
Lane& lane_of(DecoderLane lane);

}  // namespace platform::decoder_pool
