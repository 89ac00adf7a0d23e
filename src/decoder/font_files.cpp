#include "decoder/font_files.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <linux/landlock.h>
#include <linux/openat2.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "decoder/sandbox.h"

namespace decoder {

// Named, not anonymous: files of a library share a compile unit.
namespace font_access {

// How long the threads of the warm-up are waited for, and how often looked at.
constexpr std::chrono::milliseconds kThreadsEnding{1000};
constexpr std::chrono::milliseconds kThreadsLook{2};

// Rights of later kernels than the headers this is built with know of.
constexpr std::uint64_t kTruncate = std::uint64_t{1} << 14;  // Landlock 3
constexpr std::uint64_t kIoctlDevice = std::uint64_t{1} << 15;  // Landlock 5

// The first bytes looked at to tell a font file, and those of a gzip
// stream's content (an X font, .pcf.gz or .bdf.gz).
constexpr std::size_t kHeadBytes = 16;
constexpr std::size_t kPackedBytes = 4096;
// Where a system package keeps the fonts its font folders link to
// (/usr/share/texmf, /usr/share/fonts-…, a Java's fonts): a link that leads
// into it is in place, as one that stays in a font folder is.
constexpr std::string_view kSystemFiles = "/usr/";
// Font files left out that the log names one by one; the rest are counted.
constexpr std::size_t kMostNamed = 20;

// Every right on files and folders the kernel's Landlock (of version `abi`)
// can refuse: all are refused but reading a font file.
std::uint64_t every_file_right(long abi) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // those of Landlock 1
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDevice;
  return rights;
}

// A descriptor closed when it goes.
struct Held {
  int fd = -1;
  explicit Held(int fd) : fd(fd) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (fd >= 0) ::close(fd);
  }
};

// Whether `head` begins as a font file does: TrueType and OpenType (and
// their collections), WOFF and WOFF2, Type 1 (text and PFB), and the X
// fonts PCF and BDF.
bool begins_as_a_font(std::string_view head) {
  using namespace std::string_view_literals;
  constexpr std::array kStarts = {"\x00\x01\x00\x00"sv, "OTTO"sv,           "true"sv,        "typ1"sv,     "ttcf"sv,
                                  "wOFF"sv,             "wOF2"sv,           "%!PS-AdobeFont"sv, "%!FontType1"sv, "\x80\x01"sv,
                                  "\x01" "fcp"sv,       "STARTFONT"sv};
  for (std::string_view start : kStarts)
    if (head.starts_with(start)) return true;
  return false;
}

// The first bytes of what a gzip stream holds; empty when it holds none.
std::string unpacked_head(std::string_view packed) {
  z_stream stream{};
  if (::inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  std::string out(kHeadBytes, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = ::inflate(&stream, Z_SYNC_FLUSH);
  out.resize(out.size() - stream.avail_out);
  ::inflateEnd(&stream);
  if (status != Z_OK && status != Z_STREAM_END) return {};
  return out;
}

// Whether the file held by `file` (a regular file) is a font file, by its
// first bytes; an X font packed by gzip by what it unpacks to.
bool is_font_file(int file) {
  std::string head(kHeadBytes, '\0');
  const ssize_t got = ::pread(file, head.data(), head.size(), 0);
  if (got <= 0) return false;
  head.resize(static_cast<std::size_t>(got));
  if (!head.starts_with("\x1F\x8B")) return begins_as_a_font(head);
  std::string packed(kPackedBytes, '\0');
  const ssize_t read = ::pread(file, packed.data(), packed.size(), 0);
  if (read <= 0) return false;
  packed.resize(static_cast<std::size_t>(read));
  const std::string inside = unpacked_head(packed);
  return inside.starts_with("\x01" "fcp") || inside.starts_with("STARTFONT");
}

// The folders a listed font file may be reached in through a link: the
// font folders fontconfig reads, each by where it really is, and the
// system's installed files.
std::vector<std::string> font_places() {
  std::vector<std::string> out{std::string(kSystemFiles)};
  FcStrList* dirs = FcConfigGetFontDirs(nullptr);
  for (FcChar8* dir = dirs != nullptr ? FcStrListNext(dirs) : nullptr; dir != nullptr; dir = FcStrListNext(dirs)) {
    char real[PATH_MAX];
    if (::realpath(reinterpret_cast<const char*>(dir), real) == nullptr) continue;
    std::string place = real;
    if (!place.ends_with('/')) place += '/';
    out.push_back(std::move(place));
  }
  if (dirs != nullptr) FcStrListDone(dirs);
  return out;
}

int open_held(const char* path, std::uint64_t resolve) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = resolve;
  return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
}

// A font file a listed path leads to, held by a descriptor; or why it is
// left out. The path is reached once, and every check is made on what is
// held: no magic link of /proc is followed; an ordinary link only where the
// file it leads to lies in a font folder or among the system's files (a
// link of a user's font folder that leads into the user's own files is out
// of place); and the file must be a regular file that begins as a font.
struct Judged {
  int fd = -1;
  std::string why;
};
Judged held_font(const char* path, const std::vector<std::string>& places) {
  if (path[0] != '/') return {-1, "not an absolute path"};
  bool linked = false;
  int file = open_held(path, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
  if (file < 0 && errno == ELOOP) {
    linked = true;
    file = open_held(path, RESOLVE_NO_MAGICLINKS);
  }
  if (file < 0) return {-1, std::string("openat2: ") + std::strerror(errno)};
  Held path_only(file);
  struct stat seen {};
  if (::fstat(file, &seen) != 0) return {-1, std::string("fstat: ") + std::strerror(errno)};
  if (!S_ISREG(seen.st_mode)) return {-1, "not a regular file"};
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  if (linked) {
    char real[PATH_MAX];
    const ssize_t length = ::readlink(self.c_str(), real, sizeof real - 1);
    if (length <= 0) return {-1, std::string("readlink: ") + std::strerror(errno)};
    const std::string_view where(real, static_cast<std::size_t>(length));
    bool in_place = false;
    for (const auto& place : places) in_place = in_place || where.starts_with(place);
    if (!in_place) return {-1, "a link to " + std::string(where) + ", out of the font folders"};
  }
  // Read through the descriptor held: the same file, whatever the path names now.
  const int readable = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (readable < 0) return {-1, std::string("open: ") + std::strerror(errno)};
  Held reading(readable);
  struct stat opened {};
  if (::fstat(readable, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) return {-1, "changed while looked at"};
  if (!is_font_file(readable)) return {-1, "does not begin as a font file"};
  reading.fd = -1;
  return {readable, {}};
}

// Adds a rule that lets the file held by `file` be read.
bool allow_reading(int ruleset, int file) {
  landlock_path_beneath_attr rule{.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE, .parent_fd = file};
  return ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

// One rule for each font file fontconfig lists, up to kMostFontFiles; a
// listed path that leads to no font file (the list is older than the
// folders) is left out, and said once.
std::size_t allow_font_files(int ruleset) {
  FcPattern* any = FcPatternCreate();
  FcObjectSet* file_only = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = any != nullptr && file_only != nullptr ? FcFontList(nullptr, any, file_only) : nullptr;
  const std::vector<std::string> places = font_places();
  std::size_t allowed = 0, left_out = 0;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && allowed < kMostFontFiles; ++i) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch) continue;
    const Judged font = held_font(reinterpret_cast<const char*>(path), places);
    if (font.fd < 0) {
      if (++left_out <= kMostNamed) say("font file left out (" + font.why + "): " + reinterpret_cast<const char*>(path));
      continue;
    }
    Held held(font.fd);
    if (allow_reading(ruleset, font.fd)) ++allowed;
  }
  if (left_out > kMostNamed) say(std::to_string(left_out - kMostNamed) + " more font files left out");
  if (fonts != nullptr && static_cast<std::size_t>(fonts->nfont) > kMostFontFiles)
    say("over " + std::to_string(kMostFontFiles) + " font files; SVG text is drawn in the first of them only");
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  if (file_only != nullptr) FcObjectSetDestroy(file_only);
  if (any != nullptr) FcPatternDestroy(any);
  return allowed;
}

}  // namespace font_access
bool confine_to_font_files() {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    say("no Landlock in this kernel; SVG text is drawn in the default fonts only");
    return false;
  }
  // The font library ends the threads it picked the warm-up's fonts on a
  // moment after: they are waited for, a little.
  const auto until = std::chrono::steady_clock::now() + font_access::kThreadsEnding;
  while (threads_running() != 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(font_access::kThreadsLook);
  if (threads_running() != 1) {
    say("started a thread before its lock-down; SVG text is drawn in the default fonts only");
    return false;
  }
  const landlock_ruleset_attr handled{.handled_access_fs = font_access::every_file_right(abi)};
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, 0));
  if (ruleset < 0) {
    say(std::string("landlock_create_ruleset: ") + std::strerror(errno) + "; SVG text is drawn in the default fonts only");
    return false;
  }
  font_access::allow_font_files(ruleset);
  // Landlock binds a process that cannot gain privileges (the filter needs it too).
  const bool confined = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  if (!confined) say(std::string("landlock_restrict_self: ") + std::strerror(errno) + "; SVG text is drawn in the default fonts only");
  ::close(ruleset);
  return confined;
}

}  // namespace decoder
