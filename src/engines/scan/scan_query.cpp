#include "engines/scan/scan_query.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "ipc/reply.h"
#include "platform/env.h"
#include "core/size_text.h"
#include "engines/scan/tree.h"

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

namespace {

// Rough size of one row's text, to reserve the reply once.
constexpr std::size_t kRowTextGuess = 200;
constexpr std::size_t kColumnTextGuess = 70;

void append_field(std::string& out, std::string_view key_text, std::uint64_t value) {
  out += key_text;
  ipc::append_json_uint(out, value);
}

}  // namespace

void append_node_row(std::string& out, const ScanResult& result, std::uint32_t arena_index, std::uint32_t chunk_id) {
  const scanner::TreeNode& node = result.nodes[arena_index];
  append_field(out, R"({"arena_index":)", arena_index);
  append_field(out, R"(,"chunk_id":)", chunk_id);
  append_field(out, R"(,"depth":)", node.depth);
  append_field(out, R"(,"dir_count":)", node.dir_count);
  append_field(out, R"(,"file_count":)", node.file_count);
  append_field(out, R"(,"first_child":)", node.first_child);
  append_field(out, R"(,"mtime":)", node.mtime);
  out += R"(,"name":)";
  ipc::append_json_string(out, result.name_of(arena_index));
  append_field(out, R"(,"next_sibling":)", node.next_sibling);
  append_field(out, R"(,"node_type":)", node.node_type);
  append_field(out, R"(,"parent":)", node.parent);
  append_field(out, R"(,"size":)", node.size);
  out += '}';
}

namespace {

using NodeField = std::uint64_t (*)(const scanner::TreeNode&);

// The number columns on either side of the names, in kRowColumnFields' order.
constexpr NodeField kBeforeName[] = {
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.depth; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.dir_count; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.file_count; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.first_child; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.mtime; },
};
constexpr NodeField kAfterName[] = {
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.next_sibling; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.node_type; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.parent; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.size; },
};

// One column of the nodes [start, end), then a comma.
void append_column(std::string& out, const ScanResult& result, std::uint32_t start, std::uint32_t end, NodeField of) {
  out += '[';
  for (std::uint32_t i = start; i < end; ++i) {
    if (i != start) out += ',';
    ipc::append_json_uint(out, of(result.nodes[i]));
  }
  out += "],";
}

void append_columns(std::string& out, const ScanResult& result, std::uint32_t start, std::uint32_t end) {
  out += '[';
  for (NodeField field : kBeforeName) append_column(out, result, start, end, field);
  out += '[';
  for (std::uint32_t i = start; i < end; ++i) {
    if (i != start) out += ',';
    ipc::append_json_string(out, result.name_of(i));
  }
  out += "],";
  for (NodeField field : kAfterName) append_column(out, result, start, end, field);
  out.back() = ']';
}

}  // namespace

bool append_chunk_envelope(std::string& out, const ScanResult& result, std::uint32_t chunk_index,
                           std::uint32_t chunk_size, RowForm form) {
  auto n = static_cast<std::uint32_t>(result.nodes.size());
  std::uint32_t chunks = total_chunks(result.nodes.size(), chunk_size);
  if (chunk_index >= chunks) return false;
  // chunk_index < chunks keeps start below n, so the product fits in 32 bits.
  std::uint32_t start = chunk_index * chunk_size;
  std::uint32_t end = std::min(n, start + chunk_size);

  bool columns = form == RowForm::columns;
  out.reserve(out.size() + (end - start) * (columns ? kColumnTextGuess : kRowTextGuess));
  append_field(out, R"({"chunk_id":)", chunk_index);
  if (columns) {
    out += R"(,"fields":)";
    out += kRowColumnFields;
    out += R"(,"nodes":)";
    append_columns(out, result, start, end);
  } else {
    out += R"(,"nodes":[)";
    for (std::uint32_t i = start; i < end; ++i) {
      if (i != start) out += ',';
      append_node_row(out, result, i, chunk_index);
    }
    out += ']';
  }
  append_field(out, R"(,"start_index":)", start);
  append_field(out, R"(,"total_chunks":)", chunks);
  append_field(out, R"(,"total_nodes":)", n);
  out += '}';
  return true;
}

void append_children_rows(std::string& out, const ScanResult& result, std::uint32_t index, std::uint32_t chunk_size) {
  const auto& nodes = result.nodes;
  out += '[';
  if (index < nodes.size()) {
    // One walk to count first: growing a text of up to 20 MB by doubling
    // would copy it several times over. No node has more children than the
    // arena has nodes, which also bounds a damaged sibling chain.
    std::size_t count = 0;
    for (std::uint32_t c = nodes[index].first_child;
         c != scanner::kNoNode && c < nodes.size() && count < nodes.size(); c = nodes[c].next_sibling)
      ++count;
    out.reserve(out.size() + count * kRowTextGuess + 1);
    std::uint32_t c = nodes[index].first_child;
    for (std::size_t i = 0; i < count; ++i, c = nodes[c].next_sibling) {
      if (i != 0) out += ',';
      append_node_row(out, result, c, c / chunk_size);
    }
  }
  out += ']';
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

void append_children_page(std::string& out, const ScanResult& result, std::uint32_t index, std::uint32_t chunk_size,
                          const ChildrenPage& page) {
  const auto& nodes = result.nodes;
  std::vector<std::uint32_t> kids;
  if (index < nodes.size()) {
    for (std::uint32_t c = nodes[index].first_child;
         c != scanner::kNoNode && c < nodes.size() && kids.size() < nodes.size(); c = nodes[c].next_sibling)
      kids.push_back(c);
  }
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
  append_field(out, R"({"offset":)", first);
  out += R"(,"rows":[)";
  out.reserve(out.size() + (last - first) * kRowTextGuess + 64);
  for (std::uint64_t i = first; i < last; ++i) {
    if (i != first) out += ',';
    append_node_row(out, result, kids[i], kids[i] / chunk_size);
  }
  out += ']';
  append_field(out, R"(,"total":)", kids.size());
  out += '}';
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
  row["size_human"] = core::format_size_human(node.size);
  row["is_dir"] = node.node_type == scanner::kNodeDirectory;
  row["files"] = node.file_count;
  row["dirs"] = node.dir_count;
  return row;
}

// Root first, the node's parent last; at most kMaxPathDepth steps.
json ancestors_of(const ScanResult& result, std::uint32_t index) {
  std::vector<std::uint64_t> up;
  std::uint32_t k = result.nodes[index].parent;
  while (k < result.nodes.size() && up.size() < kMaxPathDepth) {
    up.push_back(k);
    k = result.nodes[k].parent;
  }
  return json(std::vector<std::uint64_t>(up.rbegin(), up.rend()));
}

}  // namespace

json search_rows(const ScanResult& result, std::string_view query, std::uint64_t limit, bool with_ancestors) {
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
  auto add = [&](std::uint32_t i) {
    json row = search_row(result, i);
    if (with_ancestors) row["ancestors"] = ancestors_of(result, i);
    rows.push_back(std::move(row));
  };
  for (auto i : prefix_hits) add(i);
  for (auto i : inner_hits) {
    if (rows.size() >= limit) break;
    add(i);
  }
  return rows;
}

}  // namespace scan
