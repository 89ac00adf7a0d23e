#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_info.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace {

// The settings are read and written on the pool, so their answers may come
// after later ones (the driver writes every answer before it ends): runs
// that save or load settings compare their lines in any order.
std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(Driver, WritesRawRepliesAndRejections) {
  testsupport::TempDir config;
  auto run = testsupport::run_driver(
      {
          R"({"id":1,"cmd":"get_app_version","args":{}})",
          R"({"id":2,"cmd":"no_such_command","args":{}})",
          R"({"id":"x","cmd":"save_settings","args":{"settings":{"b":1,"a":2}}})",
          R"({"id":4,"cmd":"load_settings"})",
          R"({"id":5,"cmd":"save_settings","args":{}})",
          "",
          "not json",
          R"({"id":6,"cmd":"exit_app"})",
          R"({"id":7,"cmd":"get_app_version"})",
      },
      config.path());
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> expected = {
      R"({"id":1,"reply":{"success":true,"data":{"name":"Vantorel","version":")" + std::string(core::kVersion) + R"("}}})",
      R"({"id":2,"reject":"Command no_such_command not found"})",
      R"({"id":"x","reply":{"success":true}})",
      R"({"id":4,"reply":{"success":true,"data":{"a":2,"b":1}}})",
      R"({"id":5,"reject":"invalid args `settings` for command `save_settings`: command save_settings missing required key settings"})",
      R"({"error":"bad request line"})",
      R"({"id":6,"reply":null})",
  };
  // exit_app ends the run: request 7 is never read.
  EXPECT_EQ(sorted(run.lines), sorted(expected));
}

// Requests nested past the cap are refused before any command sees them, and
// a lone surrogate in an argument is that argument's error; the driver lives on.
TEST(Driver, RefusesNestingBombsAndLoneSurrogates) {
  testsupport::TempDir config;
  auto objects = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"a":)";
    text += "1";
    for (int i = 0; i < levels; ++i) text += "}";
    return text;
  };
  auto run = testsupport::run_driver(
      {
          R"({"id":1,"cmd":"no_such_command","args":)" + objects(100000) + "}",
          R"({"id":2,"cmd":"save_settings","args":{"settings":)" + objects(600) + "}}",
          R"({"id":3,"cmd":"start_scan","args":{"path":"/tmp/\ud800x"}})",
          R"({"id":4,"cmd":"save_settings","args":{"settings":{"k":"\udc00"}}})",
          R"({"id":5,"cmd":"save_settings","args":{"settings":{"smile":"\ud83d\ude00","slash":"\\ud800"}}})",
          R"({"id":6,"cmd":"load_settings"})",
      },
      config.path());
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> expected = {
      R"({"id":1,"reject":"Request refused: JSON nested deeper than 512 levels"})",
      R"({"id":2,"reject":"Request refused: JSON nested deeper than 512 levels"})",
      R"({"id":3,"reject":"invalid args `path` for command `start_scan`: lone surrogate in hex escape"})",
      R"({"id":4,"reject":"invalid args `settings` for command `save_settings`: lone surrogate in hex escape"})",
      R"({"id":5,"reply":{"success":true}})",
      R"({"id":6,"reply":{"success":true,"data":{"slash":"\\ud800","smile":")" "\xF0\x9F\x98\x80" R"("}}})",
  };
  EXPECT_EQ(sorted(run.lines), sorted(expected));
}

// Settings that hold paths (the scan history, favourites, the default path,
// protected folders) keep a name that is not UTF-8 in the form the page was
// given it (U+DC80 + byte) and give it back unchanged; a later save keeps it.
TEST(Driver, SettingsKeepPathsThatAreNotUtf8) {
  testsupport::TempDir config;
  const std::string paths = R"("defaultPath":"/data/T\udce9l","favorites":[{"path":"/data/T\udce9l"}])";
  const std::string more =
      R"("protectedFolders":["/data/\udcff\udcfe"],"scan_history":["/data/T\udce9l","/data/T)" "\xC3\xA9" R"(l"])";
  const std::string values = "{" + paths + "," + more + "}";
  auto run = testsupport::run_driver(
      {
          R"({"id":1,"cmd":"save_settings","args":{"settings":)" + values + "}}",
          R"({"id":2,"cmd":"save_settings","args":{"settings":{"lang":"de"}}})",
          R"({"id":3,"cmd":"load_settings"})",
      },
      config.path());
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> expected = {
      R"({"id":1,"reply":{"success":true}})",
      R"({"id":2,"reply":{"success":true}})",
      R"({"id":3,"reply":{"success":true,"data":{)" + paths + R"(,"lang":"de",)" + more + "}}}",
  };
  EXPECT_EQ(sorted(run.lines), sorted(expected));
}

}  // namespace
