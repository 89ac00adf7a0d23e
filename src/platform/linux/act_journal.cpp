#include "platform/act_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/dir_reader.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/uri_text.h"
#include "platform/linux/fd_lock.h"
#include "platform/linux/no_follow.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "[Vantorel Act]";
constexpr std::string_view kActSuffix = ".act";
constexpr std::string_view kNewSuffix = ".new";
constexpr std::size_t kMaxJournalBytes = 64 * 1024;

std::atomic<ActPointHook> g_hook{nullptr};

// The kinds as journals name them, in the order of ActRecord::Kind.
constexpr std::string_view kKindNames[] = {"remove", "move", "restore", "empty", "mode"};

using Keys = std::map<std::string, std::string, std::less<>>;

std::string esc(std::string_view text) { return uri_escape(text, "/"); }

std::string folder_text(std::string_view key, const JournalFolder& f) {
  return fmt::format("{0}={1}\n{0}Device={2}\n{0}Inode={3}\n{0}Volume={4}\n", key, esc(f.path), f.device, f.inode,
                     f.volume);
}

bool number(const Keys& keys, const std::string& key, std::uint64_t& out) {
  auto it = keys.find(key);
  if (it == keys.end() || it->second.empty()) return false;
  const auto& v = it->second;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && end == v.data() + v.size();
}

bool text(const Keys& keys, const std::string& key, std::string& out) {
  auto it = keys.find(key);
  if (it == keys.end()) return false;
  auto raw = uri_unescape(it->second);
  if (!raw || raw->find('\0') != std::string::npos) return false;
  out = std::move(*raw);
  return true;
}

bool folder(const Keys& keys, const std::string& key, JournalFolder& out) {
  return text(keys, key, out.path) && out.path.starts_with('/') && number(keys, key + "Device", out.device) &&
         number(keys, key + "Inode", out.inode) && number(keys, key + "Volume", out.volume);
}

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool private_name(std::string_view name) {
  if (name.size() != kPrivateNameBytes || !name.starts_with(kPrivatePrefix)) return false;
  return std::all_of(name.begin() + kPrivatePrefix.size(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Locks the journal file `fd` exclusively through the program's one lock
// helper: at once, or EWOULDBLOCK while another holds it. Error: errno, 0
// once locked.
int lock_now(int fd) { return linux_lock::lock_fd(fd, std::chrono::milliseconds(0), std::chrono::steady_clock::now()); }

// True while `name` of `dir` is still the file `fd` holds: a journal is
// replaced by rename, and the lock of a file the name no longer refers to
// says nothing of the act.
bool still_named(const OpenDir& dir, const std::string& name, int fd) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::fstatat(dir.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The whole text of the open file `fd`, read from the descriptor itself
// (never by its name, which may have moved on to another file); none when
// it is longer than `max` or cannot be read.
std::optional<std::string> read_held(int fd, std::size_t max) {
  std::string out;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > max) return std::nullopt;
    at += n;
  }
}

std::string random_hex(std::size_t digits) {
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto mix = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::clock());
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
  }
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out.substr(0, digits);
}

// The journals' folders: the user's own folder of the program, and, for
// when the volume that holds it is full, the session's runtime folder
// (a journal needs a block, and a full disk is what a removal frees).
enum class Place { config, runtime };
constexpr Place kPlaces[] = {Place::config, Place::runtime};

// The journals' folder at `place`, made (mode 0700) when `make`.
std::expected<OpenDir, int> acts_folder(Place place, bool make) {
  auto top = place == Place::config ? config_dir() : runtime_dir();
  if (!top) return std::unexpected(ENOENT);
  const std::filesystem::path dir = *top / "vantorel" / "acts";
  if (make) {
    // A folder on the way that cannot be made says why (ENOSPC on a full
    // volume), not the ENOENT that follows from it.
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(ec ? ec.value() : errno);
  }
  return open_dir(dir.string(), false);
}

bool no_space(int err) { return err == ENOSPC || err == EDQUOT; }

}  // namespace

std::string private_name() {
  return std::string(kPrivatePrefix) + random_hex(kPrivateNameBytes - kPrivatePrefix.size());
}

std::string act_text(const ActRecord& r) {
  std::string out = fmt::format("{}\nKind={}\n", kHeader, kKindNames[static_cast<std::size_t>(r.kind)]);
  out += folder_text("From", r.from);
  if (r.kind == ActRecord::Kind::empty) return out + folder_text("To", r.to) + folder_text("Records", r.records) + "End=\n";
  if (r.kind == ActRecord::Kind::mode) return out + fmt::format("Mode={}\nEnd=\n", r.mode);
  out += fmt::format("Name={}\nItemInode={}\nItemDir={}\nItemBirth={}\n", esc(r.name), r.item_inode, r.item_dir ? 1 : 0,
                     r.item_birth);
  if (!r.own.empty()) out += fmt::format("Own={}\n", esc(r.own));
  if (r.aside) out += "Aside=1\n";
  if (r.kind != ActRecord::Kind::remove) {
    out += folder_text("To", r.to);
    out += fmt::format("ToName={}\n", esc(r.to_name));
  }
  if (!r.record.empty()) {
    out += folder_text("Records", r.records);
    out += fmt::format("Record={}\n", esc(r.record));
  }
  if (r.own_inode) out += fmt::format("OwnInode={}\nOwnBirth={}\n", *r.own_inode, r.own_birth);
  if (r.old_inode) out += fmt::format("OldInode={}\n", *r.old_inode);
  if (r.copy_inode) out += fmt::format("CopyInode={}\nCopyBirth={}\nCopySize={}\n", *r.copy_inode, r.copy_birth, r.copy_size);
  out += "End=\n";
  return out;
}

std::optional<ActRecord> parse_act(std::string_view all) {
  if (!all.starts_with(kHeader) || !all.ends_with("End=\n")) return std::nullopt;
  Keys keys;
  std::size_t at = kHeader.size();
  if (at >= all.size() || all[at] != '\n') return std::nullopt;
  ++at;
  while (at < all.size()) {
    const std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = all.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    keys.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  ActRecord r;
  auto kind = keys.find("Kind");
  if (kind == keys.end()) return std::nullopt;
  const auto* named = std::find(std::begin(kKindNames), std::end(kKindNames), kind->second);
  if (named == std::end(kKindNames)) return std::nullopt;
  r.kind = static_cast<ActRecord::Kind>(named - std::begin(kKindNames));
  if (r.kind == ActRecord::Kind::empty) {
    if (!folder(keys, "From", r.from) || !folder(keys, "To", r.to) || !folder(keys, "Records", r.records))
      return std::nullopt;
    return r;
  }
  if (r.kind == ActRecord::Kind::mode) {
    std::uint64_t mode = 0;
    if (!folder(keys, "From", r.from) || !number(keys, "Mode", mode) || mode > 07777) return std::nullopt;
    r.mode = static_cast<std::uint32_t>(mode);
    return r;
  }
  std::uint64_t dir = 0;
  if (!folder(keys, "From", r.from) || !text(keys, "Name", r.name) || !plain_name(r.name) ||
      !number(keys, "ItemInode", r.item_inode) || !number(keys, "ItemDir", dir) || !number(keys, "ItemBirth", r.item_birth))
    return std::nullopt;
  r.item_dir = dir != 0;
  if (auto aside = keys.find("Aside"); aside != keys.end()) {
    if (aside->second != "1" || r.kind != ActRecord::Kind::remove) return std::nullopt;
    r.aside = true;
  }
  if (keys.contains("Own") && (!text(keys, "Own", r.own) || !private_name(r.own))) return std::nullopt;
  if (r.kind != ActRecord::Kind::move && r.own.empty()) return std::nullopt;
  if (r.kind != ActRecord::Kind::remove) {
    if (!folder(keys, "To", r.to) || !text(keys, "ToName", r.to_name) || !plain_name(r.to_name)) return std::nullopt;
  }
  if (keys.contains("Record") &&
      (!folder(keys, "Records", r.records) || !text(keys, "Record", r.record) || !plain_name(r.record)))
    return std::nullopt;
  if (r.kind == ActRecord::Kind::restore && r.record.empty()) return std::nullopt;
  for (auto [key, out] : {std::pair{"OwnInode", &r.own_inode}, {"OldInode", &r.old_inode}, {"CopyInode", &r.copy_inode}}) {
    std::uint64_t n = 0;
    if (keys.contains(key) && !number(keys, key, n)) return std::nullopt;
    if (keys.contains(key)) *out = n;
  }
  // Journals of an earlier version name the private folder by its inode alone.
  if (r.own_inode && keys.contains("OwnBirth") && !number(keys, "OwnBirth", r.own_birth)) return std::nullopt;
  if (r.copy_inode && (!number(keys, "CopyBirth", r.copy_birth) || !number(keys, "CopySize", r.copy_size)))
    return std::nullopt;
  return r;
}

std::expected<ActJournal, int> ActJournal::begin(const ActRecord& record) {
  // Where the user's own folder has no room left, the journal lives in the
  // runtime folder: it outlives a killed process as well, not a restart of
  // the machine.
  auto made = begin_in(static_cast<int>(Place::config), record);
  if (!made && no_space(made.error())) {
    auto spare = begin_in(static_cast<int>(Place::runtime), record);
    if (spare || spare.error() != ENOENT) return spare;
  }
  return made;
}

std::expected<ActJournal, int> ActJournal::begin_in(int place, const ActRecord& record) {
  auto dir = acts_folder(static_cast<Place>(place), true);
  if (!dir) return std::unexpected(dir.error());
  const std::string id = random_hex(16);
  const std::string fresh = id + std::string(kNewSuffix), name = id + std::string(kActSuffix);
  UniqueFd file(::openat(dir->fd(), fresh.c_str(), linux_open::kNewFile, 0600));
  if (!file.valid()) return std::unexpected(errno);
  // Held from before it says anything: a listing that finds it unheld
  // knows its process has ended.
  int err = lock_now(file.fd());
  if (!err) err = write_all(file.fd(), act_text(record));
  if (!err && ::fsync(file.fd()) != 0) err = errno;
  if (!err && ::renameat(dir->fd(), fresh.c_str(), dir->fd(), name.c_str()) != 0) err = errno;
  if (!err && ::fsync(dir->fd()) != 0) err = errno;
  if (err) {
    (void)::unlinkat(dir->fd(), fresh.c_str(), 0);
    (void)::unlinkat(dir->fd(), name.c_str(), 0);
    return std::unexpected(err);
  }
  act_point("journaled");
  return ActJournal(std::move(*dir), std::move(file), name);
}

int ActJournal::rewrite(const ActRecord& record) {
  if (!dir_.valid() || name_.empty()) return EINVAL;
  const std::string fresh = name_.substr(0, name_.size() - kActSuffix.size()) + std::string(kNewSuffix);
  UniqueFd file(::openat(dir_.fd(), fresh.c_str(), linux_open::kNewFile, 0600));
  if (!file.valid()) return errno;
  // Held before it replaces the one held now: the act never looks unheld.
  int err = lock_now(file.fd());
  if (!err) err = write_all(file.fd(), act_text(record));
  if (!err && ::fsync(file.fd()) != 0) err = errno;
  if (!err && ::renameat(dir_.fd(), fresh.c_str(), dir_.fd(), name_.c_str()) != 0) err = errno;
  if (err) {
    (void)::unlinkat(dir_.fd(), fresh.c_str(), 0);
    return err;
  }
  file_ = std::move(file);
  return ::fsync(dir_.fd()) == 0 ? 0 : errno;
}

ActJournal::~ActJournal() {
  // Dropped while still held, so no listing takes it for a leftover.
  if (dir_.valid() && !name_.empty()) (void)::unlinkat(dir_.fd(), name_.c_str(), 0);
}

std::expected<JournalFolder, int> journal_folder_of(const OpenDir& dir, std::string path) {
  auto id = folder_identity(dir);
  if (!id) return std::unexpected(id.error());
  if (path.empty()) {
    auto named = held_folder_path(dir);
    if (!named) return std::unexpected(named.error());
    path = std::move(*named);
  }
  return JournalFolder{std::move(path), id->device, id->inode, volume_id(dir).value_or(0)};
}

std::optional<OpenDir> reach_journal_folder(const JournalFolder& f) {
  auto dir = reach_folder(f.path);
  if (!dir) return std::nullopt;
  auto id = folder_identity(*dir);
  if (!id || id->inode != f.inode) return std::nullopt;
  if (f.volume != 0) {
    auto volume = volume_id(*dir);
    if (!volume || *volume != f.volume) return std::nullopt;
  } else if (id->device != f.device) {
    return std::nullopt;
  }
  return std::move(*dir);
}

namespace {

// Each journal present, held or not, with its file name.
std::vector<std::pair<std::string, ActRecord>> journals(const OpenDir& dir) {
  std::vector<std::string> names;
  (void)read_dir_entries(dir, [&](const RawEntry& e) {
    if (e.name.ends_with(kActSuffix)) names.emplace_back(e.name);
    return true;
  }, EntryDetail::names);
  std::vector<std::pair<std::string, ActRecord>> out;
  for (const auto& name : names) {
    auto text = read_file_at(dir, name, kMaxJournalBytes);
    if (!text) continue;
    if (auto r = parse_act(*text)) out.emplace_back(name, std::move(*r));
  }
  return out;
}

}  // namespace

std::vector<std::string> journaled_names_in(const OpenDir& folder) {
  std::vector<std::string> out;
  auto id = folder_identity(folder);
  if (!id) return out;
  for (const Place place : kPlaces)
    if (auto dir = acts_folder(place, false))
      for (const auto& [name, r] : journals(*dir))
        if (!r.own.empty() && r.own_folder().inode == id->inode && r.own_folder().device == id->device)
          out.push_back(r.own);
  return out;
}

std::vector<std::string> journaled_records_in(const OpenDir& info) {
  std::vector<std::string> out;
  auto id = folder_identity(info);
  if (!id) return out;
  for (const Place place : kPlaces)
    if (auto dir = acts_folder(place, false))
      for (const auto& [name, r] : journals(*dir))
        if (!r.record.empty() && r.records.inode == id->inode && r.records.device == id->device)
          out.push_back(r.record);
  return out;
}

namespace {

// Calls `act` with each journal no process holds, held meanwhile; a journal
// cut before it was whole (named nothing that was used yet) goes.
template <typename Act>
void each_unheld(const OpenDir& dir, Act&& act) {
  std::vector<std::string> names;
  (void)read_dir_entries(dir, [&](const RawEntry& e) {
    if (e.kind == EntryKind::file) names.emplace_back(e.name);
    return true;
  }, EntryDetail::names);
  for (const auto& name : names) {
    UniqueFd file(::openat(dir.fd(), name.c_str(), linux_open::kRead));
    if (!file.valid()) continue;
    act_point("opened");
    // Held: its act is under way in a process that lives.
    if (lock_now(file.fd()) != 0) continue;
    // The lock says something only of the file the name still refers to:
    // a running act replaces its journal by rename (the new file held
    // before it takes the name), and lets go of the one it replaced.
    if (!still_named(dir, name, file.fd())) continue;
    if (name.ends_with(kNewSuffix)) {
      (void)::unlinkat(dir.fd(), name.c_str(), 0);
      continue;
    }
    if (!name.ends_with(kActSuffix)) continue;
    auto text = read_held(file.fd(), kMaxJournalBytes);
    if (!text) continue;
    auto record = parse_act(*text);
    // Written whole before it was named so: only damage (or a file that is
    // not ours) makes one that cannot be read, and then nothing it names
    // is touched.
    if (!record) {
      spdlog::warn("acts: the journal {} is damaged or names what is no name of ours; nothing it names is touched",
                   name);
      continue;
    }
    act(std::move(file), name, std::move(*record));
  }
}

}  // namespace

std::vector<InterruptedAct> interrupted_acts(ActRecord::Kind kind) {
  std::vector<InterruptedAct> out;
  for (const Place place : kPlaces) {
    auto dir = acts_folder(place, false);
    if (!dir) continue;
    each_unheld(*dir, [&](UniqueFd file, const std::string& name, ActRecord record) {
      if (record.kind == kind) out.emplace_back(std::move(file), name, std::move(record), static_cast<int>(place));
    });
  }
  return out;
}

void InterruptedAct::drop() {
  auto dir = acts_folder(static_cast<Place>(place_), false);
  if (dir && file_.valid() && still_named(*dir, name_, file_.fd())) (void)::unlinkat(dir->fd(), name_.c_str(), 0);
  file_ = UniqueFd();
}

void set_act_point_hook(ActPointHook hook) { g_hook.store(hook); }

void act_point(std::string_view point) {
  if (auto hook = g_hook.load()) hook(point);
}

}  // namespace platform
