#include "cmds/scan_query.h"

#include <algorithm>
#include <vector>

#include "platform/env.h"
#include "scanner/size_text.h"
#include "scanner/tree.h"

namespace scan {

using nlohmann::json;

bool scan_id_is_stale(const state::AppState& app, std::optional<std::uint64_t> scan_id) {
  return scan_id.has_value() && *scan_id != app.scan_id.load();
}

std::uint32_t chunk_size_from_settings(const std::optional<json>& settings) {
  if (!settings || !settings->is_object()) return kDefaultChunkSize;
  auto it = settings->find("chunk_size");
  if (it == settings->end()) return kDefaultChunkSize;
  // Only a plain integer counts: a fraction, an exponent, a text or a
  // negative value all fall back to the default.
  if (it->is_number_unsigned())
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(it->get<std::uint64_t>(), kMinChunkSize, kMaxChunkSize));
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), kMinChunkSize, kMaxChunkSize));
  return kDefaultChunkSize;
}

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

json node_to_json(const ScanResult& result, std::uint32_t arena_index, std::uint32_t chunk_id) {
  const scanner::TreeNode& node = result.nodes[arena_index];
  json row = json::object();
  row["name"] = result.name_of(arena_index);
  row["size"] = node.size;
  row["file_count"] = node.file_count;
  row["dir_count"] = node.dir_count;
  row["node_type"] = node.node_type;
  row["parent"] = node.parent;
  row["first_child"] = node.first_child;
  row["next_sibling"] = node.next_sibling;
  row["depth"] = node.depth;
  row["chunk_id"] = chunk_id;
  row["mtime"] = node.mtime;
  row["arena_index"] = arena_index;
  return row;
}

std::optional<json> chunk_envelope(const ScanResult& result, std::uint32_t chunk_index, std::uint32_t chunk_size) {
  auto n = static_cast<std::uint32_t>(result.nodes.size());
  std::uint32_t chunks = total_chunks(result.nodes.size(), chunk_size);
  if (chunk_index >= chunks) return std::nullopt;
  // chunk_index < chunks keeps start below n, so the product fits in 32 bits.
  std::uint32_t start = chunk_index * chunk_size;
  std::uint32_t end = std::min(n, start + chunk_size);

  json rows = json::array();
  rows.get_ref<json::array_t&>().reserve(end - start);
  for (std::uint32_t i = start; i < end; ++i) rows.push_back(node_to_json(result, i, chunk_index));

  json envelope = json::object();
  envelope["chunk_id"] = chunk_index;
  envelope["total_chunks"] = chunks;
  envelope["total_nodes"] = n;
  envelope["start_index"] = start;
  envelope["nodes"] = std::move(rows);
  return envelope;
}

json children_rows(const ScanResult& result, std::uint32_t index, std::uint32_t chunk_size) {
  const auto& nodes = result.nodes;
  json rows = json::array();
  if (index >= nodes.size()) return rows;
  for (std::uint32_t c = nodes[index].first_child; c != scanner::kNoNode && c < nodes.size(); c = nodes[c].next_sibling)
    rows.push_back(node_to_json(result, c, c / chunk_size));
  return rows;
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

json search_row(const ScanResult& result, std::uint32_t index) {
  const scanner::TreeNode& node = result.nodes[index];
  json row = json::object();
  row["idx"] = static_cast<std::uint64_t>(index);
  row["name"] = result.name_of(index);
  row["path"] = node_full_path(result, index);
  row["size"] = node.size;
  row["size_human"] = scanner::format_size_human(node.size);
  row["is_dir"] = node.node_type == scanner::kNodeDirectory;
  row["files"] = node.file_count;
  row["dirs"] = node.dir_count;
  return row;
}

}  // namespace

json search_rows(const ScanResult& result, std::string_view query, std::uint64_t limit) {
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

  json rows = json::array();
  for (auto i : prefix_hits) rows.push_back(search_row(result, i));
  for (auto i : inner_hits) {
    if (rows.size() >= limit) break;
    rows.push_back(search_row(result, i));
  }
  return rows;
}

}  // namespace scan
