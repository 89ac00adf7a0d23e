/*
 * Makes a 16 MiB ext4 image in a temporary folder, mounts it, and fills a volume with zeros until
 * writes fail. Ext4Volume::make() first checks what the machine offers and answers a plain reason
 * if something is missing; from the image on, its errors begin with kMountFailed. The mounted_
 * flag ties make() to the destructor, which unmounts only what was really mounted.
 */
#include "support/full_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
bool has_tool(const std::string& name) { return run("command -v " + name); }
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A mount point lies on another device than its parent folder. A failed stat counts as not
// mounted.
bool is_mounted(const fs::path& dir) {
  struct stat here {}, up {};
  if (::stat(dir.c_str(), &here) != 0 || ::stat(dir.parent_path().c_str(), &up) != 0) return false;
  return here.st_dev != up.st_dev;
}

// Writes `bytes` of zeros to the new file `path`; false once the volume
// takes no more (the file then holds what fitted).
bool write_new(const fs::path& path, std::size_t bytes, unsigned uid, unsigned gid) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  (void)::fchown(fd, uid, gid);
  static const std::vector<char> zeros(1 << 20, 0);
  bool all = true;
  while (bytes > 0) {
    // A short write is no error: the loop goes on with the rest, and only a result of zero or less
    // means the volume is full.
    const ssize_t n = ::write(fd, zeros.data(), bytes < zeros.size() ? bytes : zeros.size());
    if (n <= 0) {
      all = false;
      break;
    }
    bytes -= static_cast<std::size_t>(n);
  }
  // write() may only have reached the page cache, so an error that shows up at fsync also counts
  // as not written.
  if (::fsync(fd) != 0) all = false;
  ::close(fd);
  return all;
}

}  // namespace

std::string why_not_root() {
  if (::geteuid() != 0) return "not root: volumes are mounted and commands run as another user only by root";
  // Switching users is tried for real, because root in a container may lack the right to do it.
  if (!run("setpriv --reuid=65534 --regid=65534 --clear-groups true")) return "setpriv cannot switch users here";
  return {};
}

std::expected<std::unique_ptr<Ext4Volume>, std::string> Ext4Volume::make(unsigned uid, unsigned gid) {
  if (std::string why = why_not_root(); !why.empty()) return std::unexpected(why);
  if (!has_tool("mkfs.ext4")) return std::unexpected("mkfs.ext4 is not installed");
  if (!has_tool("losetup")) return std::unexpected("losetup is not installed");
  // Opened only to learn whether loop devices can be used; nothing is asked of it.
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return std::unexpected("no loop devices here (/dev/loop-control cannot be opened)");
  ::close(control);
  // The constructor is private, so make_unique cannot be used. An early return from here on
  // destroys the object with mounted_ still false.
  std::unique_ptr<Ext4Volume> vol(new Ext4Volume());
  vol->root_ = vol->place_.path() / "volume";
  fs::create_directory(vol->root_);
  // Others may reach the mount point: the command runs as another user.
  fs::permissions(vol->place_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path image = vol->place_.path() / "ext4.img";
  const std::string owner = std::to_string(uid) + ":" + std::to_string(gid);
  if (!run("truncate -s 16M " + quoted(image) + " && mkfs.ext4 -q -F -m 0 -E root_owner=" + owner + " " + quoted(image)))
    return std::unexpected(std::string(kMountFailed) + "mkfs.ext4 could not make an image");
  // An exit code of 0 is not enough: the device check confirms that the volume is there.
  if (!run("mount -o loop " + quoted(image) + " " + quoted(vol->root_)) || !is_mounted(vol->root_))
    return std::unexpected(std::string(kMountFailed) + "the ext4 image could not be mounted through a loop device");
  vol->mounted_ = true;
  // mkfs leaves lost+found, which the tests need not see.
  std::error_code ec;
  fs::remove(vol->root_ / "lost+found", ec);
  return vol;
}

Ext4Volume::~Ext4Volume() {
  if (!mounted_) return;
  const std::string at = quoted(root_);
  // Runs before place_ is destroyed, so the folder is detached by the time it is removed. The lazy
  // unmount serves when the volume is still busy.
  if (!run("umount " + at)) run("umount -l " + at);
}

unsigned long long fill_volume(const fs::path& folder, unsigned uid, unsigned gid) {
  fs::create_directory(folder);
  (void)::chown(folder.c_str(), uid, gid);
  (void)write_new(folder / "large", std::size_t(1) << 40, uid, gid);
  // The large file asks for 1 TiB and stops when space runs out; these files then use up what is
  // left. The first failure ends the loop, and the count bounds it.
  for (int n = 0; n < 200000; ++n)
    if (!write_new(folder / ("small-" + std::to_string(n)), 1, uid, gid)) break;
  ::sync();
  struct statvfs st {};
  // A failed query gives the largest value, so it cannot be mistaken for 0, a full volume.
  if (::statvfs(folder.c_str(), &st) != 0) return ~0ULL;
  return st.f_bavail;
}

}  // namespace testsupport
