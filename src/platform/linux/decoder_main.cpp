// vantorel-decoder: the one process that decodes pictures and icon files.
// The program starts a few of these beside itself (picture_apart.cpp) and
// hands each request over the socket on standard input, with the file's
// descriptor. Before the first byte of a request is read, the process gives
// up what a decoder fooled by a file could misuse: memory beyond a fixed
// address space, processor time, new files (every descriptor slot but the
// one a request's file takes is in use), new processes and programs
// (a seccomp filter), and privileges. What it answers is a bounded block of
// pixels; a file that crashes it, or swells or stalls it past a limit, ends
// only this process, which the program replaces.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/picture_wire.h"
#include "platform/picture.h"

namespace decoder_child {

namespace wire = platform::picture_wire;

constexpr int kSocket = STDIN_FILENO;
// The request's file takes the one free slot: while a request is served, no
// file can be opened at all.
constexpr rlim_t kDescriptors = 4;
constexpr rlim_t kAddressSpace = rlim_t{512} << 20;
// Processor seconds for the life of the process; a request gets its own
// share on top of what was used (set before each), and past kRetireCpu the
// process ends after its answer, so the next request finds a fresh one.
constexpr rlim_t kLifetimeCpu = 120;
constexpr rlim_t kRetireCpu = 60;

void say(const char* what) {
  // Standard error is the program's log; a failed write has nowhere to go.
  const std::string line = std::string("vantorel-decoder: ") + what + "\n";
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

// The loaders gdk-pixbuf keeps as modules, and the SVG drawing's fonts, are
// loaded now, while files may still be opened: afterwards none can be.
void warm_up() {
  for (const char* type : {"png", "jpeg", "gif", "bmp", "xpm", "svg"}) {
    if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr)) {
      gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
    }
  }
  constexpr std::string_view kSvg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><text x="1" y="12" font-size="10">a</text></svg>)";
  const platform::PictureBudget budget{.formats = platform::picture_format_bit(platform::PictureFormat::svg),
                                       .max_svg_elements = 8,
                                       .max_svg_filters = 0,
                                       .time_limit = std::chrono::seconds(5)};
  (void)platform::decode_picture(kSvg, budget, 16, platform::PictureFit::square);
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

// execve and every way to a new process fail; a new thread (clone with
// CLONE_THREAD) is allowed, as the libraries start their own.
bool forbid_new_processes() {
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif
  constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | EPERM;
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  auto refuse = [&](std::uint32_t nr, std::uint32_t answer) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, answer));
  };
#if defined(__x86_64__)
  // The x32 calls share the architecture's number space above this bit.
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, kRefuse));
#endif
  refuse(__NR_execve, kRefuse);
  refuse(__NR_execveat, kRefuse);
#ifdef __NR_fork
  refuse(__NR_fork, kRefuse);
#endif
#ifdef __NR_vfork
  refuse(__NR_vfork, kRefuse);
#endif
  // clone3 passes its flags in memory a filter cannot read: refused as
  // unknown, the C library falls back to clone, whose flags it can.
  refuse(__NR_clone3, SECCOMP_RET_ERRNO | ENOSYS);
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3));
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, kRefuse));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return true;
#endif
}

bool lock_down() {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  return limit(RLIMIT_CORE, 0, 0) && limit(RLIMIT_AS, kAddressSpace, kAddressSpace) &&
         limit(RLIMIT_CPU, kRetireCpu, kLifetimeCpu) && limit(RLIMIT_NOFILE, kDescriptors, kDescriptors) &&
         forbid_new_processes();
}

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
  file = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&file, CMSG_DATA(c), sizeof(int));
  const bool whole = got == static_cast<ssize_t>(sizeof(request)) && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
  if (!whole || file < 0 || request.magic != wire::kRequestMagic || request.box == 0 || request.box > wire::kMaxBox) {
    if (file >= 0) ::close(file);
    return false;
  }
  return true;
}

// At most the size the program saw, and one byte more to tell a file that grew.
std::string read_whole(int file, std::uint64_t size) {
  std::string bytes(size + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(file, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != size) return {};
  bytes.resize(got);
  return bytes;
}

bool send_all(const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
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
  for (;;) {
    wire::Request request;
    int file = -1;
    if (!receive(request, file)) return 0;
    const rlim_t used = cpu_seconds_used();
    const rlim_t share = (request.time_limit_ms + 999) / 1000 + 1;
    limit(RLIMIT_CPU, std::min(used + share, kLifetimeCpu), kLifetimeCpu);
    const platform::PictureBudget budget{.formats = request.formats,
                                         .max_pixels = request.max_pixels,
                                         .max_side = request.max_side,
                                         .max_scans = request.max_scans,
                                         .max_frames = request.max_frames,
                                         .max_svg_elements = request.max_svg_elements,
                                         .max_svg_filters = request.max_svg_filters,
                                         .time_limit = std::chrono::milliseconds(request.time_limit_ms)};
    const std::string bytes = read_whole(file, request.file_bytes);
    wire::ReplyHead head;
    std::vector<std::uint8_t> pixels;
    if (!bytes.empty()) {
      const auto fit = request.fit == 0 ? platform::PictureFit::square : platform::PictureFit::within;
      auto picture = platform::decode_picture(bytes, budget, request.box, fit);
      if (picture) {
        head.status = wire::Status::picture;
        head.width = picture->width;
        head.height = picture->height;
        pixels = std::move(picture->rgba);
      } else {
        head.status = status_of(picture.error());
      }
    }
    // Held until the answer is written: no slot is free for a file the
    // decoder might have been talked into opening.
    ::close(file);
    head.last = cpu_seconds_used() >= kRetireCpu ? 1 : 0;
    if (!send_all(&head, sizeof(head)) || !send_all(pixels.data(), pixels.size())) return 0;
    if (head.last != 0) return 0;
  }
}

}  // namespace decoder_child

int main() {
  // Only the socket and the log are kept: whatever else the program left
  // open would be a file the decoder could read or write.
  ::close_range(3, ~0u, 0);
  decoder_child::warm_up();
  if (!decoder_child::lock_down()) {
    decoder_child::say("could not set its limits; no picture is decoded");
    return 1;
  }
  return decoder_child::serve();
}
