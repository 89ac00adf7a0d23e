/*
 * Writes a file's stamp as text, reads it back, and checks whether the file under a path is still
 * the one stamped. Both checks go through hold_file, which gets the delete guard's record, holds
 * the entry and reads its stamp relative to the held parent. held_as_listed hands out that record
 * only when the held stamp matches the listed one.
 */
#include "engines/trash/listed_file.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <expected>
#include <optional>

#include <fmt/format.h>

namespace trash {

namespace {

constexpr int kStampParts = 7;
constexpr std::uint64_t kMaxNanoseconds = 999'999'999;

// The regular file reached once and its stamp as held. Error: ENOENT when
// nothing has that name, else another errno.
struct HeldFile {
  guard::DeleteTarget target;
  platform::HeldEntry held;
  platform::FileStamp stamp;
};

// Only a guard refusal says nothing of the file; what the system says then
// tells gone from there.
int missing_or(const std::string& path, int otherwise) {
  // ENOENT is given only when the system itself finds no entry; a refused path that exists, or
  // fails another way, keeps `otherwise`.
  auto now = platform::stamp_no_follow(path);
  return !now && now.error() == ENOENT ? ENOENT : otherwise;
}

std::expected<HeldFile, int> hold_file(const std::string& path, std::optional<std::uint64_t> inode) {
  auto target = guard::check_delete_allowed(path);
  if (!target) return std::unexpected(missing_or(path, EINVAL));
  // ESTALE means an entry is there but is not the file wanted; an inode that already differs ends
  // here, before anything is held.
  if (target->is_dir || target->is_link || (inode && target->inode != inode)) return std::unexpected(ESTALE);
  auto held = guard::hold_target(*target);
  if (!held) return std::unexpected(held.error());
  auto now = platform::stamp_at(held->parent, held->name);
  if (!now) return std::unexpected(now.error());
  // The guard judged the entry before it was held, so the kind is checked again on the held name.
  if (now->kind != platform::EntryKind::file) return std::unexpected(ESTALE);
  return HeldFile{std::move(*target), std::move(*held), *now};
}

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
  // Nothing may follow the seventh number, and the limit keeps the 32-bit casts below lossless.
  // "1:2:3:4:5:6:7" gives size 3, mtime 4 s and 5 ns, ctime 6 s and 7 ns.
  if (at != end || parts[4] > kMaxNanoseconds || parts[6] > kMaxNanoseconds) return std::nullopt;
  return platform::FileStamp{.kind = platform::EntryKind::file, .device = parts[0], .inode = parts[1], .size = parts[2],
                             .mtime = parts[3], .mtime_nsec = static_cast<std::uint32_t>(parts[4]), .ctime = parts[5],
                             .ctime_nsec = static_cast<std::uint32_t>(parts[6]), .birth_ns = 0};
}

ListedNow held_as_listed(const std::string& path, const platform::FileStamp& listed,
                         const std::vector<platform::TrashPlace>& trashes) {
  ListedNow out;
  auto file = hold_file(path, listed.inode);
  if (!file) {
    out.gone = file.error() == ENOENT;
    return out;
  }
  if (!file->stamp.same_as_listed(listed)) return out;
  out.in_trash = platform::folder_in_trash(file->held.parent, trashes);
  out.target = std::move(file->target);
  return out;
}

std::optional<platform::FileStamp> held_file_stamp(const std::string& path) {
  auto file = hold_file(path, std::nullopt);
  if (!file) return std::nullopt;
  return file->stamp;
}

}  // namespace trash
