// Whole scans through the driver on small fixture folders: start to
// "scan:complete", then the tree read back with every query, and the chunk
// arithmetic on arenas of 25,001 and 20,000 nodes.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/driver_pipe.h"
#include "engines/scan/tree_builder.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Parses into ordered_json because the plain json type sorts its keys on reading; only the ordered
// form still shows the sequence in which the reply text held them.
std::vector<std::string> keys_in_text_order(const std::string& raw_object) {
  std::vector<std::string> keys;
  auto object = ordered_json::parse(raw_object);
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Cuts "data" out of the raw reply through ordered_json, so the dumped text keeps the key order of
// the wire and can be handed to keys_in_text_order. Using answer.reply here would make the order
// checks pass for keys in the wrong order.
std::string data_text(const testsupport::DriverAnswer& answer) { return ordered_json::parse(answer.raw)["data"].dump(); }

// Expected payload of the completion event for the first scan of a session. The id is 1 because
// each test that uses it opens its own DriverSession, and ids count up from 1 within a session; a
// second scan needs its own check.
const json kComplete1 = {{"is_running", false}, {"phase", 3}, {"scan_id", 1}, {"termination", "completed"}};

// Four files and four folders (the root, Documents, MyDocs and empty) make 8 nodes and 100 + 2048
// + 10 + 5000 = 7158 bytes. The figures below follow from these, so changing the fixture means
// reworking the totals, percentages and node indexes together.
TEST(ScanDriverWalk, ScanRunsToCompleteAndItsTreeReadsBack) {
  scanner_test::TreeBuilder tree;
  tree.file("Documents/a.txt", 100);
  auto report = tree.file("Documents/Report.PDF", 2048);
  tree.touch(report, 1'000'000'000);  // long ago: an old file
  tree.file("MyDocs/b.txt", 10);
  tree.dir("empty");
  tree.file("top.bin", 5000);
  const std::string base = tree.base().string();

  testsupport::DriverSession driver;
  // A null option must not make the command fail. The reply says only that the scan has started,
  // so nothing may be read until the completion event has arrived.
  EXPECT_EQ(driver.call("start_scan", json{{"path", base}, {"followSymlinks", nullptr}}).raw,
            R"({"success":true,"data":{"scan_id":1,"status":"started"}})");
  EXPECT_EQ(driver.wait_event("scan:complete"), kComplete1);

  auto result = driver.call("get_scan_result", json{{"scanId", 1}, {"settings", {{"chunk_size", 600}}}});
  ASSERT_EQ(result.reply["success"], true);
  EXPECT_EQ(keys_in_text_order(result.raw), (std::vector<std::string>{"success", "data"}));
  // The keys are compared as a list, not a set: their order in the text is part of what is
  // checked, here and for the stats, chunk and row objects below.
  EXPECT_EQ(keys_in_text_order(data_text(result)),
            (std::vector<std::string>{"errors", "errors_summary", "root_info", "scan_id", "stats"}));
  const json& data = result.reply["data"];
  EXPECT_EQ(data["root_info"], (json{{"root_index", 0}, {"root_path", base}, {"total_chunks", 1}, {"total_nodes", 8}}));
  EXPECT_EQ(data["scan_id"], 1);
  EXPECT_EQ(data["errors"], json::array());
  auto stats_text = ordered_json::parse(data_text(result))["stats"].dump();
  EXPECT_EQ(keys_in_text_order(stats_text),
            (std::vector<std::string>{"file_type_breakdown", "insights", "scan_time_ms", "size_human", "termination",
                                      "time_human", "top_files", "total_dirs", "total_files", "total_size"}));
  const json& stats = data["stats"];
  EXPECT_EQ(stats["total_files"], 4);
  EXPECT_EQ(stats["total_dirs"], 4);
  EXPECT_EQ(stats["total_size"], 7158);
  // 7158 / 1024 = 6.990, shown with two decimals; likewise 5000 / 1024 = 4.883 gives "4.88 KB" for
  // the largest file.
  EXPECT_EQ(stats["size_human"], "6.99 KB");
  EXPECT_EQ(stats["termination"], "completed");
  EXPECT_EQ(stats["top_files"][0], (json{{"path", base + "/top.bin"}, {"size", 5000}, {"size_human", "4.88 KB"}}));
  EXPECT_EQ(stats["insights"]["top_dirs"][0]["path"], base + "/Documents");
  // Documents holds 100 + 2048 = 2148 of 7158 bytes, 30.008 percent, which rounds to 30.0. The old
  // file below is 2048 of 7158, or 28.6 percent.
  EXPECT_EQ(stats["insights"]["top_dirs"][0]["pct"], 30.0);
  EXPECT_EQ(stats["insights"]["old_files"], (json{{"count", 1}, {"pct", 28.6}, {"size", 2048}}));

  auto get_stats = driver.call("get_stats", json{{"scanId", 1}});
  // The separate stats command must give the same object that is embedded in the full result, so a
  // field added to one has to appear in the other.
  EXPECT_EQ(get_stats.reply["data"], stats);

  auto children = driver.call("get_children", json{{"nodeIndex", 0}, {"scanId", 1}}).reply["data"];
  // A set, so that the check does not depend on the order in which the walk links the children of
  // the root.
  std::set<std::string> names;
  std::uint32_t file_index = 0;
  for (const auto& row : children) {
    names.insert(row["name"]);
    EXPECT_EQ(row["parent"], 0);
    EXPECT_EQ(row["chunk_id"], 0);
    // The arena index of a file depends on the walk, so it is taken from the reply and used below
    // as a node that has no children.
    if (row["name"] == "top.bin") file_index = row["arena_index"];
  }
  EXPECT_EQ(names, (std::set<std::string>{"Documents", "MyDocs", "empty", "top.bin"}));
  EXPECT_EQ(driver.call("get_children", json{{"nodeIndex", file_index}}).raw, R"({"success":true,"data":[]})");
  // The 8 nodes have indexes 0 to 7, so 8 is one past the end. An index out of range gives an
  // empty list with success, the same as a file does, and not an error.
  EXPECT_EQ(driver.call("get_children", json{{"nodeIndex", 8}}).raw, R"({"success":true,"data":[]})");

  auto chunk = driver.call("get_chunk", json{{"chunkIndex", 0}, {"scanId", 1}});
  EXPECT_EQ(keys_in_text_order(data_text(chunk)),
            (std::vector<std::string>{"chunk_id", "nodes", "start_index", "total_chunks", "total_nodes"}));
  const json& rows = chunk.reply["data"]["nodes"];
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0]["name"], tree.base().filename().string());
  // The root has no parent, which is written as the largest 32-bit unsigned value, because 0 is a
  // real index: the root's own.
  EXPECT_EQ(rows[0]["parent"], 4294967295u);
  EXPECT_EQ(keys_in_text_order(ordered_json::parse(data_text(chunk))["nodes"][0].dump()),
            (std::vector<std::string>{"arena_index", "chunk_id", "depth", "dir_count", "file_count", "first_child",
                                      "mtime", "name", "next_sibling", "node_type", "parent", "size"}));
  // Eight nodes fit in chunk 0, so chunk 1 does not exist. Unlike an unknown node index, an
  // unknown chunk index is an error.
  EXPECT_EQ(driver.call("get_chunk", json{{"chunkIndex", 1}}).raw, R"({"success":false,"error":"Chunk not found"})");

  // The query is trimmed and matched without regard to case. Documents comes first because its
  // name begins with "doc", while MyDocs holds it further in.
  auto hits = driver.call("search_tree", json{{"query", "  DOC  "}}).reply["data"];
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0]["path"], base + "/Documents");
  EXPECT_EQ(hits[0]["is_dir"], true);
  EXPECT_EQ(hits[1]["path"], base + "/MyDocs");
  EXPECT_EQ(driver.call("search_tree", json{{"query", "doc"}, {"limit", 0}}).raw, R"({"success":true,"data":[]})");
  auto tree_hits = driver.call("search_tree", json{{"query", "doc"}, {"ancestors", true}}).reply["data"];
  ASSERT_EQ(tree_hits.size(), 2u);
  // Both hits lie directly in the root, so the list of folders above them is just the root's index
  // 0.
  EXPECT_EQ(tree_hits[0]["ancestors"], json::array({0}));

  auto progress = driver.call("get_scan_progress", json{{"scanId", 1}}).reply["data"];
  EXPECT_EQ(progress["termination"], "completed");
  EXPECT_EQ(progress["files_found"], 4);
  EXPECT_EQ(progress["phase"], 3);

  // Released: the tree is gone, the cached result JSON of the same scan stays.
  EXPECT_EQ(driver.call("release_scan", json{{"scanId", 1}}).raw, R"({"success":true})");
  // After the release the commands differ in how they say that there is no tree: stats and chunks
  // fail with an error, while a search succeeds with no rows.
  EXPECT_EQ(driver.call("get_stats").raw, R"({"success":false,"error":"No scan data"})");
  EXPECT_EQ(driver.call("get_chunk", json{{"chunkIndex", 0}}).raw, R"({"success":false,"error":"Chunk not found"})");
  EXPECT_EQ(driver.call("search_tree", json{{"query", "doc"}}).raw, R"({"success":true,"data":[]})");
  auto cached = driver.call("get_scan_result", json{{"scanId", 1}});
  EXPECT_EQ(cached.reply["data"]["stats"], stats);
  EXPECT_EQ(cached.reply["data"]["root_info"]["total_chunks"], 1);  // built with the default chunk size
}

// A folder whose name is not UTF-8 is walked by its bytes: its content
// counts, and the replies carry the exact bytes (U+DC80 + byte on the wire).
TEST(ScanDriverWalk, FolderNamedInBytesThatAreNotUtf8IsWalked) {
  scanner_test::TreeBuilder tree;
  // The folder name ends in the byte 0xFF, which can't occur in valid UTF-8. Nearly all the bytes
  // of the fixture lie in that folder, so skipping it would show at once in the totals.
  tree.file("bad\xff/big.bin", 1'000'000);
  tree.file("ok/small.bin", 1'000);
  const std::string base = tree.base().string();

  testsupport::DriverSession driver;
  ASSERT_EQ(driver.call("start_scan", json{{"path", base}}).reply["success"], true);
  EXPECT_EQ(driver.wait_event("scan:complete"), kComplete1);
  const json stats = driver.call("get_scan_result", json{{"scanId", 1}}).reply["data"]["stats"];
  EXPECT_EQ(stats["total_size"], 1'001'000);
  EXPECT_EQ(stats["total_files"], 2);
  EXPECT_EQ(stats["top_files"][0]["path"], base + "/bad\xff/big.bin");
  // The odd name must not be counted as a scan error either, since the folder was read like the
  // others.
  EXPECT_EQ(driver.call("get_scan_progress", json{{"scanId", 1}}).reply["data"]["error_count"], 0);
  std::set<std::string> names;
  const auto children = driver.call("get_children", json{{"nodeIndex", 0}, {"scanId", 1}});
  // The raw text is searched because parsing hides the escape: byte 0xFF travels as the lone
  // surrogate 0xDC00 + 0xFF = 0xDCFF. The parsed reply used below has the original byte back, so
  // the names compare equal to the bytes on disk.
  EXPECT_NE(children.raw.find(R"("name":"bad\udcff")"), std::string::npos) << children.raw;
  for (const auto& row : children.reply["data"]) names.insert(row["name"]);
  EXPECT_EQ(names, (std::set<std::string>{"bad\xff", "ok"}));
}

// The chunk arithmetic at the default size of 10,000 nodes is ScanQuery's;
// here the commands carry it, on chunks of the smallest size the settings
// allow (500): the cached result keeps the default size, get_chunk follows
// "settings", and exactly a multiple of the size gives no extra chunk.
TEST(ScanDriverWalk, ChunkArithmeticAndSearchLimitsThroughTheCommands) {
  scanner_test::TreeBuilder tree;
  constexpr int kFiles = 1'250;
  const json small_chunks{{"chunk_size", 500}};
  // The five-digit names all start with "f0", which the search limits below rely on. With the
  // root, 1,250 files make 1,251 nodes, indexes 0 to 1,250.
  for (int i = 0; i < kFiles; ++i) tree.file(fmt::format("f{:05}", i), 0);
  testsupport::DriverSession driver;

  ASSERT_EQ(driver.call("start_scan", json{{"path", tree.base().string()}}).reply["data"]["scan_id"], 1);
  ASSERT_EQ(driver.wait_event("scan:complete"), kComplete1);
  EXPECT_EQ(driver.call("get_scan_result").reply["data"]["root_info"]["total_chunks"], 1);
  // The cached copy keeps the chunk count it was built with; "settings" does not change it.
  EXPECT_EQ(driver.call("get_scan_result", json{{"settings", small_chunks}}).reply["data"]["root_info"]["total_chunks"],
            1);
  // With no settings the default size applies, and all 1,251 nodes fit in chunk 0.
  EXPECT_EQ(driver.call("get_chunk", json{{"chunkIndex", 0}}).reply["data"]["nodes"].size(), 1'251u);
  // get_chunk does follow "settings": chunk 2 of 500 holds the last 251 nodes.
  auto chunk = driver.call("get_chunk", json{{"chunkIndex", 2}, {"settings", small_chunks}}).reply["data"];
  EXPECT_EQ(chunk["total_chunks"], 3);
  EXPECT_EQ(chunk["start_index"], 1'000);
  EXPECT_EQ(chunk["total_nodes"], 1'251);
  ASSERT_EQ(chunk["nodes"].size(), 251u);
  EXPECT_EQ(chunk["nodes"].front()["arena_index"], 1'000);
  EXPECT_EQ(chunk["nodes"].back()["arena_index"], 1'250);
  EXPECT_EQ(chunk["nodes"].back()["chunk_id"], 2);
  // "rows": "columns" gives the short form of the same chunk; another text the objects.
  auto columns =
      driver.call("get_chunk", json{{"chunkIndex", 2}, {"settings", small_chunks}, {"rows", "columns"}}).reply["data"];
  // In this form "nodes" holds one array per field instead of one object per row: ten columns,
  // each 251 values long. Position 5 in "fields" names the column at position 5 in "nodes".
  ASSERT_EQ(columns["nodes"].size(), 10u);
  ASSERT_EQ(columns["nodes"][5].size(), 251u);
  EXPECT_EQ(columns["nodes"][5].back(), chunk["nodes"].back()["name"]);
  EXPECT_EQ(columns["fields"][5], "name");
  EXPECT_TRUE(driver.call("get_chunk", json{{"chunkIndex", 2}, {"settings", small_chunks}, {"rows", "objects"}})
                  .reply["data"]["nodes"][0]
                  .is_object());
  // Chunk 3 of 500 would start at node 1,500, past the last index 1,250. At the default size,
  // chunk 1 already starts too far on, at 10,000.
  EXPECT_EQ(driver.call("get_chunk", json{{"chunkIndex", 3}, {"settings", small_chunks}}).raw,
            R"({"success":false,"error":"Chunk not found"})");
  EXPECT_EQ(driver.call("get_chunk", json{{"chunkIndex", 1}}).raw, R"({"success":false,"error":"Chunk not found"})");
  EXPECT_EQ(driver.call("get_children", json{{"nodeIndex", 1'251}}).raw, R"({"success":true,"data":[]})");
  EXPECT_EQ(driver.call("get_children", json{{"nodeIndex", 0}}).reply["data"].size(), 1'250u);

  struct Limit {
    json limit;
    std::size_t rows;
  };
  // All 1,250 files match "F0", so the row count shows the limit alone: 50 when it is left out,
  // 1000 cut down to 300, and 7 and 0 taken as they are.
  for (const auto& c : std::vector<Limit>{{nullptr, 50}, {1000, 300}, {7, 7}, {0, 0}}) {
    SCOPED_TRACE(c.limit.dump());
    json args{{"query", "F0"}};
    // A null limit in the table means that the argument is left out, so that the default is tested
    // and not the handling of a null.
    if (!c.limit.is_null()) args["limit"] = c.limit;
    EXPECT_EQ(driver.call("search_tree", args).reply["data"].size(), c.rows);
  }

  // 999 files and the root: exactly 1,000 nodes are two chunks of 500, not three.
  for (int i = 999; i < kFiles; ++i) std::filesystem::remove(tree.base() / fmt::format("f{:05}", i));
  ASSERT_EQ(driver.call("start_scan", json{{"path", tree.base().string()}}).reply["data"]["scan_id"], 2);
  // Waits for the second event before any query; only the id is compared, since kComplete1 carries
  // scan_id 1.
  auto complete = driver.wait_event("scan:complete");
  ASSERT_TRUE(complete);
  EXPECT_EQ((*complete)["scan_id"], 2);
  EXPECT_EQ(driver.call("get_scan_result", json{{"scanId", 2}}).reply["data"]["root_info"],
            (json{{"root_index", 0}, {"root_path", tree.base().string()}, {"total_chunks", 1}, {"total_nodes", 1'000}}));
  // Nodes 0 to 999 fill chunks 0 and 1 exactly. Chunk 2 would start at 1,000, where no node is, so
  // it must be refused and not returned empty.
  EXPECT_EQ(driver.call("get_chunk", json{{"chunkIndex", 2}, {"settings", small_chunks}}).raw,
            R"({"success":false,"error":"Chunk not found"})");
  auto last = driver.call("get_chunk", json{{"chunkIndex", 1}, {"settings", small_chunks}}).reply["data"];
  EXPECT_EQ(last["total_chunks"], 2);
  EXPECT_EQ(last["nodes"].size(), 500u);
  // Once scan 2 has taken over, asking for scan 1 by its id is refused with an error of its own
  // and is not answered with the figures of scan 2.
  EXPECT_EQ(driver.call("get_stats", json{{"scanId", 1}}).raw, R"({"success":false,"error":"Scan id is stale"})");
}

}  // namespace
