#include "decoder/font_files.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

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

// Every right on files and folders the kernel's Landlock (of version `abi`)
// can refuse: all are refused but reading a font file.
std::uint64_t every_file_right(long abi) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // those of Landlock 1
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDevice;
  return rights;
}

// Adds a rule that lets `path` (where a link leads) be read; false when the
// file is gone or unreadable meanwhile, which leaves it out.
bool allow_reading(int ruleset, const char* path) {
  const int file = ::open(path, O_PATH | O_CLOEXEC);
  if (file < 0) return false;
  landlock_path_beneath_attr rule{.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE, .parent_fd = file};
  const long added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  ::close(file);
  return added == 0;
}

// One rule for each font file fontconfig lists, up to kMostFontFiles.
std::size_t allow_font_files(int ruleset) {
  FcPattern* any = FcPatternCreate();
  FcObjectSet* file_only = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = any != nullptr && file_only != nullptr ? FcFontList(nullptr, any, file_only) : nullptr;
  std::size_t allowed = 0;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && allowed < kMostFontFiles; ++i) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch && allow_reading(ruleset, reinterpret_cast<const char*>(path)))
      ++allowed;
  }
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
