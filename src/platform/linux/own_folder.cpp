#include "platform/linux/own_folder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>

namespace platform::linux_acts {
namespace {

// Names tried for a private folder before one is free: with 48 random
// bits, a second is already beyond chance.
constexpr int kOwnTries = 8;
// Names tried beside an entry to put something back in view.
constexpr int kViewTries = 100;
// Looks for our own folder under its name, and tries to remove it, while
// another process keeps renaming things there.
constexpr int kLooks = 50;
const std::string kInner(kPrivateInner);

std::string own_name() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::clock());
  return fmt::format("{}{:016x}", kPrivatePrefix, bits).substr(0, kPrivateNameBytes);
}

// `want` with "~n" before its extension-less end, cut to `max` bytes (never
// inside a UTF-8 sequence).
std::string view_name(const std::string& want, int n, std::size_t max) {
  const std::string mark = fmt::format("~{}", n);
  std::size_t keep = want.size() + mark.size() <= max ? want.size() : (max > mark.size() ? max - mark.size() : 0);
  while (keep > 0 && keep < want.size() && (static_cast<unsigned char>(want[keep]) & 0xC0) == 0x80) --keep;
  return want.substr(0, keep) + mark;
}

}  // namespace

int place_at(int from_dir, const char* from, int to_dir, const char* to, bool is_dir) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  if (!is_dir) {
    if (::linkat(from_dir, from, to_dir, to, 0) != 0) {
      const int err = errno;
      return (err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK) ? EOPNOTSUPP : err;
    }
    act_point("linked");
    if (::unlinkat(from_dir, from, 0) == 0) return 0;
    const int err = errno;
    (void)::unlinkat(to_dir, to, 0);
    return err;
  }
  if (::mkdirat(to_dir, to, 0700) != 0) return errno;
  act_point("linked");
  if (::renameat(from_dir, from, to_dir, to) == 0) return 0;
  const int err = errno;
  // Only the empty folder made a moment ago can go again: rmdir never
  // takes a folder with anything in it.
  (void)::unlinkat(to_dir, to, AT_REMOVEDIR);
  return (err == EINVAL || err == ENOTDIR || err == EISDIR) ? EOPNOTSUPP : err;
}

std::expected<std::string, int> keep_in_view(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                             const std::string& want) {
  auto id = identity_at(from_dir, from);
  if (!id) return std::unexpected(id.error());
  const std::size_t max = name_max(to_dir);
  int err = EEXIST;
  for (int n = 0; n < kViewTries && err == EEXIST; ++n) {
    const std::string name = n == 0 ? want : view_name(want, n, max);
    err = place_at(from_dir.fd(), from.c_str(), to_dir.fd(), name.c_str(), id->is_dir);
    if (err == 0) return name;
  }
  return std::unexpected(err);
}

std::uint64_t birth_of(const HeldEntry& entry) {
  struct statx sx {};
  if (::statx(entry.self.fd(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0) return 0;
  if (!(sx.stx_mask & STATX_BTIME)) return 0;
  return static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec;
}

std::expected<OwnFolder, int> OwnFolder::make(const HeldEntry& entry, const ActRecord& claim) {
  auto from = journal_folder_of(entry.parent, {});
  if (!from) return std::unexpected(from.error());
  for (int tries = 1;; ++tries) {
    ActRecord record = claim;
    record.from = *from;
    record.name = entry.name;
    record.own = own_name();
    record.item_inode = entry.identity.inode;
    record.item_dir = entry.identity.is_dir;
    record.item_birth = birth_of(entry);
    // Named in the journal before it exists: a kill from here on leaves
    // nothing the next start does not know for ours.
    auto journal = ActJournal::begin(record);
    if (!journal) return std::unexpected(journal.error());
    if (::mkdirat(entry.parent.fd(), record.own.c_str(), 0700) != 0) {
      if (errno == EEXIST && tries < kOwnTries) continue;
      return std::unexpected(errno);
    }
    // Made by name, then opened by name: another process may put something
    // else under the name in between, and ours back again. What is opened
    // must be an empty folder of ours; else ours is sought a few times more,
    // and when it is not found the journal stays, so the next start or
    // listing removes it should it come back under its name, and another
    // name is tried.
    std::optional<OpenDir> dir;
    for (int look = 0; look < kLooks && !dir; ++look) {
      auto opened = open_folder_at(entry.parent, record.own.c_str());
      struct stat st {};
      if (opened && ::fstat(opened->fd(), &st) == 0 && st.st_uid == ::geteuid() && st.st_nlink == 2)
        dir = std::move(*opened);
    }
    if (!dir) {
      journal->keep();
      if (tries < kOwnTries) continue;
      return std::unexpected(ESTALE);
    }
    act_point("own");
    return OwnFolder(entry.parent, std::move(*dir), record.own, std::move(*journal));
  }
}

int OwnFolder::take_in(const HeldEntry& entry, std::string& left_at) {
  const char* name = entry.name.c_str();
  if (::renameat2(entry.parent.fd(), name, dir_.fd(), kInner.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL) return errno;
    if (::renameat(entry.parent.fd(), name, dir_.fd(), kInner.c_str()) != 0) return errno;
  }
  act_point("aside");
  if (is_held_at(entry, dir_, kInner)) return 0;
  // Another entry had taken the name: back in view, never acted on.
  left_at = give_back(entry);
  if (left_at == entry.name) left_at.clear();
  return ESTALE;
}

std::string OwnFolder::give_back(const HeldEntry& entry) {
  if (!exists_at(dir_, kInner)) return entry.name;
  auto back = keep_in_view(dir_, kInner, entry.parent, entry.name);
  return back ? *back : std::string();
}

namespace {

// Our folder, put elsewhere in its parent by another process that gave its
// name another entry: the two trade places back (checked by identity; a
// trade that brought anything else is traded again), so that nothing stays
// under a name of ours and the other entry has its name again.
bool trade_back(const OpenDir& parent, const std::string& ours, const OpenDir& dir) {
  auto where = held_folder_path(dir);
  auto parent_path = held_folder_path(parent);
  if (!where || !parent_path) return false;
  const std::string prefix = *parent_path == "/" ? "/" : *parent_path + "/";
  if (!where->starts_with(prefix)) return false;
  const std::string now = where->substr(prefix.size());
  if (now.empty() || now.find('/') != std::string::npos || now == ours) return false;
  if (::renameat2(parent.fd(), ours.c_str(), parent.fd(), now.c_str(), RENAME_EXCHANGE) != 0) return false;
  auto id = folder_identity(dir);
  auto at = identity_at(parent, ours);
  if (id && at && at->device == id->first && at->inode == id->second) return true;
  (void)::renameat2(parent.fd(), ours.c_str(), parent.fd(), now.c_str(), RENAME_EXCHANGE);
  return false;
}

}  // namespace

void OwnFolder::close() {
  if (!dir_.valid()) return;
  // Only an empty folder goes; one that cannot keeps its journal, so the
  // next start brings what is in it back in view.
  bool gone = false;
  for (int look = 0; look < kLooks && !gone; ++look) {
    gone = ::unlinkat(parent_->fd(), name_.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    if (gone || (errno != ENOTDIR && errno != ENOTEMPTY && errno != EEXIST)) break;
    // A folder of ours still holding something stays for the next start.
    auto mine = folder_identity(dir_);
    auto there = identity_at(*parent_, name_);
    if (mine && there && there->device == mine->first && there->inode == mine->second) break;
    if (trade_back(*parent_, name_, dir_)) gone = ::unlinkat(parent_->fd(), name_.c_str(), AT_REMOVEDIR) == 0;
  }
  if (!gone && journal_) journal_->keep();
  dir_ = OpenDir();
  journal_.reset();
}

}  // namespace platform::linux_acts
