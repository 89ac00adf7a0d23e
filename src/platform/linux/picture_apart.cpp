// The program's side of the picture decoders (src/decoder/): a few warm
// decoder processes per lane, each serving one request at a time over a
// socket of its own, started on demand and replaced when one dies or is
// killed. Whatever a decoder answers is checked before it is believed: a
// fixed head, and exactly the pixels of a size within the box asked.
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
#include <random>

#include <spdlog/spdlog.h>

#include "platform/env.h"
#include "platform/picture_wire.h"
#include "platform/linux/spawn.h"
#include "platform/unique_fd.h"

namespace platform {

namespace decoder_pool {

namespace wire = picture_wire;
using Clock = std::chrono::steady_clock;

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

struct Decoder {
  pid_t pid = -1;
  UniqueFd socket;
  bool ready = false;  // its hello was read
};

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
// asked for.
bool has_more(const Decoder& decoder) {
  pollfd ready{decoder.socket.fd(), POLLIN, 0};
  return ::poll(&ready, 1, 0) != 0;
}

// Ends the decoder at once and collects it: it may be in the middle of a
// decode that will not end by itself.
void end_decoder(Decoder& decoder) {
  if (decoder.pid <= 0) return;
  ::kill(decoder.pid, SIGKILL);
  int status = 0;
  linux_spawn::wait_child(decoder.pid, status, true);
  decoder.pid = -1;
}

// What a decoder that ended by itself left, for the log.
std::string ending_of(Decoder& decoder) {
  int status = 0;
  // It closed its end: it is gone or going. SIGKILL is harmless on a dead one.
  ::kill(decoder.pid, SIGKILL);
  const pid_t got = linux_spawn::wait_child(decoder.pid, status, true);
  decoder.pid = -1;
  if (got <= 0) return "ended";
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (signal == SIGXCPU) return "ran out of processor time";
    return std::string("ended by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return "exited with code " + std::to_string(WEXITSTATUS(status));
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
  auto pid = linux_spawn::spawn(spec);
  if (!pid) return std::unexpected("posix_spawn " + spec.program + ": " + os_error_text(pid.error()));
  auto decoder = std::make_unique<Decoder>();
  decoder->pid = *pid;
  decoder->socket = std::move(ours);
  return decoder;
}

class Lane {
 public:
  explicit Lane(std::size_t most) : most_(most) {}

  // A free decoder, a new one when fewer than `most_` run, or, when all are
  // busy, the first to come free before `until`. "busy" when none did;
  // "ended" when a new one could not be started.
  std::expected<std::unique_ptr<Decoder>, PictureRefusal> take(Clock::time_point until, const std::string& name) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!idle_.empty()) {
        auto decoder = std::move(idle_.front());
        idle_.pop_front();
        return decoder;
      }
      if (running_ < most_) {
        ++running_;
        lock.unlock();
        auto started = start_decoder();
        if (started) return std::move(*started);
        spdlog::error("picture decoder for {} could not start: {}", name, started.error());
        drop();
        return std::unexpected(PictureRefusal::ended);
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

  // The decoder is gone (ended and collected): its place is free for a new one.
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
  // the decoders end by themselves when their socket closes.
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
  request.serial = next_serial();
  return request;
}

// A head the decoder may send for this request: its serial, and a picture
// of 1 to `box` pixels a side (exactly box x box for a square fit), or a
// refusal.
bool head_fits(const wire::ReplyHead& head, const wire::Request& request, std::uint32_t box, PictureFit fit) {
  if (head.magic != wire::kReplyMagic || head.serial != request.serial) return false;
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
  using Exchange = pool::Exchange;
  const auto header = read_picture_header(file.bytes);
  if (!header || box == 0 || box > pool::wire::kMaxBox) return std::unexpected(PictureRefusal::not_a_picture);
  if (auto fits = check_budget(*header, budget); !fits) return std::unexpected(fits.error());

  auto& lane = pool::lane_of(lane_id);
  const auto request = pool::request_for(file, budget, box, fit);
  // One deadline for the wait and the decode: the answer comes within the limit.
  const auto start = pool::Clock::now();
  const auto deadline = start + budget.time_limit - std::min(pool::kAnswerMargin, budget.time_limit / 2);
  // A warm decoder may have died while it waited (killed from outside), or
  // sent something unasked: the request then goes to a fresh one, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto taken = lane.take(deadline, name);
    if (!taken) {
      if (taken.error() == PictureRefusal::busy) spdlog::warn("every picture decoder was busy; {} was not decoded", name);
      return std::unexpected(taken.error());
    }
    std::unique_ptr<pool::Decoder> decoder = std::move(*taken);
    auto lost = [&](std::string why) {
      spdlog::warn("picture decoder {} on {}", why, name);
      lane.drop();
    };
    if (decoder->ready && pool::has_more(*decoder)) {
      pool::end_decoder(*decoder);
      spdlog::warn("picture decoder sent what it was not asked for; retired before {}", name);
      lane.drop();
      continue;
    }
    if (!pool::send_request(*decoder, request, file.fd.fd())) {
      const std::string ending = pool::ending_of(*decoder);
      lane.drop();
      if (attempt == 0) continue;
      spdlog::warn("picture decoder {} before it took {}", ending, name);
      return std::unexpected(PictureRefusal::ended);
    }
    const auto waited = pool::Clock::now() - start;
    Exchange got = Exchange::answered;
    if (!decoder->ready) {
      pool::wire::Hello hello;
      got = pool::read_exactly(*decoder, &hello, sizeof(hello), deadline, stop);
      if (got == Exchange::answered && hello.magic != pool::wire::kHelloMagic) got = Exchange::broken;
      decoder->ready = got == Exchange::answered;
    }
    pool::wire::ReplyHead head;
    if (got == Exchange::answered) got = pool::read_exactly(*decoder, &head, sizeof(head), deadline, stop);
    std::vector<std::uint8_t> pixels;
    if (got == Exchange::answered && head.magic == pool::wire::kReplyMagic && head.serial != request.serial) {
      // An answer to no request of ours (sent unasked, and only now come):
      // the decoder is retired and the request goes to a fresh one.
      pool::end_decoder(*decoder);
      lost("answered another request than " + name + "'s");
      continue;
    }
    if (got == Exchange::answered && !pool::head_fits(head, request, box, fit)) {
      pool::end_decoder(*decoder);
      lost("answered out of bounds");
      return std::unexpected(PictureRefusal::ended);
    }
    if (got == Exchange::answered && head.status == pool::wire::Status::picture) {
      pixels.resize(std::size_t{head.width} * head.height * 4);
      got = pool::read_exactly(*decoder, pixels.data(), pixels.size(), deadline, stop);
    }
    switch (got) {
      case Exchange::timed_out: {
        pool::end_decoder(*decoder);
        const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(pool::Clock::now() - start - waited);
        lost("was killed after " + std::to_string(ran.count()) + " ms");
        if (waited > budget.time_limit / pool::kWaitShareDivisor) return std::unexpected(PictureRefusal::busy);
        return std::unexpected(PictureRefusal::out_of_time);
      }
      case Exchange::stopped:
        pool::end_decoder(*decoder);
        lane.drop();
        return std::unexpected(PictureRefusal::stopped);
      case Exchange::broken:
        lost(pool::ending_of(*decoder));
        return std::unexpected(PictureRefusal::ended);
      case Exchange::answered: break;
    }
    if (head.last != 0) {
      pool::end_decoder(*decoder);
      lane.drop();
    } else if (pool::has_more(*decoder)) {
      pool::end_decoder(*decoder);
      lost("sent more than its answer");
    } else {
      lane.give_back(std::move(decoder));
    }
    switch (head.status) {
      case pool::wire::Status::picture: return Picture{head.width, head.height, std::move(pixels)};
      case pool::wire::Status::over_budget: return std::unexpected(PictureRefusal::over_budget);
      case pool::wire::Status::out_of_time:
        spdlog::warn("picture decoder ran out of its time on {}", name);
        return std::unexpected(PictureRefusal::out_of_time);
      case pool::wire::Status::not_a_picture: break;
    }
    return std::unexpected(PictureRefusal::not_a_picture);
  }
  return std::unexpected(PictureRefusal::ended);
}

}  // namespace platform
