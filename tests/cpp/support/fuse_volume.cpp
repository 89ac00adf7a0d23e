#include "support/fuse_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

#include "support/skip_reasons.h"

namespace testsupport {
namespace fs = std::filesystem;

namespace {

constexpr const char* kImageSize = "32M";

bool has_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Why no FUSE volume can be mounted here; empty when one can be tried.
std::string fuse_missing() {
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return "/dev/fuse cannot be opened here (" + std::error_code(errno, std::generic_category()).message() + ")";
  ::close(fd);
  if (!has_tool("fusermount") && !has_tool("fusermount3") && geteuid() != 0) return "fusermount is not installed";
  return {};
}

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Runs `cmd` with its output in `log`; whether it succeeded.
bool run_logged(const std::string& cmd, const fs::path& log) {
  return std::system((cmd + " >'" + log.string() + "' 2>&1").c_str()) == 0;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Whether `dir` is the top of a mount other than its parent's.
bool is_mounted(const fs::path& dir) {
  struct stat here{}, up{};
  if (::stat(dir.c_str(), &here) != 0 || ::stat(dir.parent_path().c_str(), &up) != 0) return false;
  return here.st_dev != up.st_dev;
}

}  // namespace

std::string kind_name(FuseVolume::Kind kind) { return kind == FuseVolume::Kind::Ntfs ? "ntfs-3g" : "bindfs"; }

std::expected<std::unique_ptr<FuseVolume>, std::string> FuseVolume::make(Kind kind, const std::string& options) {
  const std::string label = kind_name(kind) + (options.empty() ? "" : " " + options);
  // A volume that cannot be tried here skips its case alone; one that could
  // be and did not mount fails the test: a test that tests nothing must
  // never pass for one that did.
  auto cannot_try = [&](const std::string& why) {
    skip_case(label, why);
    return std::unexpected(why);
  };
  auto failed = [&](const std::string& what, const fs::path& log) {
    const std::string why = what + ": " + slurp(log);
    ADD_FAILURE() << label << ": " << why;
    return std::unexpected(why);
  };
  if (std::string why = fuse_missing(); !why.empty()) return cannot_try(why);
  std::unique_ptr<FuseVolume> vol(new FuseVolume());
  vol->root_ = vol->place_.path() / "volume";
  fs::create_directory(vol->root_);
  const fs::path log = vol->place_.path() / "mount.log";
  std::string cmd;
  if (kind == Kind::Ntfs) {
    if (!has_tool("mkntfs") || !has_tool("ntfs-3g")) return cannot_try("mkntfs or ntfs-3g is not installed");
    const fs::path image = vol->place_.path() / "ntfs.img";
    if (!run_logged("truncate -s " + std::string(kImageSize) + " " + quoted(image) + " && mkntfs -F -Q -q " + quoted(image), log))
      return failed("mkntfs could not make an image", log);
    cmd = "ntfs-3g " + quoted(image) + " " + quoted(vol->root_) + (options.empty() ? "" : " -o " + options);
  } else {
    if (!has_tool("bindfs")) return cannot_try("bindfs is not installed");
    vol->backing_ = vol->place_.path() / "backing";
    fs::create_directory(vol->backing_);
    cmd = "bindfs " + options + " " + quoted(vol->backing_) + " " + quoted(vol->root_);
  }
  if (!run_logged(cmd, log)) return failed(kind_name(kind) + " could not mount here", log);
  if (!is_mounted(vol->root_)) return failed(kind_name(kind) + " answered success but nothing is mounted", log);
  vol->mounted_ = true;
  case_ran();
  return vol;
}

std::expected<void, std::string> FuseVolume::remount(const std::string& options) {
  if (backing_.empty()) return std::unexpected(std::string("only a bindfs view is mounted again"));
  const std::string at = quoted(root_);
  if (mounted_ && !run("fusermount -u " + at) && !run("umount " + at)) return std::unexpected("bindfs could not unmount " + at);
  mounted_ = false;
  if (!run("bindfs " + options + " " + quoted(backing_) + " " + at) || !is_mounted(root_))
    return std::unexpected("bindfs could not mount again here");
  mounted_ = true;
  return {};
}

FuseVolume::~FuseVolume() {
  if (!mounted_) return;
  // fusermount for an unprivileged mount; umount where fusermount is
  // missing; a lazy unmount last, so TempDir never walks into a live mount.
  const std::string at = quoted(root_);
  if (!run("fusermount -u " + at) && !run("fusermount3 -u " + at) && !run("umount " + at)) run("umount -l " + at);
}

}  // namespace testsupport
