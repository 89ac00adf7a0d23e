#include "engines/scan/scan_query.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "engines/scan/tree.h"
#include "platform/utf8.h"

namespace scan {

std::uint32_t total_chunks(std::size_t node_count, std::uint32_t chunk_size) {
  auto n = static_cast<std::uint32_t>(node_count);
  return n / chunk_size + (n % chunk_size != 0 ? 1 : 0);
}

std::string node_full_path(const ScanResult& result, std::uint32_t index) {
  const auto& nodes = result.nodes;
  std::vector<std::uint32_t> chain;
  for (std::uint32_t i = index; i != 0 && i < nodes.size() && chain.size() < kMaxPathDepth; i = nodes[i].parent)
    chain.push_back(i);
  if (chain.empty()) return result.root_path;

  std::string_view base = result.root_path;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string path(base);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += '/';
    path += result.name_of(*it);
  }
  return path;
}

std::optional<ChunkRange> chunk_range(const ScanResult& result, std::uint32_t chunk_index, std::uint32_t chunk_size) {
  auto n = static_cast<std::uint32_t>(result.nodes.size());
  std::uint32_t chunks = total_chunks(result.nodes.size(), chunk_size);
  if (chunk_index >= chunks) return std::nullopt;
  // chunk_index < chunks keeps start below n, so the product fits in 32 bits.
  std::uint32_t start = chunk_index * chunk_size;
  return ChunkRange{start, std::min(n, start + chunk_size), chunks};
}

std::vector<std::uint32_t> child_indices(const ScanResult& result, std::uint32_t index) {
  const auto& nodes = result.nodes;
  std::vector<std::uint32_t> kids;
  if (index < nodes.size()) {
    for (std::uint32_t c = nodes[index].first_child;
         c != scanner::kNoNode && c < nodes.size() && kids.size() < nodes.size(); c = nodes[c].next_sibling)
      kids.push_back(c);
  }
  return kids;
}

namespace {

// The sort key of a child row, in the page's column names.
std::optional<std::uint64_t scanner::TreeNode::*> numeric_key(std::string_view sort_by) {
  if (sort_by == "size") return &scanner::TreeNode::size;
  if (sort_by == "files") return &scanner::TreeNode::file_count;
  if (sort_by == "dirs") return &scanner::TreeNode::dir_count;
  if (sort_by == "date") return &scanner::TreeNode::mtime;
  return std::nullopt;
}

}  // namespace

ChildrenRows children_page(const ScanResult& result, std::uint32_t index, const ChildrenPage& page) {
  const auto& nodes = result.nodes;
  std::vector<std::uint32_t> kids = child_indices(result, index);
  std::uint64_t first = std::min<std::uint64_t>(page.offset, kids.size());
  std::uint64_t last = first + std::min<std::uint64_t>(page.limit, kids.size() - first);
  // Only the rows up to the page's end need their final place.
  auto end = kids.begin() + static_cast<std::ptrdiff_t>(last);
  if (auto key = numeric_key(page.sort_by)) {
    auto less = [&](std::uint32_t a, std::uint32_t b) {
      auto x = nodes[a].*(*key);
      auto y = nodes[b].*(*key);
      if (x != y) return page.descending ? x > y : x < y;
      return a < b;
    };
    std::partial_sort(kids.begin(), end, kids.end(), less);
  } else if (page.sort_by == "name") {
    auto less = [&](std::uint32_t a, std::uint32_t b) {
      std::string_view x = result.name_of(a);
      std::string_view y = result.name_of(b);
      if (x != y) return page.descending ? x > y : x < y;
      return a < b;
    };
    std::partial_sort(kids.begin(), end, kids.end(), less);
  }
  ChildrenRows out{first, {}, kids.size()};
  out.rows.assign(kids.begin() + static_cast<std::ptrdiff_t>(first), end);
  return out;
}

namespace {

// Lower-cases `name` into `out`. Plain ASCII, by far the common case, is
// mapped in place without an allocation; anything else takes the full
// Unicode mapping, so both give what utf8_lower gives.
void lower_into(std::string_view name, std::string& out) {
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    out = platform::utf8_lower(name);
    return;
  }
  out.assign(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::vector<std::uint64_t> ancestors_of(const ScanResult& result, std::uint32_t index) {
  std::vector<std::uint64_t> up;
  std::uint32_t k = result.nodes[index].parent;
  while (k < result.nodes.size() && up.size() < kMaxPathDepth) {
    up.push_back(k);
    k = result.nodes[k].parent;
  }
  return std::vector<std::uint64_t>(up.rbegin(), up.rend());
}

std::vector<std::uint32_t> search_hits(const ScanResult& result, std::string_view query, std::uint64_t limit) {
  // One pass that sorts hits into prefix and substring hits gives the same
  // rows as a prefix pass followed by a substring pass, and lower-cases each
  // name once instead of twice. It may stop early only once the prefix hits
  // alone fill the limit.
  std::vector<std::uint32_t> prefix_hits;
  std::vector<std::uint32_t> inner_hits;
  std::string lowered;
  for (std::uint32_t i = 1; i < result.nodes.size() && prefix_hits.size() < limit; ++i) {
    lower_into(result.name_of(i), lowered);
    if (lowered.starts_with(query))
      prefix_hits.push_back(i);
    else if (inner_hits.size() < limit && lowered.find(query) != std::string::npos)
      inner_hits.push_back(i);
  }
  for (auto i : inner_hits) {
    if (prefix_hits.size() >= limit) break;
    prefix_hits.push_back(i);
  }
  return prefix_hits;
}

}  // namespace scan
