#include "engines/dups/hashing.h"

#include <memory>
#include <vector>

#include <xxhash.h>

#include "platform/content_reader.h"

namespace dups {

namespace {

// The calling thread's buffers, made at its first use and kept until it ends.
struct ThreadBuffers {
  std::vector<std::byte> partial;
  std::vector<std::byte> full;
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> stream{nullptr, &XXH3_freeState};
};

ThreadBuffers& thread_buffers() {
  thread_local ThreadBuffers buffers;
  return buffers;
}

std::span<std::byte> buffer_of(std::vector<std::byte>& buffer) {
  if (buffer.size() < kChunkBytes) buffer.resize(kChunkBytes);
  return {buffer.data(), kChunkBytes};
}

XXH3_state_t* stream_of(ThreadBuffers& buffers) {
  if (!buffers.stream) buffers.stream.reset(XXH3_createState());
  if (!buffers.stream) throw std::bad_alloc();
  return buffers.stream.get();
}

bool same_file(const platform::FileStamp& stamp, const Candidate& file) {
  return stamp.kind == platform::EntryKind::file && stamp.device == file.device && stamp.inode == file.inode;
}

// The change time too: a last write put back (touch -d) leaves it moved.
bool unchanged_since_walk(const platform::FileStamp& stamp, const Candidate& file) {
  return same_file(stamp, file) && stamp.size == file.size && stamp.mtime == file.mtime &&
         stamp.mtime_nsec == file.mtime_nsec && stamp.ctime == file.ctime && stamp.ctime_nsec == file.ctime_nsec;
}

// The walk's file, opened and checked by identity; none when it is not.
std::optional<platform::ContentReader> open_walked_file(const Candidate& file, platform::FileStamp* stamp = nullptr) {
  auto reader = platform::ContentReader::open(file.path);
  if (!reader) return std::nullopt;
  auto now = reader->stamp();
  if (!now || !same_file(*now, file)) return std::nullopt;
  if (stamp != nullptr) *stamp = *now;
  return std::move(*reader);
}

}  // namespace

std::uint64_t xxh3_64(std::span<const std::byte> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

std::optional<PartialHash> partial_hash_file(const Candidate& file, Progress& progress) {
  if (progress.cancelled()) return std::nullopt;
  const std::uint64_t count = progress.files_hashed.fetch_add(1, std::memory_order_relaxed) + 1;
  if (count % kCurrentFileEvery == 0 && progress.set_current_file) progress.set_current_file(file.path);

  auto buffer = buffer_of(thread_buffers().partial);
  PartialHash out;
  if (auto reader = open_walked_file(file)) {
    if (auto got = reader->read(buffer)) out.bytes_read = *got;
  }
  out.hash = xxh3_64(buffer.first(out.bytes_read));
  return out;
}

std::optional<std::uint64_t> full_hash_file(const Candidate& file, const std::atomic<bool>& cancel,
                                            std::uint64_t group_bytes_read, std::uint64_t group_hash,
                                            std::atomic<std::uint64_t>* bytes_read) {
  if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
  if (file.size == group_bytes_read) {
    // The first read covered the whole file: it stands if nothing moved since the walk.
    auto now = platform::stamp_no_follow(file.path);
    if (!now || !unchanged_since_walk(*now, file)) return std::nullopt;
    return group_hash;
  }

  // The content hashed is the walk's file as the walk met it, or nothing:
  // its stamp is what a move later checks the file against.
  platform::FileStamp before;
  auto reader = open_walked_file(file, &before);
  if (!reader || !unchanged_since_walk(before, file)) return std::nullopt;
  auto& buffers = thread_buffers();
  auto buffer = buffer_of(buffers.full);
  XXH3_state_t* stream = stream_of(buffers);
  XXH3_64bits_reset(stream);
  std::uint64_t hashed = 0;
  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;  // a file cut short is no result
    auto got = reader->read(buffer);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    hashed += *got;
    if (bytes_read != nullptr) bytes_read->fetch_add(*got, std::memory_order_relaxed);
    if (hashed > file.size) return std::nullopt;  // it grew since the walk
    XXH3_64bits_update(stream, buffer.data(), *got);
  }
  auto after = reader->stamp();
  if (!after || !before.same_content_stamp(*after) || hashed != file.size) return std::nullopt;
  return XXH3_64bits_digest(stream);
}

}  // namespace dups
