// The scan commands through the driver before any scan has run, and the
// start path checks, reply for reply as the page receives them.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/driver_pipe.h"
#include "engines/scan/tree_builder.h"

namespace {

using nlohmann::json;

// A new session has no scan behind it, so each query must still give a well-formed answer: empty
// lists, fixed errors or the idle progress record. Replies are compared as raw text, so a change
// in key order, spacing or number format fails here even when the parsed JSON would be equal.
TEST(ScanDriverIdle, QueriesBeforeTheFirstScan) {
  testsupport::DriverSession driver;
  auto progress = driver.call("get_scan_progress");
  // A reject is separate from a reply with success false. Stop here if there is one, since the
  // next step reads fields out of the reply.
  ASSERT_FALSE(progress.reject);
  // Seconds since start-up; the rest is fixed text.
  auto elapsed = progress.reply["data"]["elapsed_secs"].get<std::uint64_t>();
  // The elapsed value is read from this same reply and spliced back in, so the comparison pins its
  // place and integer format but not its size.
  EXPECT_EQ(progress.raw,
            R"({"success":true,"data":{"bytes_found":0,"current_dir":"","dirs_found":0,"elapsed_secs":)" +
                std::to_string(elapsed) +
                R"(,"error_count":0,"errors":[],"errors_summary":{"io_error":0,"last_io_error":"","last_other":"",)"
                R"("last_permission_denied":"","last_timeout":"","other":0,"permission_denied":0,"timeout":0},)"
                R"("files_found":0,"is_running":false,"last_error":"","live_entries":[],"phase":3,)"
                R"("termination":"failed"}})");

  struct Case {
    std::string cmd;
    json args;
    std::string raw;
  };
  // An absent scanId and a null one both skip the stale test: get_stats with null reaches "No scan
  // data", while get_stats with 1 stops at the stale error because the current id is 0.
  const std::vector<Case> cases = {
      {"get_stats", json::object(), R"({"success":false,"error":"No scan data"})"},
      {"get_scan_result", json{{"settings", {{"chunk_size", 600}}}}, R"({"success":false,"error":"No scan result"})"},
      {"get_chunk", json{{"chunkIndex", 0}}, R"({"success":false,"error":"Chunk not found"})"},
      {"get_children", json{{"nodeIndex", 0}}, R"({"success":true,"data":[]})"},
      {"search_tree", json{{"query", "a"}}, R"({"success":true,"data":[]})"},
      {"cancel_scan", json::object(), R"({"success":true,"data":false})"},
      {"release_scan", json{{"scanId", 9}}, R"({"success":true})"},
      {"request_permissions", json::object(), R"({"success":true,"data":{"permissions":"not_needed"}})"},
      {"request_permissions", json{{"path", nullptr}}, R"({"success":true,"data":{"permissions":"not_needed"}})"},
      {"request_permissions", json{{"path", "/x"}}, R"({"success":true,"data":{"permissions":"not_needed"}})"},
      // A given id that is not the current one (0) is stale even before any
      // scan, and the stale test comes before a blank query is examined.
      {"search_tree", json{{"query", "   "}, {"scanId", 3}}, R"({"success":false,"error":"Scan id is stale"})"},
      {"search_tree", json{{"query", "   "}}, R"({"success":true,"data":[]})"},
      {"get_stats", json{{"scanId", 1}}, R"({"success":false,"error":"Scan id is stale"})"},
      {"get_stats", json{{"scanId", nullptr}}, R"({"success":false,"error":"No scan data"})"},
      {"get_children", json{{"nodeIndex", 0}, {"scanId", 2}}, R"({"success":false,"error":"Scan id is stale"})"},
      {"get_scan_progress", json{{"scanId", 1}}, R"({"success":false,"error":"Scan id is stale"})"},
  };
  // All cases share one session, so cancel_scan and release_scan must leave the id at 0 for the
  // later rows to hold.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args.dump());
    auto answer = driver.call(c.cmd, c.args);
    // The dereference in the message is evaluated only when the assertion fails, which is when a
    // reject is present.
    ASSERT_FALSE(answer.reject) << *answer.reject;
    EXPECT_EQ(answer.raw, c.raw);
  }
}

// Bad arguments come back as a reject, not as a success false reply. The closing query passes id
// 0, which would be stale if one of these calls had taken an id.
TEST(ScanDriverIdle, ArgumentsAreRejectedBeforeAnythingRuns) {
  testsupport::DriverSession driver;
  struct Case {
    std::string cmd;
    json args;
    std::string reject;
  };
  // Where a row tests a bad value, the required keys are valid, so the message must name the
  // intended argument. 4294967296 is 2^32, one past the largest u32, and -1 is below the u64
  // range.
  const std::vector<Case> cases = {
      {"get_chunk", json::object(),
       "invalid args `chunkIndex` for command `get_chunk`: command get_chunk missing required key chunkIndex"},
      {"get_chunk", json{{"chunkIndex", 0}, {"rows", 1}},
       "invalid args `rows` for command `get_chunk`: invalid type: integer `1`, expected a string"},
      {"get_children", json{{"nodeIndex", 4294967296}},
       "invalid args `nodeIndex` for command `get_children`: invalid value: integer `4294967296`, expected u32"},
      {"start_scan", json{{"path", "/"}, {"followSymlinks", "yes"}},
       "invalid args `followSymlinks` for command `start_scan`: invalid type: string \"yes\", expected a boolean"},
      {"search_tree", json{{"query", "a"}, {"limit", -1}},
       "invalid args `limit` for command `search_tree`: invalid value: integer `-1`, expected u64"},
      {"start_scan", json::object(),
       "invalid args `path` for command `start_scan`: command start_scan missing required key path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args.dump());
    auto answer = driver.call(c.cmd, c.args);
    // Must be an ASSERT, because the next line dereferences the reject.
    ASSERT_TRUE(answer.reject);
    EXPECT_EQ(*answer.reject, c.reject);
  }
  // None of them started a scan or took an id.
  EXPECT_EQ(driver.call("get_scan_progress", json{{"scanId", 0}}).reply["success"], true);
}

// Path faults are ordinary replies with success false, unlike the argument faults above, since the
// path is a well-formed string.
TEST(ScanDriverIdle, StartPathIsCheckedBeforeAnIdIsTaken) {
  testsupport::DriverSession driver;
  scanner_test::TreeBuilder tree;
  tree.file("file.txt", 1);
  const auto& dir = tree.base();
  struct Case {
    std::string path;
    std::string raw;
  };
  // The last two rows differ only in existence: "missing" is never created, while file.txt is
  // there and so gets past that check to the folder one.
  const std::vector<Case> cases = {
      {"", R"({"success":false,"error":"Empty path"})"},
      {"relative/dir", R"({"success":false,"error":"Only absolute paths are allowed"})"},
      {(dir / "missing").string(), R"({"success":false,"error":"Path does not exist"})"},
      {(dir / "file.txt").string(), R"({"success":false,"error":"Path is not a folder"})"},
  };
  // If each of these four refusals used up an id, the accepted start below would report 5 instead
  // of 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(driver.call("start_scan", json{{"path", c.path}}).raw, c.raw);
  }
  // The refused starts took no id: the first accepted scan is still 1.
  EXPECT_EQ(driver.call("start_scan", json{{"path", dir.string()}}).raw,
            R"({"success":true,"data":{"scan_id":1,"status":"started"}})");
  // The started reply arrives while the scan may still be running. Waiting for completion keeps
  // the tree, which is destroyed before the driver, in place until the scan has finished with it.
  ASSERT_TRUE(driver.wait_event("scan:complete"));
}

}  // namespace
