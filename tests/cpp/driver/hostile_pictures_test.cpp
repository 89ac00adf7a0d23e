// Files made to crash, swell or stall a decoding library, reached as the
// user reaches them: a theme's icon for a file type, a previewed picture.
// The driver answers every call, draws sound icons beside them, and ends
// when its input does.
#include <algorithm>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "support/driver_pipe.h"
#include "support/hostile_pictures.h"
#include "support/picture_fixture.h"

namespace {

using filetests::request;
using filetests::Sandbox;
using nlohmann::json;

std::map<int, json> replies_by_id(const std::vector<std::string>& lines) {
  std::map<int, json> out;
  for (const auto& line : lines) {
    json parsed = json::parse(line, nullptr, false);
    if (parsed.is_object() && parsed.contains("id") && parsed["id"].is_number()) out[parsed["id"].get<int>()] = parsed["reply"];
  }
  return out;
}

// A theme of the user's own whose file-type icons are the hostile files,
// one type each (a pseudo name's content type names its icon first).
// Each answers the stand-in or an icon, and the same the next time at once.
TEST(HostilePictures, ThemeIconsThatHurtTheDecoderGiveTheStandIn) {
  Sandbox box;
  const std::string mimetypes = "icons/Adwaita/16x16/mimetypes/";
  box.root.write("data/icons/Adwaita/index.theme",
                 "[Icon Theme]\nName=Adwaita\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
  const std::vector<std::pair<std::string, std::string>> types = {
      {"txt", "text-plain"}, {"pdf", "application-pdf"}, {"html", "text-html"}, {"zip", "application-zip"},
      {"mp3", "audio-mpeg"}, {"css", "text-css"},        {"json", "application-json"}, {"png", "image-png"},
  };
  auto files = testsupport::hostile_svgs();
  files.push_back({"huge.png", testsupport::png_grey_zeros(20000)});
  ASSERT_EQ(files.size(), types.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool svg = files[i].name.ends_with(".svg");
    box.root.write("data/" + mimetypes + types[i].second + (svg ? ".svg" : ".png"), files[i].bytes);
  }
  box.root.write("data/" + mimetypes + "text-x-csrc.png", testsupport::png_filled(16, 16, {10, 200, 30}));

  auto env = box.env();
  env["XDG_DATA_DIRS"] = "/usr/share";  // the content types' database
  testsupport::DriverSession driver(env);
  std::vector<std::pair<std::string, json>> calls;
  for (const auto& [ending, icon] : types) calls.push_back({"get_icon", {{"path", ending}, {"isDir", false}}});
  // What a row shows: the stand-in (no data) or a drawn icon, 1,024 bytes
  // of pixels as Base64.
  auto shown = [](const testsupport::DriverAnswer& answer) {
    EXPECT_EQ(answer.reply["success"], true) << answer.raw;
    const std::string data = answer.reply.value("data", "?");
    EXPECT_TRUE(data.empty() || data.size() == 1368) << data.size();
    return data;
  };
  // Nothing to see: the stand-in, or an icon drawn wholly transparent (a
  // library may give up on a filter and draw nothing rather than crash:
  // which one it does depends on which of its threads meets the fault).
  auto nothing_drawn = [](const std::string& data) { return data.find_first_not_of("A=") == std::string::npos; };
  // "busy" says no decoder could take the file now (a fresh one may be slow
  // to start on a loaded machine): the row keeps its stand-in and asks
  // again, as the page does, until an answer that is the file's own.
  auto busy = [](const testsupport::DriverAnswer& a) { return a.reply.value("error", "") == "busy"; };
  auto ask = [&](const std::vector<std::pair<std::string, json>>& asked) {
    auto answers = driver.call_all(asked);
    for (int tries = 1; tries < 30 && std::any_of(answers.begin(), answers.end(), busy); ++tries)
      answers = driver.call_all(asked);
    return answers;
  };
  // Type by type, each asked twice at once: one drawing, the other waits
  // for it (two such files at once would hold both icon decoders). A
  // waiter whose wait ran out with the drawing's own time shows the
  // stand-in for now; otherwise both show the same.
  std::vector<std::set<std::string>> drawn(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    const auto pair = ask({calls[i], calls[i]});
    ASSERT_EQ(pair.size(), 2u) << "every call is answered";
    const std::string one = shown(pair[0]), other = shown(pair[1]);
    EXPECT_TRUE(one == other || one.empty() || other.empty()) << calls[i].second.dump();
    drawn[i] = {one, other};
  }
  for (const auto& data : drawn.front()) EXPECT_TRUE(nothing_drawn(data)) << "the panicking SVG draws nothing";
  for (const auto& data : drawn.back()) EXPECT_TRUE(nothing_drawn(data)) << "the 20000 x 20000 PNG draws nothing";
  // A sound icon after them: the decoders that crashed or were killed were replaced.
  const auto sound_answer = ask({{"get_icon", {{"path", "c"}, {"isDir", false}}}});
  ASSERT_EQ(sound_answer.size(), 1u);
  const std::string sound = shown(sound_answer[0]);
  EXPECT_EQ(sound.size(), 1368u);
  EXPECT_FALSE(nothing_drawn(sound));
  // Asked again, all at once: a file that crashed or stalled its decoder
  // is not drawn again, so none waits for a decoder and each answers as
  // it did the first time.
  const auto again = driver.call_all(calls);
  ASSERT_EQ(again.size(), calls.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    const auto answer = busy(again[i]) ? ask({calls[i]}).at(0) : again[i];
    EXPECT_TRUE(drawn[i].contains(shown(answer))) << answer.raw;
  }
}

// Twenty sound 4096 x 4096 JPEGs asked at once, and a GIF whose hidden
// frames cost seconds: each picture is previewed or answered "busy" (the
// decoders were all at work), never refused as too large; the GIF is not
// previewable (or busy) when not drawn within its time.
TEST(HostilePictures, ManyLargePreviewsAreDrawnOrBusyNeverTooLarge) {
  Sandbox box;
  const std::string jpeg = testsupport::jpeg_grey(4096, 4096);
  std::vector<std::string> requests;
  for (int i = 1; i <= 20; ++i)
    requests.push_back(request(i, "get_file_preview", {{"path", box.root.write("photo" + std::to_string(i) + ".jpg", jpeg).string()}}));
  const auto gif = box.root.write("hidden.gif", testsupport::gif_hidden_frames(4096, 80000));
  requests.push_back(request(21, "get_file_preview", {{"path", gif.string()}}));
  auto run = testsupport::run_driver(requests, {.config_home = {}, .env = box.env(), .wrapper = {}, .driver = {}});
  auto got = replies_by_id(run.lines);
  ASSERT_EQ(got.size(), 21u);
  int previewed = 0;
  for (int i = 1; i <= 20; ++i) {
    SCOPED_TRACE(i);
    const json& reply = got[i];
    if (reply["success"] == true) {
      ++previewed;
      EXPECT_EQ(reply["data"]["mime"], "image/png");
    } else {
      EXPECT_EQ(reply["error"], "busy");
    }
  }
  EXPECT_GT(previewed, 0);
  // Drawn within its time on a fast machine; else cut at its time limit:
  // "not previewable", or "busy" when it first waited behind the photos.
  EXPECT_TRUE(got[21]["success"] == true || got[21]["error"] == "not previewable" || got[21]["error"] == "busy")
      << got[21].dump();
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
