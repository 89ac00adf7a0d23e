#include "decoder/sandbox.h"

#include <fcntl.h>
#include <malloc.h>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder/font_files.h"
#include "decoder/warm_up.h"

namespace decoder {

// Named, not anonymous: files of a library share a compile unit.
namespace sandbox {

// The request's file takes the one free slot: while a request is served, no
// file can be opened at all (the filter refuses every call that opens one,
// this limit would stop the next). Where the process may read its font
// files (font_files.h), one more: the font file being loaded, which the
// font library closes once it has mapped it.
constexpr rlim_t kDescriptors = 4;
constexpr rlim_t kDescriptorsWithFonts = 5;
// Flags of an open that would write, create, or hold a file without
// reading it: refused, whatever Landlock would say.
constexpr scmp_datum_t kNotReadOnly = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_PATH | (O_TMPFILE & ~O_DIRECTORY);

// What the process is given beyond the calls every decoder makes.
struct Reach {
  bool font_files = false;  // confined by Landlock to reading its font files
};
constexpr rlim_t kAddressSpace = rlim_t{512} << 20;
// Threads of the SVG library's pool, which it draws filters on.
constexpr const char* kPoolThreads = "4";
// Threads the process may run at once: its own, the pool's, and the few
// the font library starts for a while as it picks fonts for text.
constexpr rlim_t kMostThreads = 16;

std::string failed(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

// One call a warm decoder may make, with the conditions on its arguments.
struct Allowed {
  int call;
  std::vector<scmp_arg_cmp> when;
};

// Everything a warm decoder does, and nothing more: every other call fails
// with EPERM (a library that tries one gets an error, not a crash). No call
// that opens or makes a descriptor, no socket, no signal to another process,
// no ptrace or process_vm_*, no prctl (a parent-death signal stays set), no
// new program or process, no executable memory, no limit but the processor
// time's.
std::vector<Allowed> allowed_calls(pid_t self, Reach reach) {
  const scmp_arg_cmp no_exec = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
  std::vector<Allowed> allowed = {
      // The request, with its file's descriptor, and the answer: on the
      // socket only, which is connected (no address).
      {SCMP_SYS(recvmsg), {SCMP_A0(SCMP_CMP_EQ, kSocket)}},
      {SCMP_SYS(sendto), {SCMP_A0(SCMP_CMP_EQ, kSocket), SCMP_A4(SCMP_CMP_EQ, 0)}},
      // The request's file, read where it stands and closed once answered.
      {SCMP_SYS(pread64), {}},
      {SCMP_SYS(read), {}},
      {SCMP_SYS(close), {}},
      // The log: standard output and error, where the libraries write their
      // complaints (a panic's message among them).
      {SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, STDOUT_FILENO)}},
      {SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)}},
      // Memory, never executable: the allocators, and the stacks of threads.
      {SCMP_SYS(brk), {}},
      {SCMP_SYS(mmap), {no_exec}},
      {SCMP_SYS(mprotect), {no_exec}},
      {SCMP_SYS(munmap), {}},
      {SCMP_SYS(mremap), {}},
      {SCMP_SYS(madvise), {}},
      // Threads: the SVG library draws filters on a pool of threads it
      // starts when it first needs them, and the font library picks fonts
      // on threads of its own (clone with CLONE_THREAD only: no new
      // process; at most kMostThreads at once), which wait on futexes,
      // yield and read how many processors they may use. A thread
      // registers its robust futex list and restartable sequences as it
      // starts, and blocks signals around its start.
      {SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)}},
      {SCMP_SYS(futex), {}},
      {SCMP_SYS(set_robust_list), {}},
      {SCMP_SYS(rseq), {}},
      {SCMP_SYS(sched_yield), {}},
      {SCMP_SYS(sched_getaffinity), {}},
      {SCMP_SYS(rt_sigprocmask), {}},
      {SCMP_SYS(gettid), {}},
      {SCMP_SYS(exit), {}},
      {SCMP_SYS(exit_group), {}},
      // Clocks, for the deadline between chunks (read without a call where
      // the kernel maps them in) and the threads' timed waits.
      {SCMP_SYS(clock_gettime), {}},
      {SCMP_SYS(clock_getres), {}},
      {SCMP_SYS(gettimeofday), {}},
      {SCMP_SYS(nanosleep), {}},
      {SCMP_SYS(clock_nanosleep), {}},
      {SCMP_SYS(restart_syscall), {}},
      // Processor time: read before each request, and the request's share
      // set as the soft limit of RLIMIT_CPU (no other limit may change).
      {SCMP_SYS(getrusage), {}},
      {SCMP_SYS(prlimit64), {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A1(SCMP_CMP_EQ, RLIMIT_CPU)}},
      // The SVG library seeds its hash tables.
      {SCMP_SYS(getrandom), {}},
      // A library that gives up aborts: a signal to this process only.
      {SCMP_SYS(getpid), {}},
      {SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(self))}},
      {SCMP_SYS(rt_sigaction), {}},
      {SCMP_SYS(rt_sigreturn), {}},
  };
  if (reach.font_files) {
    // A font file opened for reading (Landlock refuses any other file), and
    // looked at through its descriptor as the font library maps it.
    allowed.push_back({SCMP_SYS(openat), {SCMP_A2(SCMP_CMP_MASKED_EQ, kNotReadOnly, 0)}});
    allowed.push_back({SCMP_SYS(fstat), {}});
  }
  return allowed;
}

// The C library looks at a descriptor with newfstatat and an empty path,
// a call that could as well look at any file by name: the filter traps it,
// and this answers the empty path's form by fstat on the descriptor and
// refuses any other. A handler replaced by a taken-over decoder can still
// make only the calls the filter allows.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kStatTrapped = true;
void answer_stat(int, siginfo_t* info, void* context) {
  auto* registers = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  greg_t* r = registers->uc_mcontext.gregs;
  const auto arg = [r](int n) { return static_cast<unsigned long>(r[std::array{REG_RDI, REG_RSI, REG_RDX, REG_R10}[n]]); };
  greg_t& result = r[REG_RAX];
#elif defined(__aarch64__)
  const auto arg = [registers](int n) { return static_cast<unsigned long>(registers->uc_mcontext.regs[n]); };
  auto& result = registers->uc_mcontext.regs[0];
#endif
  const int saved = errno;
  long answer = -EPERM;
  const auto* path = reinterpret_cast<const char*>(arg(1));
  if (info->si_syscall == SYS_newfstatat && (arg(3) & AT_EMPTY_PATH) != 0 && path != nullptr && path[0] == '\0') {
    answer = ::syscall(SYS_fstat, static_cast<int>(arg(0)), reinterpret_cast<struct stat*>(arg(2)));
    if (answer < 0) answer = -errno;
  }
  result = answer;
  errno = saved;
}
#else
// Where the registers of a trapped call are not known here, nothing is
// trapped, and no file is opened after the lock-down.
constexpr bool kStatTrapped = false;
void answer_stat(int, siginfo_t*, void*) {}
#endif

// The trap's handler, for every thread, before the filter is loaded.
std::expected<void, std::string> trap_stat(scmp_filter_ctx filter) {
  struct sigaction action {};
  action.sa_sigaction = answer_stat;
  action.sa_flags = SA_SIGINFO;
  if (::sigaction(SIGSYS, &action, nullptr) != 0) return std::unexpected(failed("sigaction SIGSYS"));
  if (int rc = seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 0); rc != 0)
    return std::unexpected("seccomp_rule_add newfstatat: " + std::string(std::strerror(-rc)));
  return {};
}

// Loads the allow-list for every thread of the process (a library may have
// started one while warming up); a call of another architecture ends it.
std::expected<void, std::string> install_filter(Reach reach) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (filter == nullptr) return std::unexpected("seccomp_init failed");
  struct Release {
    scmp_filter_ctx filter;
    ~Release() { seccomp_release(filter); }
  } release{filter};
  if (int rc = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS); rc != 0)
    return std::unexpected("seccomp_attr_set: " + std::string(std::strerror(-rc)));
  if (int rc = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1); rc != 0)
    return std::unexpected("seccomp_attr_set: " + std::string(std::strerror(-rc)));
  // clone3 passes its flags in memory a filter cannot read: refused as
  // unknown, the C library falls back to clone, whose flags it can.
  if (int rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0); rc != 0)
    return std::unexpected("seccomp_rule_add clone3: " + std::string(std::strerror(-rc)));
  // fontconfig asks whether each font file may be read before it picks a
  // font for text: answered yes without a look at the file system (nothing
  // is learnt of any file). A font the warm-up did not map is opened for
  // reading where the process may read its font files; elsewhere it cannot
  // be opened, and its text is not drawn.
  for (int call : {SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2)})
    if (int rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(0), call, 0); rc != 0)
      return std::unexpected("seccomp_rule_add access: " + std::string(std::strerror(-rc)));
  if (reach.font_files)
    if (auto trapped = trap_stat(filter); !trapped) return trapped;
  for (const auto& [call, when] : allowed_calls(::getpid(), reach)) {
    if (int rc = seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, static_cast<unsigned>(when.size()), when.data()); rc != 0) {
      char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
      std::string text = "seccomp_rule_add " + std::string(name != nullptr ? name : "?") + ": " + std::strerror(-rc);
      std::free(name);
      return std::unexpected(text);
    }
  }
  if (int rc = seccomp_load(filter); rc != 0) return std::unexpected("seccomp_load: " + std::string(std::strerror(-rc)));
  return {};
}

// No capability stays, even when the program runs as root: a limit set
// below cannot be raised again.
std::expected<void, std::string> drop_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capset, &header, none) != 0) return std::unexpected(failed("capset"));
  return {};
}

std::expected<void, std::string> lock_down(Reach reach) {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return std::unexpected(failed("prctl PR_SET_NO_NEW_PRIVS"));
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return std::unexpected(failed("prctl PR_SET_DUMPABLE"));
  if (auto dropped = drop_capabilities(); !dropped) return dropped;
  const rlim_t descriptors = reach.font_files ? kDescriptorsWithFonts : kDescriptors;
  const std::pair<int, rlim_t> limits[] = {{RLIMIT_CORE, 0}, {RLIMIT_AS, kAddressSpace}, {RLIMIT_NOFILE, descriptors}};
  for (const auto& [resource, value] : limits)
    if (!limit(resource, value, value)) return std::unexpected(failed("setrlimit"));
  if (!limit(RLIMIT_CPU, kRetireCpu, kLifetimeCpu)) return std::unexpected(failed("setrlimit"));
  return install_filter(reach);
}

// The kernel counts the threads of a user's processes in each user
// namespace apart: in a namespace of its own, RLIMIT_NPROC caps this
// process's threads alone (the limit of a user's processes everywhere
// would be no cap on one). The kernel counts no thread of root's: a
// decoder of a program run as root has no cap. Said on the log when
// there is no namespace to be had; the decoder then runs uncapped.
void cap_threads() {
  if (::unshare(CLONE_NEWUSER) != 0) {
    say(failed("unshare CLONE_NEWUSER") + "; its threads are not capped");
    return;
  }
  if (!limit(RLIMIT_NPROC, kMostThreads, kMostThreads)) say(failed("setrlimit RLIMIT_NPROC") + "; its threads are not capped");
}

}  // namespace sandbox

void say(std::string_view what) {
  // Standard error is the program's log; a failed write has nowhere to go.
  const std::string line = "vantorel-decoder: " + std::string(what) + "\n";
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

std::size_t threads_running() {
  std::error_code ec;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator task("/proc/self/task", ec), end; !ec && task != end; task.increment(ec)) ++count;
  return ec ? 0 : count;
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

bool start_up(pid_t parent) {
  // First, while it runs one thread, and before the parent-death signal,
  // which a change of credentials would clear.
  sandbox::cap_threads();
  // Killed when the program ends, however it ends; a program already gone
  // (the decoder was adopted meanwhile) starts nothing.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) {
    say(sandbox::failed("prctl PR_SET_PDEATHSIG") + "; no picture is decoded");
    return false;
  }
  if (::getppid() != parent) {
    say("the program that started it is gone");
    return false;
  }
  // Only the socket and the log are kept: whatever else the program left
  // open would be a file the decoder could read or write.
  ::close_range(3, ~0u, 0);
  // The threads below allocate from the one heap: an arena of its own for
  // each would reserve 64 MiB of the address space (kAddressSpace) apiece.
  ::mallopt(M_ARENA_MAX, 1);
  // The SVG library's pool of threads: a few, whatever the processors.
  ::setenv("RAYON_NUM_THREADS", sandbox::kPoolThreads, 1);
  warm_up();
  sandbox::Reach reach;
  reach.font_files = sandbox::kStatTrapped && confine_to_font_files();
  if (auto locked = sandbox::lock_down(reach); !locked) {
    say("could not lock itself down (" + locked.error() + "); no picture is decoded");
    return false;
  }
  return true;
}

}  // namespace decoder
