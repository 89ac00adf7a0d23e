#include "engines/dups/search.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "engines/dups/hash_pool.h"
#include "engines/dups/hashing.h"

namespace dups {

namespace {

bool same_file(const Candidate& a, const Candidate& b) { return a.device == b.device && a.inode == b.inode; }

// Whether the files are at least two different files (not links of one).
bool two_files_or_more(const std::vector<Candidate>& files) {
  return std::any_of(files.begin() + 1, files.end(), [&](const Candidate& c) { return !same_file(c, files.front()); });
}

// The buckets that hold at least two different files, concatenated; the
// rest dropped. Empty files free nothing and are never candidates.
std::vector<Candidate> candidates_of(WalkResult& walk) {
  std::vector<Candidate> out;
  for (auto& [size, files] : walk.buckets) {
    if (size == 0 || files.size() < 2 || !two_files_or_more(files)) continue;
    for (auto& file : files) out.push_back(std::move(file));
  }
  walk.buckets.clear();
  return out;
}

using PartialKey = std::pair<std::uint64_t, std::uint64_t>;  // bytes read, hash of them

// Candidate indexes by what their first read gave, in candidate order.
std::map<PartialKey, std::vector<std::size_t>> hash_candidates_partial(const std::vector<Candidate>& files,
                                                                       Progress& progress, HashPool* pool) {
  std::vector<std::optional<PartialHash>> results(files.size());
  run_parallel(pool, files.size(), [&](std::size_t i) {
    results[i] = partial_hash_file(files[i], progress);
    progress.work_done.fetch_add(1, std::memory_order_relaxed);
  });
  std::map<PartialKey, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i]) groups[{results[i]->bytes_read, results[i]->hash}].push_back(i);
  }
  return groups;
}

// One group's members by their full hashes: the groups of two or more
// different files that agree on size and hash, each group's files by path
// (compared as bytes), so the same files always come in the same order and
// the copy kept by default is always the same one, whatever order the walk
// met them in. A member without a hash (unreadable, changed since the walk)
// drops out; the caller has counted it in Progress::files_skipped.
void group_by_full_hash(const std::vector<Candidate>& files, const std::vector<std::size_t>& members,
                        const std::vector<std::optional<std::uint64_t>>& hashes, std::vector<FoundGroup>& out) {
  using FullKey = std::pair<std::uint64_t, std::uint64_t>;  // size, hash of the whole content
  std::vector<std::pair<FullKey, std::vector<std::size_t>>> found;
  std::map<FullKey, std::size_t> slot_of;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!hashes[i]) continue;
    const FullKey full_key{files[members[i]].size, *hashes[i]};
    auto [slot, fresh] = slot_of.try_emplace(full_key, found.size());
    if (fresh) found.push_back({full_key, {}});
    found[slot->second].second.push_back(members[i]);
  }
  for (auto& [full_key, indexes] : found) {
    if (indexes.size() < 2) continue;
    std::sort(indexes.begin(), indexes.end(),
              [&](std::size_t a, std::size_t b) { return files[a].path < files[b].path; });
    FoundGroup group{.size = full_key.first, .paths = {}, .file_ids = {}, .stamps = {}, .distinct = 0};
    group.paths.reserve(indexes.size());
    group.file_ids.reserve(indexes.size());
    group.stamps.reserve(indexes.size());
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> id_of;  // device, inode
    for (std::size_t index : indexes) {
      const Candidate& file = files[index];
      auto [slot, fresh] = id_of.try_emplace({file.device, file.inode}, group.distinct);
      if (fresh) ++group.distinct;
      group.paths.push_back(file.path);
      group.file_ids.push_back(slot->second);
      group.stamps.push_back({.kind = platform::EntryKind::file, .device = file.device, .inode = file.inode, .size = file.size,
                              .mtime = file.mtime, .mtime_nsec = file.mtime_nsec, .ctime = file.ctime,
                              .ctime_nsec = file.ctime_nsec, .birth_ns = 0});
    }
    if (group.distinct < 2) continue;
    out.push_back(std::move(group));
  }
}

// The full pass: every member of every first-read group of two or more is
// hashed in one parallel loop, largest files handed out first, so the
// threads stay busy across groups (groups of two or three, one after the
// other, kept all but two or three threads waiting). Groups then form in
// first-read key order, as each would alone. A group with a member left
// unhashed by a cancel is not formed: a cancel ends with nothing half done.
// Begins phase 3, with the bytes it will read as its work.
void hash_groups_full(const std::vector<Candidate>& files,
                      const std::map<PartialKey, std::vector<std::size_t>>& partial, Progress& progress,
                      HashPool* pool, std::vector<FoundGroup>& out) {
  struct Member {
    std::size_t file;
    PartialKey key;
    std::optional<std::uint64_t> hash;
    bool finished = false;
  };
  std::vector<Member> members;
  for (const auto& [key, indexes] : partial) {
    if (indexes.size() < 2) continue;
    for (std::size_t index : indexes) members.push_back({index, key, std::nullopt});
  }
  std::vector<std::size_t> order(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The bytes still to read: files the first read did not cover.
  std::uint64_t to_read = 0;
  for (const auto& m : members)
    if (files[m.file].size != m.key.first) to_read += files[m.file].size;
  // The phase's work is set before the phase, so a reader of the phase finds it.
  progress.begin_work(to_read);
  if (progress.set_phase) progress.set_phase(kPhaseFull);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return files[members[a].file].size > files[members[b].file].size;
  });
  run_parallel(pool, order.size(), [&](std::size_t i) {
    Member& m = members[order[i]];
    if (progress.cancelled()) return;
    m.hash = full_hash_file(files[m.file], progress.cancel, m.key.first, m.key.second, &progress.work_done);
    m.finished = m.hash.has_value() || !progress.cancelled();
    if (!m.hash && m.finished) progress.files_skipped.fetch_add(1, std::memory_order_relaxed);
  });

  std::vector<std::size_t> group;
  std::vector<std::optional<std::uint64_t>> hashes;
  for (std::size_t from = 0; from < members.size();) {
    std::size_t to = from;
    bool whole = true;
    group.clear();
    hashes.clear();
    for (; to < members.size() && members[to].key == members[from].key; ++to) {
      group.push_back(members[to].file);
      hashes.push_back(members[to].hash);
      whole = whole && members[to].finished;
    }
    if (whole) group_by_full_hash(files, group, hashes, out);
    from = to;
  }
}

}  // namespace

void find_duplicate_groups(const std::string& root, Progress& progress, std::vector<FoundGroup>& out,
                           const SearchOptions& options) {
  auto walk = walk_folder(root, progress, options.max_files);

  const auto files = candidates_of(walk);
  progress.begin_work(files.size());
  if (progress.set_phase) progress.set_phase(kPhasePartial);
  auto pool = make_hash_pool(options.pool_threads != 0 ? options.pool_threads : dup_pool_size());
  const auto partial_groups = hash_candidates_partial(files, progress, pool.get());

  hash_groups_full(files, partial_groups, progress, pool.get(), out);  // phase 3
}

void sort_by_wasted(std::vector<FoundGroup>& groups) {
  std::sort(groups.begin(), groups.end(), [](const FoundGroup& a, const FoundGroup& b) {
    if (a.wasted() != b.wasted()) return a.wasted() > b.wasted();
    return a.paths < b.paths;  // no two groups share a file, so this decides
  });
}

}  // namespace dups
