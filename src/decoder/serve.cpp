/*
 * Greets the program with a hello, then answers requests in a loop. Each pass receives a request
 * with its descriptor, sets a processor limit for it, decodes the file into memory, closes the
 * descriptor and sends the head before the pixels. A refused picture still gets a head, with its
 * status, and the loop goes on; a malformed request or a failed send ends it. The soft processor
 * limit is the state carried between requests, so it is set anew before each decode.
 */
#include "decoder/serve.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/decode.h"
#include "decoder/sandbox.h"
#include "platform/file_bytes.h"
#include "platform/picture_wire.h"

namespace decoder {

namespace serving {

namespace wire = platform::picture_wire;

// User and system time are added in whole seconds, their fractions dropped: 1.9 s and 1.9 s count
// as 2.
rlim_t cpu_seconds_used() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
}

// One request and its file's descriptor; false at the end of input or on
// anything that is not one.
bool receive(wire::Request& request, int& file) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{&request, sizeof(request)};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  ssize_t got = 0;
  while ((got = ::recvmsg(kSocket, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL)) < 0 && errno == EINTR) {
  }
  // Stays -1 when no descriptor came, which the check below refuses.
  file = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&file, CMSG_DATA(c), sizeof(int));
  const bool whole = got == static_cast<ssize_t>(sizeof(request)) && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
  // End of input lands here too, as zero bytes are not a whole request. A descriptor that came
  // with a refused request is closed here, since the caller gets none.
  if (!whole || file < 0 || request.magic != wire::kRequestMagic || request.box == 0 || request.box > wire::kMaxBox) {
    if (file >= 0) ::close(file);
    return false;
  }
  return true;
}

// Loops because a send may take only part of the data. A size of zero succeeds without a call, so
// a reply without pixels is its head alone.
bool send_all(const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed socket into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(kSocket, at, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

wire::Status status_of(platform::PictureRefusal refusal) {
  switch (refusal) {
    case platform::PictureRefusal::over_budget: return wire::Status::over_budget;
    case platform::PictureRefusal::out_of_time: return wire::Status::out_of_time;
    default: return wire::Status::not_a_picture;
  }
}

int serve() {
  const wire::Hello hello;
  if (!send_all(&hello, sizeof(hello))) return 0;
  for (;;) {
    wire::Request request;
    int file = -1;
    if (!receive(request, file)) return 0;
    const rlim_t used = cpu_seconds_used();
    // Rounded up, plus one second: 2500 ms gives 3 + 1 = 4, so with 10 s used the soft limit
    // becomes 14.
    const rlim_t share = (request.time_limit_ms + 999) / 1000 + 1;
    // The hard limit stays as it was, so the next request can raise the soft one again.
    limit(RLIMIT_CPU, std::min(used + share, kLifetimeCpu), kLifetimeCpu);
    const platform::PictureBudget budget{.formats = request.formats,
                                         .max_pixels = request.max_pixels,
                                         .max_side = request.max_side,
                                         .max_scans = request.max_scans,
                                         .max_frames = request.max_frames,
                                         .max_svg_elements = request.max_svg_elements,
                                         .max_svg_filters = request.max_svg_filters,
                                         .time_limit = std::chrono::milliseconds(request.time_limit_ms)};
    wire::ReplyHead head;
    head.serial = request.serial;
    std::vector<std::uint8_t> pixels;
    // Read where it stands, no further than the size the program saw.
    const auto fit = request.fit == 0 ? platform::PictureFit::square : platform::PictureFit::within;
    auto picture = decoder::decode_picture(platform::file_bytes(file, request.file_bytes), budget, request.box, fit);
    if (picture) {
      head.status = wire::Status::picture;
      head.width = picture->width;
      head.height = picture->height;
      pixels = std::move(picture->rgba);
    } else {
      head.status = status_of(picture.error());
    }
    // Held until the answer is written: no slot is free for a file the
    // decoder might have been talked into opening.
    ::close(file);
    head.last = cpu_seconds_used() >= kRetireCpu ? 1 : 0;
    if (!send_all(&head, sizeof(head)) || !send_all(pixels.data(), pixels.size())) return 0;
    if (head.last != 0) return 0;
  }
}

}  // namespace serving

int serve() { return serving::serve(); }

}  // namespace decoder
