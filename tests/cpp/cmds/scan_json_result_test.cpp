/*
 * Checks the summary side of a scan result: how error lines are sorted into classes, how a
 * duration is written, and how the full result becomes JSON. The error and time tests call the
 * functions directly with tables of input. The others take a tree from ArenaBuilder, in one case
 * attach fields by hand, and pass it to the result writer.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/scan/arena_builder.h"
#include "engines/scan/scan_result.h"
#include "cmds/scan_json.h"
#include "ipc/reply.h"

namespace {

using nlohmann::json;

// Each line is counted once, in the first class that fits, and each class also keeps its latest
// text. The order of the rules matters: "TIMEOUT: x Permission denied" is a timeout, and an
// "openat:" line counts as an I/O error only if it does not report denied access.
TEST(ScanErrorsSummary, ClassifiesByFirstMatchingRule) {
  struct Case {
    std::vector<std::string> errors;
    json expected;
  };
  // Takes the four counts first and then the four latest texts, both in the order permission,
  // timeout, I/O, other.
  auto summary = [](int perm, int time, int io, int other, std::string lp, std::string lt, std::string li,
                    std::string lo) {
    return json{{"permission_denied", perm}, {"timeout", time}, {"io_error", io}, {"other", other},
                {"last_permission_denied", lp}, {"last_timeout", lt}, {"last_io_error", li}, {"last_other", lo}};
  };
  const std::string denied = "openat: directory /x: Permission denied (os error 13)";
  const std::string not_permitted = "getdents64: directory /x: Operation not permitted (os error 1)";
  // Lines as the back ends write them on Linux: errno 5 is EIO, not a denied access.
  const std::string eio = "getdents64: directory /x: Input/output error (os error 5)";
  const std::string too_long = "openat: directory /a/b: File name too long (os error 36)";
  const std::string loop = "trek: IO error for operation on /l: Too many levels of symbolic links (os error 40)";
  const std::string link_loop = "openat: File system loop found: /r/up points to an ancestor /r";
  // The near misses guard against loose matching. "os error 53" and "os error 50" must not be
  // taken for error 5, "TIMEOUT" without its colon is no timeout, and "metadata" without one is no
  // I/O error.
  const std::vector<Case> cases = {
      {{}, summary(0, 0, 0, 0, "", "", "", "")},
      {{denied}, summary(1, 0, 0, 0, denied, "", "", "")},
      {{not_permitted, eio}, summary(1, 0, 1, 0, not_permitted, "", eio, "")},
      {{too_long, loop, link_loop}, summary(0, 0, 3, 0, "", "", link_loop, "")},
      {{"x (os error 5)", "y (os error 13)"}, summary(1, 0, 1, 0, "y (os error 13)", "", "x (os error 5)", "")},
      {{"TIMEOUT: x Permission denied"}, summary(0, 1, 0, 0, "", "TIMEOUT: x Permission denied", "", "")},
      {{"a (os error 53)", "b (os error 50)"}, summary(0, 0, 0, 2, "", "", "", "b (os error 50)")},
      {{"timeout", "timeout after 5s", "Timeout", "TIMEOUT"},
       summary(0, 2, 0, 2, "", "timeout after 5s", "", "TIMEOUT")},
      {{"metadata:x", "metadata", "meta:"}, summary(0, 0, 1, 2, "", "", "metadata:x", "meta:")},
      {{"a", "b", ""}, summary(0, 0, 0, 3, "", "", "", "b")},
      {{"Access denied: one", "trek: /x: Permission denied (os error 13)"},
       summary(2, 0, 0, 0, "trek: /x: Permission denied (os error 13)", "", "", "")},
      {{"swarm: gone", "trek: y"}, summary(0, 0, 2, 0, "", "", "trek: y", "")},
  };
  for (const auto& c : cases) {
    // Names the failing case by its input lines, as the table has no titles.
    SCOPED_TRACE(json(c.errors).dump());
    EXPECT_EQ(cmds::errors_summary_json(scan::scan_errors_summary(c.errors)), c.expected);
  }
}

TEST(ScanStats, TimeTextRoundsTiesToEven) {
  // 1125 ms and 1375 ms are exactly 1.125 and 1.375 in binary, so they are true ties: the first
  // goes down to 1.12, the second up to 1.38, each ending in an even digit. Times over a minute
  // stay in seconds.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0.00s"}, {1234, "1.23s"}, {1125, "1.12s"}, {1375, "1.38s"}, {61000, "61.00s"}};
  for (const auto& [ms, text] : cases) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(scan::time_human(ms), text);
  }
}

TEST(ScanStats, ResultJsonHasItsKeysInByteOrder) {
  testsupport::ArenaBuilder b("/data");
  b.file(0, "a.txt", 0);
  auto result = b.finish();
  // These fields are attached after the tree is built and must be written as they stand. That is
  // why the output lists a.txt with 5 bytes beside a total_size of 0, which comes from the tree.
  result.errors = {"trek: x"};
  result.scan_status = scanner::ScanStatus::limit_reached;
  result.insights = scan::ScanInsights{};
  result.top_files = {{"/data/a.txt", 5, "5 B"}};
  result.file_types = {{"txt", 1, 5, "5 B"}};

  auto text = ipc::dump_json(cmds::scan_result_json(result, 7, std::nullopt));
  // The whole text is compared, so a new, renamed or moved key breaks this test. "trek: x" is
  // counted as an I/O error, and the two nodes are the root and its file.
  EXPECT_EQ(text,
            R"({"errors":["trek: x"],"errors_summary":{"io_error":1,"last_io_error":"trek: x","last_other":"",)"
            R"("last_permission_denied":"","last_timeout":"","other":0,"permission_denied":0,"timeout":0},)"
            R"("root_info":{"root_index":0,"root_path":"/data","total_chunks":1,"total_nodes":2},"scan_id":7,)"
            R"("stats":{"file_type_breakdown":[{"count":1,"extension":"txt","size_human":"5 B","total_size":5}],)"
            R"("insights":{"ages":[],"old_files":{"count":0,"pct":0.0,"size":0},"top_dirs":[],"total_size":0},"scan_time_ms":0,"size_human":"0 B","termination":"limit_reached",)"
            R"("time_human":"0.00s","top_files":[{"path":"/data/a.txt","size":5,"size_human":"5 B"}],)"
            R"("total_dirs":1,"total_files":1,"total_size":0}})");
}

TEST(ScanStats, TotalChunksFollowTheChunkSize) {
  struct Case {
    std::size_t files;  // nodes = files + 1 (the root)
    std::optional<json> settings;
    std::uint32_t chunks;
  };
  // The root adds one node: 9,999 files just fill one chunk of 10,000, and one file more opens a
  // second. At 600 per chunk, 10,001 nodes fill 16 chunks with 9,600 and need a 17th for the last
  // 401.
  const std::vector<Case> cases = {
      {9'999, std::nullopt, 1}, {10'000, std::nullopt, 2}, {10'000, json{{"chunk_size", 600}}, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    testsupport::ArenaBuilder b("/r");
    for (std::size_t i = 0; i < c.files; ++i) b.file(0, "f", 1);
    auto out = cmds::scan_result_json(b.finish(), 1, c.settings);
    EXPECT_EQ(out["root_info"]["total_chunks"], c.chunks);
    EXPECT_EQ(out["root_info"]["total_nodes"], c.files + 1);
  }
}

}  // namespace
