// The program's side of the picture decoders (src/decoder/): a few warm
// decoder processes per lane, each serving one request at a time over a
// socket of its own, started on demand and replaced when one ends. Whatever
// a decoder says is checked before it is believed: its hello, a fixed head
// that echoes the request's serial, exactly the pixels of a size within the
// box asked, and nothing after them. A decoder is looked at before each use
// (ended, killed or stopped from outside: replaced), and how a decoder
// ended is told apart: by the file (its verdict), from outside (the request
// goes to a fresh one), or before it started (no decoder can be had).
#include "platform/picture.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include <spdlog/spdlog.h>

#include "platform/env.h"
#include "platform/linux/spawn.h"
#include "platform/picture_wire.h"
#include "platform/unique_fd.h"

namespace platform {

namespace decoder_pool {

namespace wire = picture_wire;
using Clock = std::chrono::steady_clock;
using Answer = std::expected<Picture, PictureRefusal>;

constexpr const char* kProgramName = "vantorel-decoder";
// Warm decoders a lane keeps at most: a few icons or previews decode at
// once, and each decoder may take its whole address-space limit.
constexpr std::size_t kIconDecoders = 2;
constexpr std::size_t kPreviewDecoders = 3;
// How often a wait for an answer looks at the caller's stop.
constexpr std::chrono::milliseconds kStopLook{50};
// Kept from a request's time limit for what follows the decode (ending the
// decoder, the reply): the caller has its answer within the limit.
constexpr std::chrono::milliseconds kAnswerMargin{50};
// A decode that ran out of time after its request waited more than this
// share of the limit for a decoder answers "busy": the wait, not the file,
// may have taken the time.
constexpr int kWaitShareDivisor = 10;
// Decoders one request is given at most: one that was killed or stopped
// from outside, or answered another request, hands the request on.
constexpr int kMostTries = 3;
// How long the status of a decoder that closed its socket is waited for:
// it is ending, and the reaper collects it at once.
constexpr std::chrono::seconds kEndingWait{1};

struct Decoder {
  std::shared_ptr<linux_spawn::KeptChild> child;
  UniqueFd socket;
  bool ready = false;  // its hello was read
};

// Ends the decoder at once (the reaper collects it): it may be in the
// middle of a decode that will not end by itself.
void end(Decoder& decoder) { decoder.child->signal(SIGKILL); }

// A serial for a request, drawn at random: an answer a decoder sends unasked
// cannot carry the serial of the request that follows it.
std::uint64_t next_serial() {
  static std::mutex mutex;
  static std::mt19937_64 draw{std::random_device{}()};
  std::lock_guard hold(mutex);
  return draw();
}

// Something is waiting on the decoder's socket, or it was closed: an idle
// decoder, or one whose answer was read whole, has sent more than it was
// asked for, or is gone.
bool has_more(const Decoder& decoder) {
  pollfd ready{decoder.socket.fd(), POLLIN, 0};
  return ::poll(&ready, 1, 0) != 0;
}

// What a decoder that is not at work is fit for: none when it has ended or
// is stopped (from outside), or has sent something unasked.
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

// Who ended a decoder that ended by itself (it closed its socket).
enum class EndedBy { file, outside, start };

struct Ending {
  EndedBy by = EndedBy::file;
  std::string text;  // for the log
};

Ending ending_of(Decoder& decoder) {
  const auto status = decoder.child->ended(Clock::now() + kEndingWait);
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

class Lane {
 public:
  explicit Lane(std::size_t most) : most_(most) {}

  // A free decoder fit for use (one that is not is retired on the way), a
  // new one when fewer than `most_` run, or, when all are busy, the first
  // to come free before `until`. "busy" when none did; "no_decoder" when a
  // new one could not be started.
  std::expected<std::unique_ptr<Decoder>, PictureRefusal> take(Clock::time_point until, const std::string& name) {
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
        auto started = start_decoder();
        if (started) return std::move(*started);
        spdlog::error("picture decoder could not start: {}; {} was not decoded", started.error(), name);
        drop();
        return std::unexpected(PictureRefusal::no_decoder);
      }
      if (free_.wait_until(lock, until) == std::cv_status::timeout && idle_.empty() && running_ >= most_)
        return std::unexpected(PictureRefusal::busy);
    }
  }

  void give_back(std::unique_ptr<Decoder> decoder) {
    {
      std::lock_guard hold(mutex_);
      idle_.push_back(std::move(decoder));
    }
    free_.notify_one();
  }

  // The decoder is retired (ended): its place is free for a new one.
  void drop() {
    {
      std::lock_guard hold(mutex_);
      --running_;
    }
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::deque<std::unique_ptr<Decoder>> idle_;
  std::size_t running_ = 0;  // idle and at work
  const std::size_t most_;
};

Lane& lane_of(DecoderLane lane) {
  // Never destroyed: a request may be at work while the program ends, and
  // the decoders end with the program.
  static auto* icons = new Lane(kIconDecoders);
  static auto* previews = new Lane(kPreviewDecoders);
  return lane == DecoderLane::icon ? *icons : *previews;
}

enum class Exchange { answered, timed_out, stopped, broken };

bool send_request(Decoder& decoder, const wire::Request& request, int file) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{const_cast<wire::Request*>(&request), sizeof(request)};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &file, sizeof(int));
  ssize_t sent = 0;
  while ((sent = ::sendmsg(decoder.socket.fd(), &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return sent == static_cast<ssize_t>(sizeof(request));
}

// Reads exactly `size` bytes before `deadline`, looking at `stop` meanwhile.
Exchange read_exactly(Decoder& decoder, void* into, std::size_t size, Clock::time_point deadline, const std::stop_token& stop) {
  auto* at = static_cast<char*>(into);
  while (size > 0) {
    if (stop.stop_requested()) return Exchange::stopped;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Exchange::timed_out;
    pollfd ready{decoder.socket.fd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min(left, kStopLook).count()));
    if (polled < 0 && errno != EINTR) return Exchange::broken;
    if (polled <= 0) continue;
    const ssize_t n = ::recv(decoder.socket.fd(), at, size, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Exchange::broken;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return Exchange::answered;
}

wire::Request request_for(const SmallFile& file, const PictureBudget& budget, std::uint32_t box, PictureFit fit) {
  wire::Request request;
  request.box = box;
  request.fit = fit == PictureFit::square ? 0 : 1;
  request.formats = budget.formats;
  request.max_pixels = budget.max_pixels;
  request.max_side = budget.max_side;
  request.max_scans = budget.max_scans;
  request.max_frames = budget.max_frames;
  request.max_svg_elements = budget.max_svg_elements;
  request.max_svg_filters = budget.max_svg_filters;
  request.time_limit_ms = static_cast<std::uint32_t>(budget.time_limit.count());
  request.file_bytes = file.bytes.size();
  return request;
}

// A head the decoder may send for this request: a picture of 1 to `box`
// pixels a side (exactly box x box for a square fit), or a refusal.
bool head_fits(const wire::ReplyHead& head, std::uint32_t box, PictureFit fit) {
  if (head.magic != wire::kReplyMagic) return false;
  switch (head.status) {
    case wire::Status::picture:
      if (head.width == 0 || head.height == 0 || head.width > box || head.height > box) return false;
      return fit == PictureFit::within || (head.width == box && head.height == box);
    case wire::Status::not_a_picture:
    case wire::Status::over_budget:
    case wire::Status::out_of_time: return head.width == 0 && head.height == 0;
  }
  return false;
}

Answer answer_of(const wire::ReplyHead& head, std::vector<std::uint8_t> pixels, const std::string& name) {
  switch (head.status) {
    case wire::Status::picture: return Picture{head.width, head.height, std::move(pixels)};
    case wire::Status::over_budget: return std::unexpected(PictureRefusal::over_budget);
    case wire::Status::out_of_time:
      spdlog::warn("picture decoder ran out of its time on {}", name);
      return std::unexpected(PictureRefusal::out_of_time);
    case wire::Status::not_a_picture: break;
  }
  return std::unexpected(PictureRefusal::not_a_picture);
}

// One request on one decoder taken from `lane`, which the decoder goes back
// to or is retired from. None when the request is to go to a fresh decoder.
struct Try {
  Lane& lane;
  const wire::Request& request;
  const SmallFile& file;
  const std::string& name;
  const PictureBudget& budget;
  PictureFit fit;
  Clock::time_point start;
  Clock::time_point deadline;
  const std::stop_token& stop;

  std::optional<Answer> run(std::unique_ptr<Decoder> decoder);

 private:
  std::optional<Answer> retire(Decoder& decoder, const std::string& why, std::optional<Answer> answer) {
    end(decoder);
    lane.drop();
    spdlog::warn("picture decoder {} {} on {}", decoder.child->pid(), why, name);
    return answer;
  }
  // The decoder closed its socket: ended by the file, from outside (the
  // request goes on), or before it started.
  std::optional<Answer> ended(Decoder& decoder) {
    const Ending ending = ending_of(decoder);
    lane.drop();
    if (ending.by == EndedBy::start) {
      spdlog::error("picture decoder could not start: it {}; {} was not decoded", ending.text, name);
      return std::unexpected(PictureRefusal::no_decoder);
    }
    spdlog::warn("picture decoder {} {} on {}", decoder.child->pid(), ending.text, name);
    if (ending.by == EndedBy::outside) return std::nullopt;
    return std::unexpected(PictureRefusal::ended);
  }
  // No answer by the deadline: a decoder stopped from outside hands the
  // request on; one at work on the file is killed.
  std::optional<Answer> late(Decoder& decoder, Clock::duration waited) {
    const char state = decoder.child->state();
    if (state == 'T' || state == 't') return retire(decoder, "was stopped", std::nullopt);
    if (!decoder.ready) return retire(decoder, "did not start in time", std::unexpected(PictureRefusal::busy));
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start - waited);
    const bool waited_long = waited > budget.time_limit / kWaitShareDivisor;
    return retire(decoder, "was killed after " + std::to_string(ran.count()) + " ms",
                  std::unexpected(waited_long ? PictureRefusal::busy : PictureRefusal::out_of_time));
  }
  std::optional<Answer> failed(Decoder& decoder, Exchange got, Clock::duration waited) {
    switch (got) {
      case Exchange::timed_out: return late(decoder, waited);
      case Exchange::stopped: return retire(decoder, "was stopped by its caller", std::unexpected(PictureRefusal::stopped));
      case Exchange::broken: return ended(decoder);
      case Exchange::answered: break;
    }
    return std::unexpected(PictureRefusal::ended);
  }
};

std::optional<Answer> Try::run(std::unique_ptr<Decoder> decoder) {
  if (!send_request(*decoder, request, file.fd.fd())) return ended(*decoder);
  const auto waited = Clock::now() - start;
  if (!decoder->ready) {
    wire::Hello hello;
    const Exchange got = read_exactly(*decoder, &hello, sizeof(hello), deadline, stop);
    if (got != Exchange::answered) return failed(*decoder, got, waited);
    if (hello.magic != wire::kHelloMagic)
      return retire(*decoder, "said no hello", std::unexpected(PictureRefusal::no_decoder));
    decoder->ready = true;
  }
  wire::ReplyHead head;
  Exchange got = read_exactly(*decoder, &head, sizeof(head), deadline, stop);
  if (got != Exchange::answered) return failed(*decoder, got, waited);
  // An answer to another request (sent unasked, and only now come).
  if (head.magic == wire::kReplyMagic && head.serial != request.serial)
    return retire(*decoder, "answered another request than " + name + "'s", std::nullopt);
  if (!head_fits(head, request.box, fit)) return retire(*decoder, "answered out of bounds", std::unexpected(PictureRefusal::ended));
  std::vector<std::uint8_t> pixels;
  if (head.status == wire::Status::picture) {
    pixels.resize(std::size_t{head.width} * head.height * 4);
    got = read_exactly(*decoder, pixels.data(), pixels.size(), deadline, stop);
    if (got != Exchange::answered) return failed(*decoder, got, waited);
  }
  Answer answer = answer_of(head, std::move(pixels), name);
  if (head.last != 0) {
    end(*decoder);
    lane.drop();
  } else if (has_more(*decoder)) {
    retire(*decoder, "sent more than its answer", std::nullopt);
  } else {
    lane.give_back(std::move(decoder));
  }
  return answer;
}

}  // namespace decoder_pool

std::string picture_decoder_program() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return decoder_pool::kProgramName;  // then looked up through PATH
  return (self.parent_path() / decoder_pool::kProgramName).string();
}

std::expected<Picture, PictureRefusal> decode_picture_apart(const SmallFile& file, const std::string& name,
                                                            const PictureBudget& budget, std::uint32_t box, PictureFit fit,
                                                            DecoderLane lane_id, std::stop_token stop) {
  namespace pool = decoder_pool;
  const auto header = read_picture_header(file.bytes);
  if (!header || box == 0 || box > pool::wire::kMaxBox) return std::unexpected(PictureRefusal::not_a_picture);
  if (auto fits = check_budget(*header, budget, box, fit); !fits) return std::unexpected(fits.error());

  auto& lane = pool::lane_of(lane_id);
  // One deadline for the waits and the decode: the answer comes within the limit.
  const auto start = pool::Clock::now();
  const auto deadline = start + budget.time_limit - std::min(pool::kAnswerMargin, budget.time_limit / 2);
  for (int tries = 0; tries < pool::kMostTries; ++tries) {
    auto taken = lane.take(deadline, name);
    if (!taken) {
      if (taken.error() == PictureRefusal::busy) spdlog::warn("every picture decoder was busy; {} was not decoded", name);
      return std::unexpected(taken.error());
    }
    // A fresh serial for each try: what the last decoder may still send is
    // no answer to this one.
    auto request = pool::request_for(file, budget, box, fit);
    request.serial = pool::next_serial();
    pool::Try attempt{lane, request, file, name, budget, fit, start, deadline, stop};
    if (auto answer = attempt.run(std::move(*taken))) return std::move(*answer);
  }
  spdlog::warn("picture decoders were lost {} times; {} was not decoded", pool::kMostTries, name);
  return std::unexpected(PictureRefusal::busy);
}

}  // namespace platform
