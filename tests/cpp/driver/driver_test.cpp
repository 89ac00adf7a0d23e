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

}  // namespace
