/*
 * Checks the queries on a finished scan tree and the JSON text they produce, without a driver or a
 * disk. Each test builds a tree with ArenaBuilder, where the root is node 0 and later nodes are
 * numbered in the order they are added, and then asks for chunks, children, paths or search hits.
 * Chunks and rows are appended straight to a string, so several tests parse that text or compare
 * it byte for byte with the general JSON writer.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json_limits.h"

#include "engines/scan/arena_builder.h"
#include "engines/scan/scan_query.h"
#include "cmds/scan_json.h"
#include "ipc/reply.h"

namespace {

using nlohmann::json;

// Whole numbers are clamped to 500 to 100,000, so 1 becomes 500 and 1,000,000 becomes 100,000.
// Other input falls back to 10,000: a negative number is not clamped up to 500, and 5e3 is refused
// because JSON reads it as a floating-point value, though it equals 5000.
TEST(ScanQuery, ChunkSizeFromSettings) {
  const std::vector<std::pair<std::optional<json>, std::uint32_t>> cases = {
      {std::nullopt, 10'000},
      {json(nullptr), 10'000},
      {json{{"chunk_size", 1}}, 500},
      {json{{"chunk_size", 500}}, 500},
      {json{{"chunk_size", 99'999}}, 99'999},
      {json{{"chunk_size", 1'000'000}}, 100'000},
      {json{{"chunk_size", -5}}, 10'000},
      {json{{"chunk_size", 5000.5}}, 10'000},
      {json::parse(R"({"chunk_size": 5e3})"), 10'000},
      {json{{"chunk_size", "5000"}}, 10'000},
      {json{{"chunk_size", true}}, 10'000},
      {json::array(), 10'000},
      {json(7), 10'000},
  };
  for (const auto& [settings, size] : cases) {
    SCOPED_TRACE(settings ? settings->dump() : "absent");
    EXPECT_EQ(cmds::chunk_size_from_settings(settings), size);
  }
}

// Slashes at the end of the root must not be doubled when names are joined on, and "//" shrinks to
// a single one. The root node itself, and index 99 in this tree of three nodes, give the root text
// unchanged.
TEST(ScanQuery, FullPathJoinsNamesBelowTheRoot) {
  struct Case {
    std::string root;
    std::string expected_file;
  };
  for (const auto& c : std::vector<Case>{{"/", "/Users/a.txt"}, {"/data/", "/data/Users/a.txt"},
                                         {"/scan", "/scan/Users/a.txt"}, {"//", "/Users/a.txt"}}) {
    SCOPED_TRACE(c.root);
    testsupport::ArenaBuilder b(c.root);
    auto users = b.dir(0, "Users");
    auto file = b.file(users, "a.txt", 1);
    auto result = b.finish();
    EXPECT_EQ(scan::node_full_path(result, file), c.expected_file);
    EXPECT_EQ(scan::node_full_path(result, 0), c.root);
    EXPECT_EQ(scan::node_full_path(result, 99), c.root);
  }
}

TEST(ScanQuery, FullPathKeepsTheNearest4096Names) {
  testsupport::ArenaBuilder b("/r");
  std::uint32_t at = 0;
  // The four folders nearest the root are called "far", the 4,096 below them "d". The path is
  // limited to 4,096 names counted upwards from the node, so exactly the "far" ones drop out,
  // while the root path still stands in front.
  for (int depth = 0; depth < 4'100; ++depth) at = b.dir(at, depth < 4 ? "far" : "d");
  auto result = b.finish();
  auto path = scan::node_full_path(result, at);
  std::string expected = "/r";
  for (int i = 0; i < 4'096; ++i) expected += "/d";
  EXPECT_EQ(path, expected);
}

// A chunk starts at its index times 10,000, and the number of chunks is rounded up. For 25,001
// nodes, chunk 2 starts at 20,000 and holds the remaining 5,001, and chunk 3 does not exist;
// 20,000 nodes give exactly two chunks.
TEST(ScanQuery, ChunkArithmetic) {
  struct Case {
    std::size_t nodes;
    std::uint32_t chunk;
    std::optional<std::uint32_t> rows;  // none: "Chunk not found"
    std::uint32_t start;
    std::uint32_t total_chunks;
  };
  const std::vector<Case> cases = {
      {25'001, 2, 5'001, 20'000, 3}, {25'001, 0, 10'000, 0, 3},  {25'001, 3, std::nullopt, 0, 0},
      {20'000, 1, 10'000, 10'000, 2}, {20'000, 2, std::nullopt, 0, 0}, {1, 0, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nodes) + " nodes, chunk " + std::to_string(c.chunk));
    testsupport::ArenaBuilder b("/r");
    // Counts from 1 because the root already takes one of the nodes.
    for (std::size_t i = 1; i < c.nodes; ++i) b.file(0, "f", 1);
    auto result = b.finish();
    std::string text;
    // The return value alone tells whether the chunk exists. For a missing one, the start and
    // total in the table are placeholders and are not compared.
    ASSERT_EQ(cmds::append_chunk_envelope(text, result, c.chunk, scan::kDefaultChunkSize), c.rows.has_value());
    if (!c.rows) {
      EXPECT_EQ(text, "");
      continue;
    }
    auto env = std::optional<json>(json::parse(text));
    EXPECT_EQ((*env)["total_chunks"], c.total_chunks);
    EXPECT_EQ((*env)["total_nodes"], c.nodes);
    EXPECT_EQ((*env)["start_index"], c.start);
    EXPECT_EQ((*env)["chunk_id"], c.chunk);
    const auto& rows = (*env)["nodes"];
    ASSERT_EQ(rows.size(), *c.rows);
    EXPECT_EQ(rows.front()["arena_index"], c.start);
    EXPECT_EQ(rows.back()["arena_index"], c.start + *c.rows - 1);
    EXPECT_EQ(rows.back()["chunk_id"], c.chunk);
  }
}

// The columns carry the same values as the NodeRow objects, in the order
// "fields" names; a name that needs escaping is escaped alike.
TEST(ScanQuery, ColumnsMatchObjectRows) {
  testsupport::ArenaBuilder b("/r", "r");
  auto sub = b.dir(0, "a \"quoted\"\tname");
  b.file(sub, "caf\xc3\xa9", 12, 1'700'000'000);
  b.file(sub, std::string("bad\xff", 4), 5);
  // Brings the tree to 704 nodes, so that at size 500 both a full chunk and a shorter one of 204
  // rows are compared, the second with a start other than 0.
  for (int i = 0; i < 700; ++i) b.file(0, "f", static_cast<std::uint64_t>(i));
  auto result = b.finish();
  for (std::uint32_t chunk : {0u, 1u}) {
    SCOPED_TRACE(chunk);
    std::string objects_text, columns_text;
    ASSERT_TRUE(cmds::append_chunk_envelope(objects_text, result, chunk, 500));
    ASSERT_TRUE(cmds::append_chunk_envelope(columns_text, result, chunk, 500, cmds::RowForm::columns));
    // A name that is not UTF-8 travels as \udcXX, which only the page's tolerant reading takes.
    auto objects = core::parse_capped(objects_text, true).value;
    auto columns = core::parse_capped(columns_text, true).value;
    auto fields = json::parse(cmds::kRowColumnFields);
    EXPECT_EQ(columns["fields"], fields);
    for (const char* key : {"chunk_id", "start_index", "total_chunks", "total_nodes"}) EXPECT_EQ(columns[key], objects[key]);
    // The column form exists to save text, so it must stay under half the length of the object
    // form.
    EXPECT_LT(columns_text.size() * 2, objects_text.size());
    const auto& rows = objects["nodes"];
    ASSERT_EQ(columns["nodes"].size(), fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const auto& column = columns["nodes"][f];
      ASSERT_EQ(column.size(), rows.size());
      // Looks values up by the names in "fields", so a column in the wrong place fails here.
      // ASSERT stops at the first difference, and k tells the row.
      for (std::size_t k = 0; k < rows.size(); ++k) ASSERT_EQ(column[k], rows[k][fields[f].get<std::string>()]) << k;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
      // A reader of the columns can work these two out: the arena index is "start_index" plus the
      // position in the column, and the chunk id is that of the envelope.
      ASSERT_EQ(rows[k]["arena_index"], columns["start_index"].get<std::uint32_t>() + k);
      ASSERT_EQ(rows[k]["chunk_id"], chunk);
    }
  }
}

// The nodes are the root 0, zeta 1, inner 2 and alpha 3. The root's size of 10 is 3 + 7 from all
// levels below, and its dir_count of 2 includes itself.
TEST(ScanQuery, RootRowAndChildrenInLinkOrder) {
  testsupport::ArenaBuilder b("/r", "r");
  auto zeta = b.dir(0, "zeta");
  b.file(zeta, "inner", 3);
  auto alpha = b.file(0, "alpha", 7, 1'700'000'000);
  auto result = b.finish();

  auto env = std::optional<std::string>(std::string());
  ASSERT_TRUE(cmds::append_chunk_envelope(*env, result, 0, scan::kDefaultChunkSize));
  EXPECT_TRUE(env->starts_with(
      R"({"chunk_id":0,"nodes":[{"arena_index":0,"chunk_id":0,"depth":0,"dir_count":2,"file_count":2,"first_child":1,)"
      R"("mtime":0,"name":"r","next_sibling":4294967295,"node_type":0,"parent":4294967295,"size":10},)"));
  EXPECT_TRUE(env->ends_with(R"(],"start_index":0,"total_chunks":1,"total_nodes":4})"));

  std::string text;
  cmds::append_children_rows(text, result, 0, 500);
  auto rows = json::parse(text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["name"], "zeta");
  // zeta links to alpha at index 3, skipping its own child at index 2. Children must be found
  // through these links, not by reading on in the arena.
  EXPECT_EQ(rows[0]["next_sibling"], alpha);
  EXPECT_EQ(rows[1]["name"], "alpha");
  EXPECT_EQ(rows[1]["mtime"], 1'700'000'000u);
  EXPECT_EQ(rows[1]["chunk_id"], alpha / 500);

  // A file, an index one past the end and the marker for "no node" must all give an empty array
  // without reading outside the arena.
  for (std::uint32_t empty : {alpha, static_cast<std::uint32_t>(result.nodes.size()), scanner::kNoNode}) {
    SCOPED_TRACE(empty);
    std::string none;
    cmds::append_children_rows(none, result, empty, scan::kDefaultChunkSize);
    EXPECT_EQ(none, "[]");
  }
}

// A page of children: sorted by the list's column, cut at offset and
// limit, with the count of every child; ties keep the link order.
TEST(ScanQuery, ChildrenPageSortsAndCuts) {
  testsupport::ArenaBuilder b("/r", "r");
  auto big = b.file(0, "m", 30);
  auto small = b.file(0, "z", 10);
  auto tie = b.file(0, "a", 20);
  auto tie2 = b.file(0, "b", 20);
  auto result = b.finish();
  // Wraps the page writer with a chunk size of 500; the node defaults to the root, whose four
  // children are m 30, z 10, a 20 and b 20 in link order.
  auto page = [&](std::uint64_t offset, std::uint64_t limit, std::string sort, bool desc, std::uint32_t node = 0) {
    std::string text;
    cmds::append_children_page(text, result, node, 500, scan::ChildrenPage{offset, limit, sort, desc});
    return json::parse(text);
  };
  auto indexes = [](const json& p) {
    std::vector<std::uint32_t> out;
    for (const auto& r : p["rows"]) out.push_back(r["arena_index"]);
    return out;
  };
  auto first = page(0, 2, "size", true);
  EXPECT_EQ(first["total"], 4);
  EXPECT_EQ(first["offset"], 0);
  // By size downwards the order is m, a, b, z. The equal a and b stay in link order in this
  // direction too, so the cut between them at offset 2 neither repeats nor loses a row.
  EXPECT_EQ(indexes(first), (std::vector<std::uint32_t>{big, tie}));
  EXPECT_EQ(indexes(page(2, 2, "size", true)), (std::vector<std::uint32_t>{tie2, small}));
  // Upwards the order is z, a, b, m; offset 1 skips z, and a limit larger than the rest returns
  // what there is.
  EXPECT_EQ(indexes(page(1, 10, "size", false)), (std::vector<std::uint32_t>{tie, tie2, big}));
  EXPECT_EQ(indexes(page(0, 4, "name", false)), (std::vector<std::uint32_t>{tie, tie2, big, small}));
  EXPECT_EQ(indexes(page(0, 4, "", true)), (std::vector<std::uint32_t>{big, small, tie, tie2}));
  auto past = page(9, 5, "size", true);
  // An offset past the end comes back as the total, 4, and not as the 9 that was asked for.
  EXPECT_EQ(past["offset"], 4);
  EXPECT_EQ(past["rows"].size(), 0u);
  EXPECT_EQ(page(0, 5, "size", true, small)["total"], 0);
}

// The direct row writer gives the very bytes the reply writer gives for the
// same row built as a JSON value, whatever the name holds.
TEST(ScanQuery, RowTextMatchesTheReplyWriter) {
  const std::vector<std::string> names = {"plain.txt", "quote\"d", "back\\slash", "tab\there", "ctl\x01\x1f",
                                          "del\x7f", "Ärger", "日本語", "bad\xff\xfe", "", "a/b"};
  testsupport::ArenaBuilder b("/r");
  for (const auto& name : names) b.file(0, name, 123, 1'700'000'000);
  auto result = b.finish();
  // Starts at 1 to pass over the root, which is not in the table; node i therefore carries names[i
  // - 1].
  for (std::uint32_t i = 1; i < result.nodes.size(); ++i) {
    SCOPED_TRACE(names[i - 1]);
    const auto& node = result.nodes[i];
    // The json type sorts its keys, so the direct writer must emit its fields in that same order,
    // whatever order they are listed in here. A field added to the row has to be added here as
    // well.
    json reference{{"name", std::string(result.name_of(i))}, {"size", node.size}, {"file_count", node.file_count},
                   {"dir_count", node.dir_count}, {"node_type", node.node_type}, {"parent", node.parent},
                   {"first_child", node.first_child}, {"next_sibling", node.next_sibling}, {"depth", node.depth},
                   {"chunk_id", 7}, {"mtime", node.mtime}, {"arena_index", i}};
    std::string text;
    // The chunk id is passed in by the caller and written as given; 7 is not worked out from the
    // index.
    cmds::append_node_row(text, result, i, 7);
    EXPECT_EQ(text, ipc::dump_json(reference));
  }
}

TEST(ScanQuery, SearchListsPrefixHitsBeforeSubstringHits) {
  testsupport::ArenaBuilder b("/r", "docroot");
  auto mydocs = b.dir(0, "MyDocs");
  auto documents = b.dir(mydocs, "Documents");
  auto report = b.file(0, "Report.PDF", 2048);
  auto umlaut = b.file(documents, "Ärger.txt", 1);
  auto result = b.finish();

  // Documents precedes MyDocs although its index is larger: a name that begins with the query
  // ranks above one that merely contains it.
  auto rows = cmds::search_rows(result, "doc", 50);
  ASSERT_EQ(rows.size(), 2u);  // the root matches but is never listed
  EXPECT_EQ(rows[0]["idx"], documents);
  EXPECT_EQ(rows[0]["path"], "/r/MyDocs/Documents");
  EXPECT_EQ(rows[1]["idx"], mydocs);
  EXPECT_EQ(ipc::dump_json(cmds::search_rows(result, "report.pdf", 50)),
            R"([{"dirs":0,"files":1,"idx":)" + std::to_string(report) +
                R"(,"is_dir":false,"name":"Report.PDF","path":"/r/Report.PDF","size":2048,"size_human":"2.00 KB"}])");
  // Ignoring case must work beyond ASCII too: a small "ä" finds the capital one.
  auto ae = cmds::search_rows(result, "ä", 50);
  ASSERT_EQ(ae.size(), 1u);
  EXPECT_EQ(ae[0]["idx"], umlaut);
}

TEST(ScanQuery, SearchNamesTheFoldersAboveEachHitWhenAsked) {
  testsupport::ArenaBuilder b("/r");
  auto a = b.dir(0, "a");
  auto deep = b.dir(a, "deep");
  auto hit = b.file(deep, "all.html", 5);
  auto top = b.file(0, "all.txt", 1);
  auto result = b.finish();
  auto rows = cmds::search_rows(result, "all", 50, true);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row["name"].get<std::string>());
    // The ancestors run from the root down to the direct parent, without the hit itself: 0, a,
    // deep for the nested file and just 0 for the one in the root.
    auto want = row["idx"] == hit ? nlohmann::json{0, a, deep} : nlohmann::json{0};
    EXPECT_EQ(row["idx"] == hit || row["idx"] == top, true);
    EXPECT_EQ(row["ancestors"], want);
  }
  // Without the flag the key is missing altogether, not present with an empty list.
  EXPECT_FALSE(cmds::search_rows(result, "all", 50)[0].contains("ancestors"));
}

TEST(ScanQuery, SearchStopsAtTheLimit) {
  testsupport::ArenaBuilder b("/r");
  // These weaker hits are added first on purpose: a search that simply stopped after five matches
  // in arena order would return "xa" and fail. With a limit of 15, ten "ab" rows come first and
  // five "xa" rows fill the rest.
  for (int i = 0; i < 10; ++i) b.file(0, "xa", 1);  // substring hits for "a"
  for (int i = 0; i < 10; ++i) b.file(0, "ab", 1);  // prefix hits
  auto result = b.finish();
  struct Case {
    std::uint64_t limit;
    std::size_t rows;
    std::string first;
    std::string last;
  };
  for (const auto& c : std::vector<Case>{{0, 0, "", ""}, {5, 5, "ab", "ab"}, {15, 15, "ab", "xa"}, {300, 20, "ab", "xa"}}) {
    SCOPED_TRACE(c.limit);
    auto rows = cmds::search_rows(result, "a", c.limit);
    ASSERT_EQ(rows.size(), c.rows);
    // The first and last element may not be read from an empty array, so the case with limit 0
    // ends here.
    if (rows.empty()) continue;
    EXPECT_EQ(rows.front()["name"], c.first);
    EXPECT_EQ(rows.back()["name"], c.last);
  }
}

}  // namespace
