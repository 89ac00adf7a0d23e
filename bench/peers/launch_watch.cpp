// Launches one graphical program on the current X display and watches the
// screen's pixels: when the first frame appears, when they last changed
// before standing still for --stable-ms ("finished"), the longest pause
// between two changes until then, the resident memory of the program's whole
// process tree at that moment (summed RSS with the largest processes named,
// summed PSS, and every mapped file counted once), and the
// processor use of the tree while the window then sits idle for --idle-s.
// Prints one JSON line; ends the program's process group afterwards.
//
// A window that is still blank while its program loads also stands still:
// a still stretch counts as "finished" only when the process tree asked for
// less than --quiet-cores processors over it (time run plus time waited on a
// run queue, so a program starved on a loaded machine does not look idle).
//
//   vt-bench-launch-watch [--stable-ms 2000] [--idle-s 10] [--poll-ms 50]
//                         [--quiet-cores 0.5] [--timeout-s 180] [--frames DIR] -- PROGRAM ARGS...
//
// With --frames, every changed screen is also written to DIR as a PPM image
// named after its time since launch in milliseconds, to see what it showed
// (writing them slows the reads down). "screen_read" says how the screen
// was read: "shm" (through shared memory, the X server's MIT-SHM) or
// "socket" (XGetImage, two to five times slower a read).
//
// The program is started with VANTOREL_LAUNCH_MARKS naming a file of this
// run; Vantorel writes its start-up marks there (platform/launch_marks.h:
// one "NAME MONOTONIC_NS" a line), other programs ignore it. The first of
// each name is reported under "marks" in seconds since the launch, with
// "web-process" and "network-process": when WebKit's page and network
// processes of the tree were started (the kernel's start time, to 10 ms).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point t0, Clock::time_point t) {
  return std::chrono::duration<double>(t - t0).count();
}

// Reads the whole screen. Through a segment of shared memory when the X
// server offers one (MIT-SHM): the server copies the pixels into it, where
// a read over the socket would send them all (6 MB at 1600x1000) through
// the same server that draws the program's frames, and take 50 to 100 ms
// of it, so the screen is read two to five times as often. Else
// XGetImage.
class ScreenReader {
 public:
  ScreenReader(Display* dpy, Window root, int w, int h) : dpy_(dpy), root_(root), w_(w), h_(h) {
    if (!XShmQueryExtension(dpy)) return;
    const int screen = DefaultScreen(dpy);
    XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(DefaultDepth(dpy, screen)),
                                  ZPixmap, nullptr, &info_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!img) return;
    info_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(img->height),
                         IPC_CREAT | 0600);
    if (info_.shmid < 0) {
      XDestroyImage(img);
      return;
    }
    info_.shmaddr = img->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    info_.readOnly = False;
    // Marked for removal at once: it goes with the last process detached.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (info_.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(dpy, &info_)) {
      if (info_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info_.shmaddr);
      img->data = nullptr;
      XDestroyImage(img);
      return;
    }
    XSync(dpy, False);
    shm_ = img;
  }
  ~ScreenReader() {
    if (!shm_) return;
    XShmDetach(dpy_, &info_);
    shmdt(info_.shmaddr);
    shm_->data = nullptr;
    XDestroyImage(shm_);
  }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // The hash of one read. With `save`, the pixels of that same read are
  // also written there when their hash is not `unless`: the image kept is
  // the very screen the change was seen on.
  std::uint64_t hash(std::uint64_t unless = 0, const std::string& save = {}) {
    XImage* img = shm_;
    if (img) {
      if (!XShmGetImage(dpy_, root_, img, 0, 0, AllPlanes)) return 0;
    } else {
      img = XGetImage(dpy_, root_, 0, 0, static_cast<unsigned>(w_), static_cast<unsigned>(h_), AllPlanes, ZPixmap);
      if (!img) return 0;
    }
    std::uint64_t hash = 1469598103934665603ull;
    const auto* p = reinterpret_cast<const unsigned char*>(img->data);
    std::size_t n = static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(img->height);
    // 8 bytes at a time: enough to see any pixel change, quick on a full screen.
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + i, 8);
      hash = (hash ^ v) * 1099511628211ull;
    }
    for (; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    if (!save.empty() && hash != unless) {
      // Every pixel (a change of one pixel ends the still stretch too),
      // 24-bit as the virtual display stores them (BGRX).
      std::ofstream f(save, std::ios::binary);
      f << "P6\n" << w_ << ' ' << h_ << "\n255\n";
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
          unsigned long px = XGetPixel(img, x, y);
          char rgb[3] = {static_cast<char>((px >> 16) & 0xff), static_cast<char>((px >> 8) & 0xff), static_cast<char>(px & 0xff)};
          f.write(rgb, 3);
        }
    }
    if (img != shm_) XDestroyImage(img);
    return hash;
  }

  bool shared() const { return shm_ != nullptr; }

 private:
  Display* dpy_;
  Window root_;
  int w_, h_;
  XShmSegmentInfo info_{};
  XImage* shm_ = nullptr;
};

struct Proc {
  int pid = 0;
  int ppid = 0;
  std::string name;
  long rss_kb = 0;
  unsigned long long ticks = 0;
  unsigned long long start_ticks = 0;  // since boot
};

std::vector<Proc> all_procs() {
  std::vector<Proc> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Proc p;
    p.pid = std::atoi(name.c_str());
    p.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string x; rest >> x;) f.push_back(x);
    if (f.size() < 13) continue;
    p.ppid = std::atoi(f[1].c_str());
    p.ticks = std::strtoull(f[11].c_str(), nullptr, 10) + std::strtoull(f[12].c_str(), nullptr, 10);
    if (f.size() > 19) p.start_ticks = std::strtoull(f[19].c_str(), nullptr, 10);
    std::ifstream status(e.path() / "status");
    for (std::string l; std::getline(status, l);)
      if (l.rfind("VmRSS:", 0) == 0) p.rss_kb = std::atol(l.c_str() + 6);
    out.push_back(p);
  }
  return out;
}

std::vector<Proc> tree_of(int root) {
  auto procs = all_procs();
  std::multimap<int, const Proc*> kids;
  for (const auto& p : procs) kids.emplace(p.ppid, &p);
  std::vector<Proc> out;
  std::vector<int> todo{root};
  for (const auto& p : procs)
    if (p.pid == root) out.push_back(p);
  while (!todo.empty()) {
    int pid = todo.back();
    todo.pop_back();
    auto [a, b] = kids.equal_range(pid);
    for (auto it = a; it != b; ++it) {
      out.push_back(*it->second);
      todo.push_back(it->second->pid);
    }
  }
  return out;
}

// Nanoseconds run plus waited for a processor, over every thread of the tree.
unsigned long long tree_demand_ns(int root) {
  unsigned long long sum = 0;
  for (const auto& p : tree_of(root)) {
    std::error_code ec;
    for (const auto& t : fs::directory_iterator(fs::path("/proc") / std::to_string(p.pid) / "task", ec)) {
      std::ifstream f(t.path() / "schedstat");
      unsigned long long run = 0, wait = 0;
      if (f >> run >> wait) sum += run + wait;
    }
  }
  return sum;
}

unsigned long long tree_ticks(int root) {
  unsigned long long sum = 0;
  for (const auto& p : tree_of(root)) sum += p.ticks;
  return sum;
}

// The tree's memory two more ways than summed RSS, from each process's
// smaps: PSS (a page shared by N processes counts 1/N, also when the
// others are outside the tree), and every mapped file counted once, at the
// largest size any process of the tree holds of it, plus each process's
// anonymous, shared-memory and relocated (private dirty) pages.
struct TreeMemory {
  long pss_kb = 0;
  long once_kb = 0;
};

TreeMemory tree_memory(const std::vector<int>& pids) {
  TreeMemory out;
  std::map<std::string, long> file_kb;  // clean pages of each mapped file, largest in any process
  for (int pid : pids) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, path;
    bool is_file = false;
    long rss = 0, dirty = 0;
    std::map<std::string, long> clean;
    auto close_mapping = [&] {
      if (is_file) {
        clean[path] += rss - dirty;
        out.once_kb += dirty;
      } else {
        out.once_kb += rss;
      }
      rss = dirty = 0;
    };
    bool any = false;
    while (std::getline(smaps, line)) {
      const auto colon = line.find(':');
      const auto space = line.find(' ');
      if (space != std::string::npos && (colon == std::string::npos || colon > space)) {
        // A mapping's header: "start-end perms offset dev inode [path]".
        if (any) close_mapping();
        any = true;
        std::istringstream head(line);
        std::string range, perms, offset, dev, inode;
        head >> range >> perms >> offset >> dev >> inode;
        std::getline(head >> std::ws, path);
        is_file = !path.empty() && path[0] == '/' && path.rfind("/SYSV", 0) != 0 && path.rfind("/memfd:", 0) != 0 &&
                  path.rfind("/dev/shm", 0) != 0;
        continue;
      }
      if (line.rfind("Rss:", 0) == 0) rss = std::atol(line.c_str() + 4);
      else if (line.rfind("Pss:", 0) == 0) out.pss_kb += std::atol(line.c_str() + 4);
      else if (line.rfind("Private_Dirty:", 0) == 0) dirty = std::atol(line.c_str() + 14);
    }
    if (any) close_mapping();
    for (const auto& [name, kb] : clean) file_kb[name] = std::max(file_kb[name], kb);
  }
  for (const auto& [name, kb] : file_kb) out.once_kb += kb;
  return out;
}

std::string json_text(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    o += c;
  }
  return o + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  int stable_ms = 2000, idle_s = 10, poll_ms = 50, timeout_s = 180;
  double quiet_cores = 0.5;
  std::string frames;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") { ++i; break; }
    if (i + 1 >= argc) break;
    if (a == "--stable-ms") stable_ms = std::atoi(argv[++i]);
    else if (a == "--idle-s") idle_s = std::atoi(argv[++i]);
    else if (a == "--poll-ms") poll_ms = std::atoi(argv[++i]);
    else if (a == "--timeout-s") timeout_s = std::atoi(argv[++i]);
    else if (a == "--quiet-cores") quiet_cores = std::atof(argv[++i]);
    else if (a == "--frames") frames = argv[++i];
    else break;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: vt-bench-launch-watch [--stable-ms N] [--idle-s N] [--poll-ms N] [--timeout-s N] -- PROGRAM ARGS...\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "vt-bench-launch-watch: no X display\n");
    return 2;
  }
  Window root = DefaultRootWindow(dpy);
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, root, &attrs);
  // Ends before the display is closed (its segment is detached through it).
  auto reader = std::make_unique<ScreenReader>(dpy, root, attrs.width, attrs.height);
  const bool shared_read = reader->shared();
  const std::uint64_t blank = reader->hash();

  char marks_path[] = "/tmp/vt-launch-marks.XXXXXX";
  if (const int fd = mkstemp(marks_path); fd >= 0) close(fd);
  else marks_path[0] = '\0';

  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const auto t0 = Clock::now();
  const double t0_boot_s = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9;
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    if (marks_path[0]) setenv("VANTOREL_LAUNCH_MARKS", marks_path, 1);
    // Standard output is this program's one line of results: what the
    // launched program writes there (its log) goes to standard error.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(argv[i], argv + i);
    std::perror("exec");
    _exit(127);
  }
  setpgid(child, child);

  const long ticks_per_s = sysconf(_SC_CLK_TCK);
  // The tree's processor demand, sampled every 250 ms: (time, ns).
  std::vector<std::pair<Clock::time_point, unsigned long long>> cpu{{t0, 0}};
  std::uint64_t last = blank;
  Clock::time_point first{}, last_change{};
  bool appeared = false, finished = false, exited = false;
  double max_gap = 0;
  // The longest time between two reads of the screen from the first frame
  // on: no pause shorter than this can be seen (a full-screen read is not
  // free, and the machine's load stretches it).
  double max_read_gap = 0;
  Clock::time_point last_read{};
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    const auto now = Clock::now();
    int status = 0;
    if (!exited && waitpid(child, &status, WNOHANG) == child) exited = true;
    std::uint64_t h = reader->hash(
        last, frames.empty() ? std::string() : frames + "/" + std::to_string(static_cast<long>(seconds_since(t0, now) * 1000)) + ".ppm");
    if (appeared) max_read_gap = std::max(max_read_gap, seconds_since(last_read, now));
    last_read = now;
    if (h != last) {
      if (!appeared) { appeared = true; first = now; }
      else max_gap = std::max(max_gap, seconds_since(last_change, now));
      last_change = now;
      last = h;
    }
    if (now - cpu.back().first >= std::chrono::milliseconds(250)) cpu.emplace_back(now, tree_demand_ns(child));
    if (appeared && std::chrono::duration_cast<std::chrono::milliseconds>(now - last_change).count() >= stable_ms) {
      // Processor use since the first sample taken after the last change.
      auto from = std::find_if(cpu.begin(), cpu.end(), [&](const auto& c) { return c.first >= last_change; });
      double used = 0;
      if (from != cpu.end() && from + 1 < cpu.end())
        used = static_cast<double>(cpu.back().second - from->second) / 1e9 /
               std::max(1e-3, seconds_since(from->first, cpu.back().first));
      if (used < quiet_cores) {
        finished = true;
        break;
      }
    }
    if (exited || seconds_since(t0, now) > timeout_s) break;
  }

  long rss_kb = 0;
  std::map<std::string, long> by_name;
  std::vector<int> tree_pids;
  std::map<std::string, double> started;  // helper processes' start, seconds since the launch
  for (const auto& p : tree_of(child)) {
    const char* helper = p.name == "WebKitWebProces" ? "web-process" : p.name == "WebKitNetworkPr" ? "network-process" : nullptr;
    if (helper && p.start_ticks) {
      const double at = static_cast<double>(p.start_ticks) / static_cast<double>(ticks_per_s) - t0_boot_s;
      if (!started.count(helper) || at < started[helper]) started[helper] = at;
    }
    rss_kb += p.rss_kb;
    by_name[p.name] += p.rss_kb;
    tree_pids.push_back(p.pid);
  }
  const TreeMemory memory = tree_memory(tree_pids);
  const auto idle_from = Clock::now();
  const auto ticks0 = tree_ticks(child);
  std::this_thread::sleep_for(std::chrono::seconds(idle_s));
  const auto ticks1 = tree_ticks(child);
  const double idle_cores =
      static_cast<double>(ticks1 - ticks0) / static_cast<double>(ticks_per_s) / seconds_since(idle_from, Clock::now());
  // Whether the screen still changes while nobody touches it.
  const bool still = reader->hash() == last;
  reader.reset();

  kill(-child, SIGTERM);
  for (int k = 0; k < 40; ++k) {
    if (waitpid(child, nullptr, WNOHANG) == child) { exited = true; break; }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!exited) {
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  XCloseDisplay(dpy);

  std::vector<std::pair<long, std::string>> big;
  for (const auto& [n, kb] : by_name) big.emplace_back(kb, n);
  std::sort(big.rbegin(), big.rend());
  std::printf("{\"finished\":%s,\"appear_s\":%.3f,\"finish_s\":%.3f,\"max_gap_ms\":%.0f,\"read_gap_ms\":%.0f,\"screen_read\":\"%s\",\"rss_mb\":%.1f,"
              "\"pss_mb\":%.1f,\"once_mb\":%.1f,\"idle_cores\":%.3f,\"idle_screen_still\":%s,\"procs\":{",
              finished ? "true" : "false", appeared ? seconds_since(t0, first) : -1.0,
              appeared ? seconds_since(t0, last_change) : -1.0, max_gap * 1000, max_read_gap * 1000, shared_read ? "shm" : "socket", rss_kb / 1024.0,
              memory.pss_kb / 1024.0, memory.once_kb / 1024.0, idle_cores, still ? "true" : "false");
  for (std::size_t k = 0; k < big.size() && k < 4; ++k)
    std::printf("%s%s:%.1f", k ? "," : "", json_text(big[k].second).c_str(), big[k].first / 1024.0);
  std::printf("},\"marks\":{");
  const auto t0_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
  std::map<std::string, long long> marks;
  std::vector<std::string> order;
  if (marks_path[0]) {
    std::ifstream in(marks_path);
    std::string name;
    long long at = 0;
    while (in >> name >> at)
      if (marks.emplace(name, at).second) order.push_back(name);
    unlink(marks_path);
  }
  bool comma = false;
  for (const auto& [name, at] : started) {
    std::printf("%s%s:%.3f", comma ? "," : "", json_text(name).c_str(), at);
    comma = true;
  }
  for (const auto& name : order) {
    std::printf("%s%s:%.3f", comma ? "," : "", json_text(name).c_str(), static_cast<double>(marks[name] - t0_ns) / 1e9);
    comma = true;
  }
  std::printf("}}\n");
  return finished ? 0 : 1;
}
