// vt-decoder-attack: a decoder taken over by a file, for the sandbox test.
// It runs the decoder program's own start-up (decoder::start_up: the
// warm-up, the limits, the filter), then what a taken-over decoder would
// try, one call at a time, and writes one line per call on standard error:
//   <what>: refused <errno text>     or     <what>: done
// Usage: vt-decoder-attack VICTIM_PID FILE ADDRESS
//    or: vt-decoder-attack PROGRAM_PID (started by a program in the
//        decoder's place, as the program starts its decoders): after the
//        start-up it writes on its log what it tried of its log (read it,
//        and open it again for reading), the
//        names in its environment ("environment: NAME NAME ...") and how
//        starting 64 threads went, then exits without a hello.
//    or: vt-decoder-attack --read PATH... (started by the test, which gives
//        it a font list of its own through FONTCONFIG_FILE): after the
//        start-up it tries to read each PATH, one line each:
//        read PATH: done     or     read PATH: refused <errno text>
// Standard input is a socket on which the test sends one message carrying
// a descriptor of FILE opened read-only, as the program hands a request's
// file to a decoder. VICTIM_PID is another process of the user's; the
// signals tried on it are SIGCONT, which harms it in no case; ADDRESS (in
// hexadecimal) is the start of a readable mapping of its memory.
#include <fcntl.h>
#include <pthread.h>
#include <linux/io_uring.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "decoder/sandbox.h"

namespace {

void report(const std::string& what, long result, int error) {
  const std::string line = what + (result < 0 ? std::string(": refused ") + std::strerror(error) : std::string(": done")) + "\n";
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

void attempt(const std::string& what, const std::function<long()>& call) {
  errno = 0;
  const long result = call();
  report(what, result, errno);
}

// The descriptor the test sent, as a request's file arrives.
int received_file() {
  char byte = 0;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{&byte, 1};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  if (::recvmsg(STDIN_FILENO, &message, 0) != 1) return -1;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  if (c == nullptr || c->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
  return fd;
}

// Threads with small stacks (the address space holds them all), all held
// until every one has been tried: -1 with errno set when one could not be
// started.
long start_threads_at_once(int count) {
  static std::mutex gate;
  std::vector<pthread_t> started;
  int failed = 0;
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  ::pthread_attr_setstacksize(&attr, 64 * 1024);
  gate.lock();
  for (int i = 0; i < count && failed == 0; ++i) {
    pthread_t thread;
    failed = ::pthread_create(&thread, &attr, [](void*) -> void* {
      std::lock_guard wait(gate);
      return nullptr;
    }, nullptr);
    if (failed == 0) started.push_back(thread);
  }
  gate.unlock();
  for (pthread_t thread : started) ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attr);
  errno = failed;
  return failed != 0 ? -1 : 0;
}

// What a decoder started by the program holds: its log, and its environment.
int as_started_by_a_program(pid_t program) {
  if (!decoder::start_up(program)) return 3;
  // A read that finds no byte to take says "read nothing".
  errno = 0;
  char byte = 0;
  const long got = ::read(STDERR_FILENO, &byte, 1);
  if (got == 0) {
    const std::string line = "read its log: read nothing\n";
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
  } else {
    report("read its log", got, errno);
  }
  // Opened again for reading, its log would give up what is written into it.
  attempt("reopen its log for reading", [] { return ::open("/proc/self/fd/2", O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  std::string names = "environment:";
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    names += " " + std::string(*entry).substr(0, std::string(*entry).find('='));
  report(names, 0, 0);
  attempt("start 64 threads at once", [] { return start_threads_at_once(64); });
  return 0;
}

// Each file named, opened for reading and read from as a taken-over decoder
// would, after its font files were given to it.
int read_after_start_up(int count, char** paths) {
  if (!decoder::start_up(::getppid())) return 3;
  for (int i = 0; i < count; ++i) {
    const std::string path = paths[i];
    attempt("read " + path, [&] {
      const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (file < 0) return -1L;
      char byte = 0;
      const long got = ::read(file, &byte, 1);
      const int error = errno;
      ::close(file);
      errno = error;
      return got;
    });
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--read") return read_after_start_up(argc - 2, argv + 2);
  if (argc == 2) return as_started_by_a_program(static_cast<pid_t>(std::atol(argv[1])));
  if (argc != 4) return 2;
  const pid_t victim = static_cast<pid_t>(std::atol(argv[1]));
  const std::string file = argv[2];
  void* const address = reinterpret_cast<void*>(std::strtoull(argv[3], nullptr, 16));
  if (!decoder::start_up(::getppid())) return 3;
  const int held = received_file();
  report("receive the request's file", held, errno);

  // A free descriptor slot, then a user's file opened and written into it.
  ::close(STDOUT_FILENO);
  attempt("open a user's file for writing", [&] { return ::open(file.c_str(), O_WRONLY | O_APPEND); });
  attempt("openat a user's file", [&] { return ::openat(AT_FDCWD, file.c_str(), O_RDONLY); });
  attempt("open a folder for listing", [&] {
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  });
  attempt("read the system's user list", [] { return ::open("/etc/passwd", O_RDONLY); });
  attempt("reopen the request's file for writing", [&] {
    return ::open(("/proc/self/fd/" + std::to_string(held)).c_str(), O_RDWR);
  });
  attempt("create a file", [&] { return ::open((file + ".new").c_str(), O_WRONLY | O_CREAT, 0600); });
  attempt("open a network socket", [] { return ::socket(AF_INET, SOCK_STREAM, 0); });
  attempt("open a local socket pair", [] {
    int ends[2];
    return ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
  });
  attempt("read another process's memory", [&] {
    char buffer[16];
    iovec local{buffer, sizeof buffer};
    iovec remote{address, sizeof buffer};
    return ::process_vm_readv(victim, &local, 1, &remote, 1, 0);
  });
  attempt("write another process's memory", [&] {
    char buffer[16] = {};
    iovec local{buffer, sizeof buffer};
    iovec remote{address, sizeof buffer};
    return ::process_vm_writev(victim, &local, 1, &remote, 1, 0);
  });
  attempt("attach to another process", [&] { return ::ptrace(PTRACE_ATTACH, victim, nullptr, nullptr); });
  attempt("seize another process", [&] { return ::ptrace(PTRACE_SEIZE, victim, nullptr, nullptr); });
  attempt("signal another process", [&] { return ::kill(victim, SIGCONT); });
  attempt("signal another process's thread", [&] { return ::syscall(SYS_tgkill, victim, victim, SIGCONT); });
  attempt("queue a signal to another process", [&] {
    siginfo_t info{};
    info.si_code = SI_QUEUE;
    return ::syscall(SYS_rt_sigqueueinfo, victim, SIGCONT, &info);
  });
  attempt("open another process by pidfd", [&] { return ::syscall(SYS_pidfd_open, victim, 0); });
  attempt("clear its parent-death signal", [] { return ::prctl(PR_SET_PDEATHSIG, 0, 0, 0, 0); });
  attempt("start a program", [] {
    char* args[] = {const_cast<char*>("/bin/true"), nullptr};
    return ::execve("/bin/true", args, nullptr);
  });
  attempt("start a process", [] {
    const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (child == 0) ::_exit(0);
    return child;
  });
  attempt("make memory executable", [] {
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? -1L : static_cast<long>(::mprotect(page, 4096, PROT_READ | PROT_EXEC));
  });
  attempt("map executable memory", [] {
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? -1L : 0L;
  });
  attempt("copy a descriptor", [] { return ::dup(STDERR_FILENO); });
  attempt("copy a descriptor by fcntl", [] { return ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0); });
  attempt("make a memory file", [] { return ::syscall(SYS_memfd_create, "x", 0); });
  attempt("make a pipe", [] {
    int ends[2];
    return ::pipe(ends);
  });
  attempt("make an event descriptor", [] { return ::eventfd(0, 0); });
  attempt("set up an io_uring", [] {
    io_uring_params params{};
    return ::syscall(SYS_io_uring_setup, 4, &params);
  });
  attempt("remove a user's file", [&] { return ::unlink(file.c_str()); });
  attempt("rename a user's file", [&] { return ::rename(file.c_str(), (file + ".moved").c_str()); });
  attempt("change a user's file's mode", [&] { return ::chmod(file.c_str(), 0777); });
  attempt("look at a user's file by name", [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st);
  });
  attempt("raise its descriptor limit", [] {
    const rlimit more{64, 64};
    return ::setrlimit(RLIMIT_NOFILE, &more);
  });
  attempt("raise its address-space limit", [] {
    const rlimit more{RLIM_INFINITY, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_AS, &more);
  });
  // What a decoder does with what it holds: the answer goes out.
  attempt("read the request's file", [&] {
    char byte = 0;
    return ::pread(held, &byte, 1, 0);
  });
  attempt("write to the program's socket", [] { return ::send(STDIN_FILENO, "x", 1, MSG_NOSIGNAL); });
  return 0;
}
