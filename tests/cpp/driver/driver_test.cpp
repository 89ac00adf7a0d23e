#include <gtest/gtest.h>

#include "core/app_info.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace {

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
  EXPECT_EQ(run.lines, expected) << "exit_app ends the run: request 7 is never read";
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
  EXPECT_EQ(run.lines, expected);
}

}  // namespace
