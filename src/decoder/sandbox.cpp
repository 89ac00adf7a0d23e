#include "decoder/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/decode.h"

namespace decoder {

// Named, not anonymous: files of a library share a compile unit.
namespace sandbox {

// The request's file takes the one free slot: while a request is served, no
// file can be opened at all.
constexpr rlim_t kDescriptors = 4;
constexpr rlim_t kAddressSpace = rlim_t{512} << 20;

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
  (void)decode_picture(kSvg, budget, 16, platform::PictureFit::square);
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

}  // namespace sandbox

void say(std::string_view what) {
  // Standard error is the program's log; a failed write has nowhere to go.
  const std::string line = "vantorel-decoder: " + std::string(what) + "\n";
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

bool start_up() {
  // Only the socket and the log are kept: whatever else the program left
  // open would be a file the decoder could read or write.
  ::close_range(3, ~0u, 0);
  sandbox::warm_up();
  if (!sandbox::lock_down()) {
    say("could not set its limits; no picture is decoded");
    return false;
  }
  return true;
}

}  // namespace decoder
