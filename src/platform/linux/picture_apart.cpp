// The program's side of the picture decoders (src/decoder/): one request
// on the decoders of its lane (decoder_lanes.h). Whatever a decoder says is
// checked before it is believed: its hello, a fixed head that echoes the
// request's serial, exactly the pixels of a size within the box asked, and
// nothing after them. How a decoder ended is told apart: by the file (its
// verdict), from outside (the request goes to a fresh one), or before it
// started (no decoder can be had).
#include "platform/picture.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include <spdlog/spdlog.h>

#include "platform/file_bytes.h"
#include "platform/linux/decoder_lanes.h"
#include "platform/picture_wire.h"

namespace platform {

namespace decoder_pool {

namespace wire = picture_wire;
using Answer = std::expected<Picture, PictureRefusal>;

constexpr const char* kProgramName = "vantorel-decoder";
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

// A serial for a request, drawn at random: an answer a decoder sends unasked
// cannot carry the serial of the request that follows it.
std::uint64_t next_serial() {
  static std::mutex mutex;
  static std::mt19937_64 draw{std::random_device{}()};
  std::lock_guard hold(mutex);
  return draw();
}

// How a wait for a decoder's words ended: `halted` is a decoder stopped
// from outside meanwhile, `stopped` the caller's stop.
enum class Exchange { answered, timed_out, stopped, halted, broken };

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

// Reads exactly `size` bytes before `deadline`, looking at `stop`, and at
// whether the decoder was stopped from outside, meanwhile.
Exchange read_exactly(Decoder& decoder, void* into, std::size_t size, Clock::time_point deadline, const std::stop_token& stop) {
  auto* at = static_cast<char*>(into);
  while (size > 0) {
    if (stop.stop_requested()) return Exchange::stopped;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Exchange::timed_out;
    pollfd ready{decoder.socket.fd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min(left, kStopLook).count()));
    if (polled < 0 && errno != EINTR) return Exchange::broken;
    if (polled == 0 && is_stopped(decoder)) return Exchange::halted;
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
  request.file_bytes = file.size;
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

// Why no decoder is asked when the header walk did not give a header.
PictureRefusal header_missed(HeaderMiss miss, const std::string& name) {
  switch (miss) {
    case HeaderMiss::not_a_picture: return PictureRefusal::not_a_picture;
    case HeaderMiss::stopped: return PictureRefusal::stopped;
    case HeaderMiss::out_of_time:
      spdlog::warn("picture header took longer than the time limit: {}", name);
      return PictureRefusal::out_of_time;
    case HeaderMiss::unreadable: break;
  }
  spdlog::warn("picture file could not be read: {}", name);
  return PictureRefusal::unreadable;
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
  // Ends a decoder that gave no picture: the request is refused, or handed
  // on with no refusal.
  std::optional<Answer> retire(Decoder& decoder, const std::string& why, std::optional<PictureRefusal> refusal) {
    end(decoder);
    lane.drop();
    spdlog::warn("picture decoder {} {} on {}", decoder.child->pid(), why, name);
    if (!refusal) return std::nullopt;
    return std::unexpected(*refusal);
  }
  // The decoder closed its socket: ended by the file, from outside (the
  // request goes on), or before it started.
  std::optional<Answer> ended(Decoder& decoder) {
    const Ending ending = ending_of(decoder);
    lane.drop();
    if (ending.by == EndedBy::start) {
      if (auto unlogged = start_failures().log_now(ending.text))
        spdlog::error("picture decoder could not start: it {}; {} was not decoded{}", ending.text, name,
                      repeats_note(*unlogged));
      return std::unexpected(PictureRefusal::no_decoder);
    }
    spdlog::warn("picture decoder {} {} on {}", decoder.child->pid(), ending.text, name);
    if (ending.by == EndedBy::outside) return std::nullopt;
    return std::unexpected(PictureRefusal::ended);
  }
  // No answer by the deadline: a decoder stopped from outside hands the
  // request on; one at work on the file is killed.
  std::optional<Answer> late(Decoder& decoder, Clock::duration waited) {
    if (is_stopped(decoder)) return retire(decoder, "was stopped", std::nullopt);
    if (!decoder.ready) return retire(decoder, "did not start in time", PictureRefusal::busy);
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start - waited);
    const bool waited_long = waited > budget.time_limit / kWaitShareDivisor;
    return retire(decoder, "was killed after " + std::to_string(ran.count()) + " ms",
                  waited_long ? PictureRefusal::busy : PictureRefusal::out_of_time);
  }
  std::optional<Answer> failed(Decoder& decoder, Exchange got, Clock::duration waited) {
    switch (got) {
      case Exchange::timed_out: return late(decoder, waited);
      case Exchange::stopped: return retire(decoder, "was stopped by its caller", PictureRefusal::stopped);
      case Exchange::halted: return retire(decoder, "was stopped", std::nullopt);
      case Exchange::broken: return ended(decoder);
      case Exchange::answered: break;
    }
    return std::unexpected(PictureRefusal::ended);
  }
};

std::optional<Answer> Try::run(std::unique_ptr<Decoder> decoder) {
  if (!send_request(*decoder, request, file.fd.fd())) return ended(*decoder);
  auto waited = Clock::now() - start;
  if (!decoder->ready) {
    wire::Hello hello;
    const Exchange got = read_exactly(*decoder, &hello, sizeof(hello), deadline, stop);
    if (got != Exchange::answered) return failed(*decoder, got, waited);
    if (hello.magic != wire::kHelloMagic)
      return retire(*decoder, "said no hello", PictureRefusal::no_decoder);
    decoder->ready = true;
    // A fresh decoder reads the request only once it has started: its
    // start was waited for, and is none of the file's time.
    waited = Clock::now() - start;
  }
  wire::ReplyHead head;
  Exchange got = read_exactly(*decoder, &head, sizeof(head), deadline, stop);
  if (got != Exchange::answered) return failed(*decoder, got, waited);
  // An answer to another request (sent unasked, and only now come).
  if (head.magic == wire::kReplyMagic && head.serial != request.serial)
    return retire(*decoder, "answered another request than " + name + "'s", std::nullopt);
  if (!head_fits(head, request.box, fit)) return retire(*decoder, "answered out of bounds", PictureRefusal::ended);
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
  if (box == 0 || box > pool::wire::kMaxBox) return std::unexpected(PictureRefusal::not_a_picture);
  // One deadline for the header walk, the waits and the decode: the answer
  // comes within the limit.
  const auto start = pool::Clock::now();
  const auto deadline = start + budget.time_limit - std::min(pool::kAnswerMargin, budget.time_limit / 2);
  // Read through the descriptor a window at a time: a photo of tens of
  // megabytes costs this process one window, not its size.
  const auto header = read_picture_header(file_bytes(file.fd.fd(), file.size), {.deadline = deadline, .stop = stop});
  if (!header) return std::unexpected(pool::header_missed(header.error(), name));
  if (auto fits = check_budget(*header, budget, box, fit); !fits) return std::unexpected(fits.error());

  auto& lane = pool::lane_of(lane_id);
  // What a decode is measured from: the time the walk took was the file's.
  const auto walked = pool::Clock::now();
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
    pool::Try attempt{lane, request, file, name, budget, fit, walked, deadline, stop};
    if (auto answer = attempt.run(std::move(*taken))) return std::move(*answer);
  }
  spdlog::warn("picture decoders were lost {} times; {} was not decoded", pool::kMostTries, name);
  return std::unexpected(PictureRefusal::busy);
}

}  // namespace platform
