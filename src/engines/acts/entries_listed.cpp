// Files a listing showed (the duplicate search's copies, the Downloads
// clean-up's rows) moved to the Trash by the one module (entries.h), only
// while each is still the file the listing saw: reached once, no link
// followed, and compared on what is held. A file replaced under its name
// (another inode) or written since (length, last write, last change) is no
// longer the file the user chose.
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/app_info.h"
#include "engines/acts/entries.h"
#include "platform/content_reader.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/trash_places.h"

namespace entries {
namespace {

constexpr int kStampParts = 7;
constexpr std::uint64_t kMaxNanoseconds = 999'999'999;

// One group move at a time for the user, across processes (move_group).
constexpr std::string_view kMoveBusy = "Another move of duplicates is still under way: try again once it has finished";
constexpr std::string_view kMoveLockFailed = "Cannot lock {}: {}";
constexpr std::string_view kMoveLockName = "dup-moves.lock";
// Far beyond one group's move (a few renames), so only a window that keeps
// the lock for good, or a stopped one, makes a move give up.
constexpr std::chrono::milliseconds kMoveLockWait{10'000};
constexpr unsigned kOwnerOnly = 0600;

// A listed file as it is now.
struct ListedNow {
  bool still = false;     // it is the file as listed
  bool in_trash = false;  // it lies in one of the trashes asked about
  bool gone = false;      // no entry has its name any more
};

// Only a guard refusal says nothing of the file; what the system says then
// tells gone from there.
int missing_or(std::string_view path, int otherwise) {
  auto now = platform::stamp_no_follow(std::string(path));
  return !now && now.error() == ENOENT ? ENOENT : otherwise;
}

// The regular file at `path`, reached once, and its stamp as held. Error:
// ENOENT when nothing has that name, else another errno.
struct HeldFile {
  platform::HeldEntry held;
  platform::FileStamp stamp;
};

std::expected<HeldFile, int> hold_file(std::string_view path) {
  auto target = guard::check_delete_allowed(path);
  if (!target) return std::unexpected(missing_or(path, EINVAL));
  if (target->is_dir || target->is_link) return std::unexpected(ESTALE);
  auto held = guard::hold_target(*target);
  if (!held) return std::unexpected(held.error());
  auto now = platform::stamp_of_held(*held);
  if (!now) return std::unexpected(now.error());
  if (now->kind != platform::EntryKind::file) return std::unexpected(ESTALE);
  return HeldFile{std::move(*held), *now};
}

ListedNow listed_now(std::string_view path, const platform::FileStamp& listed,
                     const std::vector<platform::TrashPlace>& trashes) {
  ListedNow out;
  auto file = hold_file(path);
  if (!file) {
    out.gone = file.error() == ENOENT;
    return out;
  }
  if (!file->stamp.same_as_listed(listed)) return out;
  out.still = true;
  out.in_trash = platform::folder_in_trash(file->held.parent, trashes);
  return out;
}

// One group move at a time for the user, across processes: a second window
// (the smart-scan mode and automation take no single-instance claim) that
// keeps the copy this one moves would otherwise find its kept copy still in
// place, as this one does, and the group would have none left out of the
// Trash. Held from before the group is checked until its last copy has
// moved, so the later move checks its kept copy after the earlier one is
// done. The file lies beside the settings, in the folder every process of
// the user takes for its own.
std::expected<platform::FileLock, std::string> take_move_turn() {
  const auto folder = core::app_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto file = folder / kMoveLockName;
  auto held = platform::FileLock::take(file, kMoveLockWait, kOwnerOnly);
  if (held) return std::move(*held);
  if (held.error() == EWOULDBLOCK) return std::unexpected(std::string(kMoveBusy));
  return std::unexpected(fmt::format(fmt::runtime(kMoveLockFailed), file.string(), platform::os_error_text(held.error())));
}

using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode as listed

FileKey key_of(const platform::FileStamp& stamp) { return {stamp.device, stamp.inode}; }

}  // namespace

std::string stamp_text(const platform::FileStamp& s) {
  return fmt::format("{}:{}:{}:{}:{}:{}:{}", s.device, s.inode, s.size, s.mtime, s.mtime_nsec, s.ctime, s.ctime_nsec);
}

std::optional<platform::FileStamp> parse_stamp(std::string_view text) {
  std::uint64_t parts[kStampParts] = {};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < kStampParts; ++i) {
    auto [next, err] = std::from_chars(at, end, parts[i]);
    if (err != std::errc() || next == at) return std::nullopt;
    at = next;
    if (i < kStampParts - 1) {
      if (at == end || *at != ':') return std::nullopt;
      ++at;
    }
  }
  if (at != end || parts[4] > kMaxNanoseconds || parts[6] > kMaxNanoseconds) return std::nullopt;
  return platform::FileStamp{.kind = platform::EntryKind::file, .device = parts[0], .inode = parts[1], .size = parts[2],
                             .mtime = parts[3], .mtime_nsec = static_cast<std::uint32_t>(parts[4]), .ctime = parts[5],
                             .ctime_nsec = static_cast<std::uint32_t>(parts[6]), .birth_ns = 0};
}

std::optional<platform::FileStamp> held_file_stamp(std::string_view path) {
  auto file = hold_file(path);
  if (!file) return std::nullopt;
  return file->stamp;
}

std::expected<Left, std::string> trash_listed(std::string_view path, const platform::FileStamp& listed,
                                              const Guards& guards) {
  // Checked on what is held first, then moved: the move holds it again and
  // checks its stamp on what it holds, and after the move that what went is
  // that file.
  auto now = listed_now(path, listed, {});
  if (!now.still) return now.gone ? Left::gone : Left::changed;
  auto done = move_to_trash(path, guards, listed);
  if (!done && done.error() == kPathChanged) return Left::changed;
  if (!done) return std::unexpected(done.error());
  return Left::none;
}

std::expected<GroupMoved, std::string> move_group(const Group& group, const Guards& guards) {
  auto turn = take_move_turn();
  if (!turn) return std::unexpected(turn.error());
  GroupMoved out;
  // Before anything moves: a copy that stays is still as searched, lies in
  // no Trash and is not one of the copies to move under another name (or
  // the same one sent twice): then the content outlives the move. Every
  // copy to move must be as searched too.
  const auto trashes = platform::candidate_trashes();
  std::vector<ListedNow> now;
  for (std::uint32_t i = 0; i < group.files.size(); ++i) {
    now.push_back(listed_now(group.files[i], group.stamps[i], trashes));
    if (!now.back().still) out.stale.push_back(i);
  }
  const std::set<std::uint32_t> chosen(group.move.begin(), group.move.end());
  std::set<FileKey> moving;
  for (std::uint32_t i : group.move) moving.insert(key_of(group.stamps[i]));
  bool kept = false;
  bool same = false;
  for (std::uint32_t i = 0; i < group.files.size() && !kept; ++i) {
    if (chosen.contains(i) || !now[i].still || now[i].in_trash) continue;
    if (moving.contains(key_of(group.stamps[i]))) {
      same = true;
      continue;
    }
    kept = true;
  }
  if (!kept) {
    out.left = same ? GroupLeft::same : GroupLeft::kept;
    return out;
  }
  for (std::uint32_t i : group.move) {
    if (now[i].still) continue;
    out.left = GroupLeft::changed;
    return out;
  }
  // Each copy through the guards; the mover holds it again, acts only while
  // it is still the copy as searched, and checks that what went to the
  // Trash is that copy. Another name of a file already moved (a hard link)
  // is checked against the file as this move left it: the move changed its
  // change time, and only a change after that is another program's.
  std::map<FileKey, platform::FileStamp> moved_as;
  for (std::uint32_t i : group.move) {
    const FileKey file = key_of(group.stamps[i]);
    platform::FileStamp expected = group.stamps[i];
    if (auto it = moved_as.find(file); it != moved_as.end()) expected = it->second;
    platform::FileStamp after{};
    auto done = move_to_trash(group.files[i], guards, expected, &after);
    if (done && key_of(after) == file) moved_as[file] = after;
    if (done) out.moved.push_back(i);
    else out.failed.emplace_back(i, done.error());
  }
  return out;
}

}  // namespace entries
