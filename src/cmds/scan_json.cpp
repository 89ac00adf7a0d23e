/*
 * Turns the values of a finished scan into the JSON the page reads, by two routes. Summaries and
 * search hits are built as JSON values, while chunk and children replies are appended as text to
 * the caller's string, so commas, brackets and key order there are this code's own duty. The
 * result JSON tells the page how many chunks there are and the chunk envelopes then carry the
 * nodes, so both have to be made with the same chunk size. Nothing is kept between calls, and the
 * scan result is only read.
 */
#include "cmds/scan_json.h"

#include <algorithm>
#include <vector>

#include "core/size_text.h"
#include "ipc/reply.h"

namespace cmds {

using nlohmann::json;

// Examples: 200 gives 500, 250000 gives 100,000, and -5 or 2.5 gives 10,000. The clamp runs on the
// 64-bit value before the cast; cast first, 4294967297 would shrink to 1 and then count as a small
// size.
std::uint32_t chunk_size_from_settings(const std::optional<json>& settings) {
  if (!settings || !settings->is_object()) return scan::kDefaultChunkSize;
  auto it = settings->find("chunk_size");
  if (it == settings->end()) return scan::kDefaultChunkSize;
  // Only a plain integer counts: a fraction, an exponent, a text or a
  // negative value all fall back to the default.
  if (it->is_number_unsigned())
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(it->get<std::uint64_t>(), scan::kMinChunkSize, scan::kMaxChunkSize));
  // The parser stores a non-negative integer as unsigned, which is handled above; this branch
  // serves a settings value built in code from a signed integer.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(it->get<std::int64_t>(), scan::kMinChunkSize, scan::kMaxChunkSize));
  return scan::kDefaultChunkSize;
}

json errors_summary_json(const scan::ErrorsSummary& s) {
  return json{{"permission_denied", s.permission_denied}, {"timeout", s.timeout},
              {"io_error", s.io_error},                   {"other", s.other},
              {"last_permission_denied", s.last_permission_denied},
              {"last_timeout", s.last_timeout},           {"last_io_error", s.last_io_error},
              {"last_other", s.last_other}};
}

json termination_json(scanner::ScanStatus status) { return std::string(scanner::scan_status_text(status)); }

json top_files_json(std::span<const scanner::TopFile> files) {
  json rows = json::array();
  for (const auto& f : files) rows.push_back(json{{"path", f.path}, {"size", f.size}, {"size_human", f.size_human}});
  return rows;
}

json extension_stats_json(std::span<const scanner::ExtensionStat> stats) {
  json rows = json::array();
  for (const auto& s : stats)
    rows.push_back(json{{"extension", s.extension}, {"count", s.count}, {"total_size", s.total_size},
                        {"size_human", s.size_human}});
  return rows;
}

json insights_json(const scan::ScanInsights& insights) {
  json top_dirs = json::array();
  for (const auto& d : insights.top_dirs)
    top_dirs.push_back(json{{"idx", static_cast<std::uint64_t>(d.idx)},
                            {"name", d.name},
                            {"path", d.path},
                            {"size", d.size},
                            {"size_human", d.size_human},
                            {"pct", d.pct},
                            {"files", d.files},
                            {"dirs", d.dirs}});
  json ages = json::array();
  for (const auto& a : insights.ages)
    ages.push_back(json{{"key", a.key}, {"count", a.count}, {"size", a.size}, {"pct", a.pct}});
  json out = json::object();
  out["total_size"] = insights.total_size;
  out["top_dirs"] = std::move(top_dirs);
  out["ages"] = std::move(ages);
  const auto& old = insights.old_files;
  out["old_files"] = json{{"count", old.count}, {"size", old.size}, {"pct", old.pct}};
  return out;
}

// The JSON object sorts its keys, so the order of these assignments does not show in the reply.
json scan_stats_json(const scan::ScanResult& result) {
  json stats = json::object();
  stats["total_files"] = result.total_files;
  stats["total_dirs"] = result.total_dirs;
  stats["total_size"] = result.total_size;
  stats["scan_time_ms"] = result.scan_time_ms;
  stats["top_files"] = top_files_json(result.top_files);
  stats["file_type_breakdown"] = extension_stats_json(result.file_types);
  stats["size_human"] = core::format_size_human(result.total_size);
  stats["time_human"] = scan::time_human(result.scan_time_ms);
  stats["termination"] = termination_json(result.scan_status);
  // The key is present even without insights, with null as its value.
  stats["insights"] = result.insights ? insights_json(*result.insights) : json();
  return stats;
}

json scan_result_json(const scan::ScanResult& result, std::uint64_t scan_id, const std::optional<json>& settings) {
  std::uint32_t chunk_size = chunk_size_from_settings(settings);
  json root_info = json::object();
  // The root is node 0 of the arena; the parent links followed for a path end there.
  root_info["root_index"] = std::uint32_t{0};
  // The folder the walk started from, as the system resolved it: the page
  // builds every node's path on it, so what it shows is what was walked.
  root_info["root_path"] = result.root_path;
  root_info["total_nodes"] = static_cast<std::uint32_t>(result.nodes.size());
  // Rounded up, so a partly filled last chunk counts: 25,000 nodes at 10,000 a chunk give 3.
  root_info["total_chunks"] = scan::total_chunks(result.nodes.size(), chunk_size);

  json out = json::object();
  out["stats"] = scan_stats_json(result);
  out["root_info"] = std::move(root_info);
  out["scan_id"] = scan_id;
  out["errors"] = result.errors;
  // Derived from the same list that goes out under "errors", so the two agree.
  out["errors_summary"] = errors_summary_json(scan::scan_errors_summary(result.errors));
  return out;
}

namespace {

// Rough size of one row's text, to reserve the reply once.
constexpr std::size_t kRowTextGuess = 200;
// Lower than the row guess because columns repeat no keys. Either guess may be wrong without harm
// to the text: the string then grows or keeps some spare room.
constexpr std::size_t kColumnTextGuess = 70;

// `key_text` goes in raw, with its brace or comma, quotes and colon, so it has to be a literal
// that is already valid JSON and not text from a scan.
void append_field(std::string& out, std::string_view key_text, std::uint64_t value) {
  out += key_text;
  ipc::append_json_uint(out, value);
}

}  // namespace

void append_node_row(std::string& out, const scan::ScanResult& result, std::uint32_t arena_index,
                     std::uint32_t chunk_id) {
  // The index is not checked here; callers pass one below the node count.
  const scanner::TreeNode& node = result.nodes[arena_index];
  append_field(out, R"({"arena_index":)", arena_index);
  append_field(out, R"(,"chunk_id":)", chunk_id);
  append_field(out, R"(,"depth":)", node.depth);
  append_field(out, R"(,"dir_count":)", node.dir_count);
  append_field(out, R"(,"file_count":)", node.file_count);
  append_field(out, R"(,"first_child":)", node.first_child);
  append_field(out, R"(,"mtime":)", node.mtime);
  out += R"(,"name":)";
  // Names come from the file system and can hold quotes, backslashes or control characters, so
  // this field goes through the string writer and not in raw.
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
// The five fields before the name and these four after it, with the name as sixth, have to match
// the ten names of kRowColumnFields. The page pairs names and arrays by position, so a field added
// or moved in one place alone would put later values under wrong names.
constexpr NodeField kAfterName[] = {
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.next_sibling; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.node_type; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.parent; },
    [](const scanner::TreeNode& n) -> std::uint64_t { return n.size; },
};

// One column of the nodes [start, end), then a comma.
void append_column(std::string& out, const scan::ScanResult& result, std::uint32_t start, std::uint32_t end,
                   NodeField of) {
  out += '[';
  for (std::uint32_t i = start; i < end; ++i) {
    if (i != start) out += ',';
    ipc::append_json_uint(out, of(result.nodes[i]));
  }
  out += "],";
}

// Writes the outer array in three parts, because the name column holds strings and cannot go
// through the number-reading functions.
void append_columns(std::string& out, const scan::ScanResult& result, std::uint32_t start, std::uint32_t end) {
  out += '[';
  for (NodeField field : kBeforeName) append_column(out, result, start, end, field);
  out += '[';
  for (std::uint32_t i = start; i < end; ++i) {
    if (i != start) out += ',';
    ipc::append_json_string(out, result.name_of(i));
  }
  out += "],";
  for (NodeField field : kAfterName) append_column(out, result, start, end, field);
  // The last column also ended in a comma, and the outer bracket takes its place: with sizes 5 and
  // 7 the text ends in "[5,7]," before this line and in "[5,7]]" after it. This relies on a column
  // being the last thing written.
  out.back() = ']';
}

}  // namespace

bool append_chunk_envelope(std::string& out, const scan::ScanResult& result, std::uint32_t chunk_index,
                           std::uint32_t chunk_size, RowForm form) {
  auto range = scan::chunk_range(result, chunk_index, chunk_size);
  if (!range) return false;
  // The rows are start up to but not including end: with 25,000 nodes and 10,000 a chunk, chunk 2
  // is 20,000 to 25,000 of 3 chunks, and chunk 3 has already been turned away above.
  const auto [start, end, chunks] = *range;

  bool columns = form == RowForm::columns;
  // reserve takes a total, not an addition, so the text already in the caller's buffer is counted
  // in. For 10,000 nodes this adds 2,000,000 bytes for objects or 700,000 for columns.
  out.reserve(out.size() + (end - start) * (columns ? kColumnTextGuess : kRowTextGuess));
  append_field(out, R"({"chunk_id":)", chunk_index);
  if (columns) {
    out += R"(,"fields":)";
    // Already the text of a JSON array, so it goes in without quoting.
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
  append_field(out, R"(,"total_nodes":)", result.nodes.size());
  out += '}';
  return true;
}

void append_children_rows(std::string& out, const scan::ScanResult& result, std::uint32_t index,
                          std::uint32_t chunk_size) {
  // Collected before any text is written, so that the number of rows is known for the reserve.
  const std::vector<std::uint32_t> kids = scan::child_indices(result, index);
  // Reserved once: growing a text of up to 20 MB by doubling would copy it
  // several times over.
  out.reserve(out.size() + kids.size() * kRowTextGuess + 2);
  out += '[';
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (i != 0) out += ',';
    // Siblings need not lie in one chunk, so the chunk number comes from each child's own index:
    // 23,456 at 10,000 a chunk is in chunk 2. `chunk_size` must not be 0; a value from
    // chunk_size_from_settings is at least 500.
    append_node_row(out, result, kids[i], kids[i] / chunk_size);
  }
  out += ']';
}

void append_children_page(std::string& out, const scan::ScanResult& result, std::uint32_t index,
                          std::uint32_t chunk_size, const scan::ChildrenPage& page) {
  const scan::ChildrenRows rows = scan::children_page(result, index, page);
  // The offset written is the one the page query returned, not the one asked for in `page`.
  append_field(out, R"({"offset":)", rows.offset);
  out += R"(,"rows":[)";
  // The extra 64 bytes leave room for the closing bracket and the "total" field after the rows.
  out.reserve(out.size() + rows.rows.size() * kRowTextGuess + 64);
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (i != 0) out += ',';
    append_node_row(out, result, rows.rows[i], rows.rows[i] / chunk_size);
  }
  out += ']';
  // The query's total, separate from the number of rows written here, which may be just one page
  // of the children.
  append_field(out, R"(,"total":)", rows.total);
  out += '}';
}

json search_rows(const scan::ScanResult& result, std::string_view query, std::uint64_t limit, bool with_ancestors) {
  json rows = json::array();
  // Rows keep the order in which the search returns its hits.
  for (std::uint32_t index : scan::search_hits(result, query, limit)) {
    const scanner::TreeNode& node = result.nodes[index];
    json row = json::object();
    row["idx"] = static_cast<std::uint64_t>(index);
    row["name"] = result.name_of(index);
    // A node stores its name and parent, not its path, so the path is put together for each hit by
    // following the parents up to the root.
    row["path"] = scan::node_full_path(result, index);
    row["size"] = node.size;
    row["size_human"] = core::format_size_human(node.size);
    row["is_dir"] = node.node_type == scanner::kNodeDirectory;
    row["files"] = node.file_count;
    row["dirs"] = node.dir_count;
    // Without the flag the key is absent rather than null or an empty list.
    if (with_ancestors) row["ancestors"] = scan::ancestors_of(result, index);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace cmds
