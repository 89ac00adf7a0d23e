// What the next start or Trash listing does with the journal of an act a
// process did not live to end (act_journal.h): a removal is finished, a
// move that never happened is taken back (its Trash record goes, and the
// entry comes back from the private folder under its name), and anything
// else found under a name of ours goes back in view.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/act_journal.h"
#include "platform/dir_reader.h"
#include "platform/linux/own_folder.h"

namespace platform {
namespace {

const std::string kInner(kPrivateInner);

// Whether the entry `name` of `dir` is the item the journal recorded: its
// inode on the folder's volume as it is now, its kind, and its birth time
// where one was kept.
bool is_item(const OpenDir& dir, const std::string& name, const ActRecord& r) {
  struct statx sx {};
  if (::statx(dir.fd(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0)
    return false;
  struct stat folder {};
  if (::fstat(dir.fd(), &folder) != 0) return false;
  if (sx.stx_ino != r.item_inode || S_ISDIR(sx.stx_mode) != r.item_dir) return false;
  if (makedev(sx.stx_dev_major, sx.stx_dev_minor) != folder.st_dev) return false;
  if (r.item_birth == 0 || !(sx.stx_mask & STATX_BTIME)) return true;
  return static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec == r.item_birth;
}

// The private folder of the journal in `from`, emptied: the item removed
// (a removal) or put back under its name (a move), anything else put back
// in view; then the folder itself removed. False when something stays.
bool settle_own(const OpenDir& from, const ActRecord& r) {
  auto id = identity_at(from, r.own);
  if (!id) return id.error() == ENOENT;
  // Not a folder of ours any more: left alone.
  if (!id->is_dir) return true;
  auto own = open_folder_at(from, r.own.c_str());
  struct stat st {};
  if (!own || ::fstat(own->fd(), &st) != 0) return false;
  if (st.st_uid != ::geteuid()) return true;
  std::vector<std::string> names;
  (void)read_dir_entries(*own, [&](const RawEntry& e) {
    names.emplace_back(e.name);
    return true;
  }, EntryDetail::names);
  bool clean = true;
  for (const auto& name : names) {
    if (name == kInner && is_item(*own, name, r) && r.kind == ActRecord::Kind::remove) {
      if (linux_acts::remove_here(*own, name, r.item_inode) == 0) continue;
      spdlog::warn("acts: the removal of {} could not be finished; it goes back in view", r.name);
    }
    auto back = linux_acts::keep_in_view(*own, name, from, name == kInner ? r.name : name);
    if (!back) clean = false;
  }
  if (!clean) return false;
  return ::unlinkat(from.fd(), r.own.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// A move's claim on its new name (the Trash record, an empty folder made
// for the placement) goes when the item never arrived there.
bool settle_claim(const ActRecord& r) {
  auto to = reach_journal_folder(r.to);
  if (!to) return false;
  if (is_item(*to, r.to_name, r)) return true;
  if (r.item_dir) {
    auto id = identity_at(*to, r.to_name);
    // Only an empty folder goes (rmdir takes nothing with content).
    if (id && id->is_dir) (void)::unlinkat(to->fd(), r.to_name.c_str(), AT_REMOVEDIR);
  }
  if (r.record.empty()) return true;
  // Something else under the name keeps the record that may be its own.
  if (exists_at(*to, r.to_name)) return true;
  auto records = reach_journal_folder(r.records);
  if (!records) return false;
  return ::unlinkat(records->fd(), r.record.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace

// The record that goes with a removed entry goes once nothing stands under
// the entry's name.
bool settle_record(const OpenDir& from, const ActRecord& r) {
  if (r.record.empty() || exists_at(from, r.name)) return true;
  auto records = reach_journal_folder(r.records);
  if (!records) return false;
  return ::unlinkat(records->fd(), r.record.c_str(), 0) == 0 || errno == ENOENT;
}

bool settle_act(const ActRecord& r) {
  bool done = true;
  if (!r.own.empty()) {
    auto from = reach_journal_folder(r.from);
    if (!from) return false;  // its volume is away: the journal waits
    done = settle_own(*from, r);
    if (done && r.kind == ActRecord::Kind::remove) done = settle_record(*from, r);
  }
  if (r.kind == ActRecord::Kind::move) done = settle_claim(r) && done;
  return done;
}

}  // namespace platform
