// Content hashing of duplicate candidates: the first mebibyte in one read,
// then the whole file in chunks. XXH3-64 with seed 0, so a file that one
// read covered hashes the same both ways. Files are opened read-only, never
// through a final link and never mapped; a file that is not the one the walk
// met (another kind, device or inode) or that changed while it was read is
// refused. Any thread; each thread keeps its own two 1 MiB buffers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engines/dups/progress.h"

namespace dups {

inline constexpr std::size_t kChunkBytes = 1024 * 1024;
inline constexpr std::uint64_t kCurrentFileEvery = 500;
// XXH3-64 of no bytes.
inline constexpr std::uint64_t kEmptyHash = 0x2D06800538D394C2ULL;

struct PartialHash {
  std::uint64_t bytes_read = 0;  // 0 when the file could not be opened or read
  std::uint64_t hash = kEmptyHash;
};

// XXH3-64 (seed 0) of `bytes`.
std::uint64_t xxh3_64(std::span<const std::byte> bytes);

// Hashes what one read of at most kChunkBytes returns; every 500th file it
// takes becomes the progress text. The walk counted the file already, so
// `files_scanned` is left alone. None when the search is cancelled (the file
// is then neither counted nor read).
std::optional<PartialHash> partial_hash_file(const Candidate& file, Progress& progress);

// The hash of the whole content, or none when the search is cancelled or the
// file is refused: it changed since the walk (size, last write and last
// change to the nanosecond, identity), it is no longer a regular file, it
// grew past the walk's size, or it could not be read. When the walk's size
// equals the group's `bytes_read` the first read covered the file and the
// group's hash is reused after a metadata check. The cancel flag is read
// between chunks; each chunk read is added to `bytes_read` when given.
std::optional<std::uint64_t> full_hash_file(const Candidate& file, const std::atomic<bool>& cancel,
                                            std::uint64_t group_bytes_read, std::uint64_t group_hash,
                                            std::atomic<std::uint64_t>* bytes_read = nullptr);

}  // namespace dups
