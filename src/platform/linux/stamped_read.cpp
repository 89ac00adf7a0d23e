#include "platform/stamped_read.h"

#include <algorithm>
#include <cerrno>
#include <span>

#include "platform/env.h"
#include "platform/files.h"

namespace platform {

StampOrError stamp_of_path(const std::filesystem::path& path) { return stamp_following(path.string()); }

bool same_stamp(const StampOrError& a, const StampOrError& b) {
  if (!a || !b) return !a && !b && a.error() == b.error();
  return a->kind == b->kind && a->device == b->device && a->inode == b->inode && a->same_content_stamp(*b);
}

StampedRead read_stamped(const std::filesystem::path& path, std::size_t max_bytes) {
  StampedRead out{std::unexpected(std::string()), std::nullopt};
  auto reader = ContentReader::open_following(path.string());
  if (!reader) {
    out.text = std::unexpected(os_error_text(reader.error()));
    // Not opened (missing, not accessible): the path's own stamp, so the
    // cache reads again only once that changes.
    out.stamp = stamp_of_path(path);
    return out;
  }
  const StampOrError before = reader->stamp();
  if (!before) {
    out.text = std::unexpected(os_error_text(before.error()));
    return out;
  }
  if (before->kind != EntryKind::file) {
    out.text = std::unexpected(before->kind == EntryKind::directory ? os_error_text(EISDIR) : std::string(kNotRegularFile));
    out.stamp = before;
    return out;
  }
  // The known size plus one shows the end on the first read; the buffer
  // grows should the file have grown meanwhile.
  const std::size_t limit = max_bytes + 1;
  std::string text(std::min(limit, std::max<std::size_t>(4096, before->size + 1)), '\0');
  std::size_t used = 0;
  while (used < limit) {
    if (used == text.size()) text.resize(std::min(limit, text.size() * 2));
    auto got = reader->read(std::as_writable_bytes(std::span(text.data() + used, text.size() - used)));
    if (!got) {
      out.text = std::unexpected(os_error_text(got.error()));
      return out;
    }
    if (*got == 0) break;
    used += *got;
  }
  text.resize(used);
  if (same_stamp(reader->stamp(), before)) out.stamp = before;
  out.text = std::move(text);
  return out;
}

}  // namespace platform
