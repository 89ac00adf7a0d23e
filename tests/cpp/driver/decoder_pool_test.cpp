// The program's pool of picture decoders, met through the driver as the
// page meets it: what a decoder says is taken only as the answer to what
// it was asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "engines/fileops/png.h"
#include "platform/base64.h"
#include "support/driver_beside.h"
#include "support/driver_pipe.h"
#include "support/picture_fixture.h"

namespace decoder_pool_tests {

using filetests::Sandbox;
using nlohmann::json;

// "w x h" of a preview's thumbnail when it is the fake decoder's grey
// picture of that size, "another picture" for any other, or the error the
// preview answered.
std::string thumbnail(const testsupport::DriverAnswer& answer) {
  if (answer.reply.value("success", false) != true) return answer.reply.value("error", answer.raw);
  const std::string got = answer.reply["data"]["base64"].get<std::string>();
  for (const auto& [width, height] : {std::pair{5u, 5u}, std::pair{7u, 3u}}) {
    const std::vector<std::uint8_t> grey(std::size_t{width} * height * 4, 128);
    if (got == platform::base64_encode(fileops::png_encode(width, height, grey)))
      return std::to_string(width) + "x" + std::to_string(height);
  }
  return "another picture";
}

// A decoder that answers each request, then once more unasked (a 7 x 3
// picture): the extra answer is never taken for the next file, whenever it
// arrives; each file gets the picture its own request was answered with.
TEST(DecoderPool, AnAnswerNobodyAskedForIsNeverTakenForTheNextFile) {
  Sandbox box;
  testsupport::DriverBeside folder(VANTOREL_FAKE_DECODER);
  auto env = box.env();
  env["VT_FAKE_DECODER"] = "extra";
  testsupport::DriverSession driver({.config_home = {}, .env = env, .wrapper = {}, .driver = folder.driver()});
  const auto a = box.root.write("a.png", testsupport::png_filled(40, 40, {200, 0, 0}));
  const auto b = box.root.write("b.png", testsupport::png_filled(40, 40, {0, 200, 0}));
  for (const auto& file : {a, b, a, b, a, b}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(thumbnail(driver.call("get_file_preview", {{"path", file.string()}})), "5x5");
  }
}

}  // namespace decoder_pool_tests
