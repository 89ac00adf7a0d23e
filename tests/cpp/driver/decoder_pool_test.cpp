// The program's pool of picture decoders, met through the driver as the
// page meets it: what a decoder says is taken only as the answer to what
// it was asked.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "engines/fileops/png.h"
#include "platform/base64.h"
#include "support/driver_beside.h"
#include "support/driver_pipe.h"
#include "support/picture_fixture.h"

namespace decoder_pool_tests {

namespace fs = std::filesystem;
using filetests::Sandbox;
using nlohmann::json;

// What get_icon answered: "icon" for 1,024 bytes of pixels, "stand-in" for
// none, or the error of a failed reply.
std::string icon(const testsupport::DriverAnswer& answer) {
  if (answer.reply.value("success", false) != true) return "error: " + answer.reply.value("error", answer.raw);
  const std::string data = answer.reply.value("data", "?");
  return data.size() == 1368 ? "icon" : data.empty() ? "stand-in" : "? " + data;
}

// The processes below this test's, by pid: name, parent and state.
struct Row {
  std::string name;
  pid_t parent = 0;
  char state = '?';
};
std::map<pid_t, Row> descendants() {
  std::map<pid_t, Row> all;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) continue;
    Row row{text.substr(open + 1, close - open - 1), 0, text[close + 2]};
    std::istringstream(text.substr(close + 4)) >> row.parent;
    all[std::stoi(pid)] = row;
  }
  std::map<pid_t, Row> out;
  for (const auto& [pid, row] : all) {
    pid_t up = row.parent;
    for (int hops = 0; hops < 64 && up > 1 && up != ::getpid(); ++hops) up = all.count(up) ? all[up].parent : 0;
    if (up == ::getpid()) out[pid] = row;
  }
  return out;
}

// The driver's decoders (not this process's own: other tests decode here).
std::set<pid_t> decoders() {
  std::set<pid_t> out;
  for (const auto& [pid, row] : descendants())
    if (row.name == "vantorel-decode" && row.parent != ::getpid()) out.insert(pid);
  return out;
}

// Waits until none of `pids` is left, not even as a zombie: collected by
// the driver. False when some are still there after a minute.
bool all_gone(const std::set<pid_t>& pids) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    bool left = false;
    for (pid_t pid : pids) left = left || fs::exists("/proc/" + std::to_string(pid));
    if (!left) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
}

// A theme of the user's own with a 16 px icon of one colour for each of
// these types (a pseudo name's content type names its icon first).
void write_theme(const Sandbox& box) {
  const std::string folder = "data/icons/Adwaita/16x16/mimetypes/";
  box.root.write("data/icons/Adwaita/index.theme",
                 "[Icon Theme]\nName=Adwaita\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
  for (const char* name : {"text-plain", "text-html", "application-pdf", "text-css", "application-json"})
    box.root.write(folder + name + ".png", testsupport::png_filled(16, 16, {10, 200, 30}));
}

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
  testsupport::DriverBeside folder(VANTOREL_FAKE_DECODER, "extra");
  auto env = box.env();
  testsupport::DriverSession driver({.config_home = {}, .env = env, .wrapper = {}, .driver = folder.driver()});
  const auto a = box.root.write("a.png", testsupport::png_filled(40, 40, {200, 0, 0}));
  const auto b = box.root.write("b.png", testsupport::png_filled(40, 40, {0, 200, 0}));
  for (const auto& file : {a, b, a, b, a, b}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(thumbnail(driver.call("get_file_preview", {{"path", file.string()}})), "5x5");
  }
}

// A decoder that floods its log (20,000 lines of 100 bytes, 2 MB) before it
// answers: the program's log, which keeps some 80,000 bytes, takes a few
// thousand bytes of it a second, and counts the rest in one line; the
// picture is answered all the same.
TEST(DecoderPool, AFloodingDecoderTakesOnlyItsShareOfTheLog) {
  constexpr std::size_t kFloodLines = 20000;
  constexpr std::size_t kLogBytesPerSecond = 4000;
  Sandbox box;
  testsupport::DriverBeside folder(VANTOREL_FAKE_DECODER, "flood");
  const auto log = box.root.path() / "driver.log";
  const std::string wrapper = "sh -c 'exec \"$0\" 2>>" + log.string() + "'";
  testsupport::DriverSession driver({.config_home = {}, .env = box.env(), .wrapper = wrapper, .driver = folder.driver()});
  const auto photo = box.root.write("photo.png", testsupport::png_filled(40, 30, {9, 9, 9}));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(thumbnail(driver.call("get_file_preview", {{"path", photo.string()}})), "5x5");
  // The flood is counted once it is over (its decoder has been quiet a while).
  const auto until = started + std::chrono::seconds(60);
  while (testsupport::slurp(log).find("of its log left out") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  driver.finish();
  std::size_t forwarded = 0, forwarded_bytes = 0, left_out = 0, counts = 0;
  std::istringstream lines(testsupport::slurp(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("vantorel-decoder: flood line ") != std::string::npos) {
      ++forwarded;
      forwarded_bytes += line.size() + 1;
    }
    if (const auto at = line.find(" lines ("); at != std::string::npos && line.find("of its log left out") != std::string::npos) {
      const auto number = line.rfind(' ', at - 1) + 1;
      left_out += std::stoul(line.substr(number, at - number));
      ++counts;
    }
  }
  EXPECT_EQ(forwarded + left_out, kFloodLines) << "every line is in the log or counted";
  EXPECT_EQ(counts, 1u) << "the flood is counted in one line";
  EXPECT_LE(forwarded_bytes, static_cast<std::size_t>(kLogBytesPerSecond * (took + 1))) << took << " s";
  EXPECT_GE(forwarded, 1u) << "the flood's first lines are in the log";
}

// What every decoder says as it starts reaches the program's log once,
// however many decoders say it; what only one says is there, and the
// repeats left out are counted.
TEST(DecoderPool, ALineEveryDecoderSaysIsLoggedOnce) {
  Sandbox box;
  testsupport::DriverBeside folder(VANTOREL_FAKE_DECODER, "repeat");
  const auto log = box.root.path() / "driver.log";
  const std::string wrapper = "sh -c 'exec \"$0\" 2>>" + log.string() + "'";
  testsupport::DriverSession driver({.config_home = {}, .env = box.env(), .wrapper = wrapper, .driver = folder.driver()});
  const auto photo = box.root.write("photo.png", testsupport::png_filled(40, 30, {9, 9, 9}));
  std::set<pid_t> started;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(thumbnail(driver.call("get_file_preview", {{"path", photo.string()}})), "5x5");
    const auto running = decoders();
    ASSERT_EQ(running.size(), 1u);
    started.insert(running.begin(), running.end());
    // The next preview finds a fresh decoder.
    for (pid_t pid : running) ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(all_gone(running));
  }
  ASSERT_EQ(started.size(), 3u);
  const auto count_of = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // The repeats are counted once each decoder has ended.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count_of(testsupport::slurp(log), "already in the log") < started.size() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  driver.finish();
  const std::string text = testsupport::slurp(log);
  EXPECT_EQ(count_of(text, "vantorel-decoder: the same words at every start"), 1u) << text;
  for (pid_t pid : started) EXPECT_EQ(count_of(text, "vantorel-decoder: started as " + std::to_string(pid) + "\n"), 1u) << text;
  std::size_t repeats = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (const auto at = line.find(" already in the log"); at != std::string::npos) {
      const auto number = line.rfind('(', at) + 1;
      repeats += std::stoul(line.substr(number, at - number));
    }
  EXPECT_EQ(repeats, 5u) << "one repeat by the first decoder, two by each other\n" << text;
}

// Idle decoders killed from outside (the OOM killer, a user) are collected
// at once, and the next preview and icons are drawn by fresh ones; so are
// they after the decoders were stopped. None of it is kept as an answer: a
// type whose icon was asked meanwhile shows its icon.
TEST(DecoderPool, DecodersKilledOrStoppedFromOutsideAreReplacedAndCollected) {
  Sandbox box;
  write_theme(box);
  auto env = box.env();
  env["XDG_DATA_DIRS"] = "/usr/share";  // the content types' database
  testsupport::DriverSession driver(env);
  std::vector<fs::path> photos;
  for (int i = 0; i < 3; ++i) photos.push_back(box.root.write("photo" + std::to_string(i) + ".png", testsupport::png_filled(40, 30, {9, 9, 9})));
  auto preview = [&](int i) {
    const auto answer = driver.call("get_file_preview", {{"path", photos[i].string()}});
    return answer.reply.value("success", false) ? std::string("drawn") : answer.reply.value("error", answer.raw);
  };
  auto type_icon = [&](const char* name) { return icon(driver.call("get_icon", {{"path", name}, {"isDir", false}})); };
  // Warm decoders of both lanes, two icons at once.
  const auto warm = driver.call_all({{"get_icon", {{"path", "a.txt"}, {"isDir", false}}}, {"get_icon", {{"path", "a.html"}, {"isDir", false}}}});
  for (const auto& answer : warm) EXPECT_EQ(icon(answer), "icon");
  EXPECT_EQ(preview(0), "drawn");

  const auto killed = decoders();
  ASSERT_GE(killed.size(), 2u) << "warm decoders of both lanes";
  for (pid_t pid : killed) ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_TRUE(all_gone(killed)) << "killed decoders were left as zombies";
  EXPECT_EQ(preview(1), "drawn");
  EXPECT_EQ(type_icon("a.pdf"), "icon");
  EXPECT_EQ(type_icon("b.pdf"), "icon");

  const auto stopped = decoders();
  ASSERT_FALSE(stopped.empty());
  for (pid_t pid : stopped) ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  EXPECT_EQ(preview(2), "drawn");
  EXPECT_EQ(type_icon("a.css"), "icon");
  EXPECT_EQ(type_icon("a.json"), "icon");
  // A stopped decoder is retired: ended and collected, never left behind.
  EXPECT_TRUE(all_gone(stopped)) << "stopped decoders were left behind";
}

// With no decoder beside the driver, or one that cannot start, a preview
// and an icon say so (and the log), never that the file is at fault, and
// nothing of it is kept: the same type is asked again the next time.
TEST(DecoderPool, ADecoderThatCannotStartIsSaidSoNotBlamedOnTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"no decoder", ""}, {"a decoder that exits", VANTOREL_FAKE_DECODER}};
  for (const auto& [what, decoder] : cases) {
    SCOPED_TRACE(what);
    Sandbox box;
    write_theme(box);
    testsupport::DriverBeside folder(decoder, "exit");
    auto env = box.env();
    env["XDG_DATA_DIRS"] = "/usr/share";
    const auto log = box.root.path() / "driver.log";
    const std::string wrapper = "sh -c 'exec \"$0\" 2>>" + log.string() + "'";
    testsupport::DriverSession driver({.config_home = {}, .env = env, .wrapper = wrapper, .driver = folder.driver()});
    const auto photo = box.root.write("photo.png", testsupport::png_filled(40, 30, {9, 9, 9}));
    for (int round = 0; round < 2; ++round) {
      const auto answer = driver.call("get_file_preview", {{"path", photo.string()}});
      EXPECT_EQ(answer.raw, R"({"success":false,"error":"picture decoder could not start"})");
      EXPECT_EQ(icon(driver.call("get_icon", {{"path", "a.txt"}, {"isDir", false}})), "error: picture decoder could not start");
    }
    driver.finish();
    EXPECT_NE(testsupport::slurp(log).find("picture decoder could not start"), std::string::npos) << testsupport::slurp(log);
  }
}

// Without a decoder, a browser's icon and an application's icon say the
// decoder could not start (not that the program has no icon), and the log
// says it once however many pictures are asked for.
TEST(DecoderPool, WithoutADecoderIconsSaySoAndTheLogSaysItOnce) {
  Sandbox box;
  testsupport::DriverBeside folder("");
  const auto icon = box.root.write("icons/browser.png", testsupport::png_filled(16, 16, {9, 9, 9}));
  const auto exe = box.bin / "fake-browser";
  box.root.write("data/applications/fake-browser.desktop",
                 "[Desktop Entry]\nType=Application\nExec=" + exe.string() + " %U\nIcon=" + icon.string() + "\n");
  const auto log = box.root.path() / "driver.log";
  const std::string wrapper = "sh -c 'exec \"$0\" 2>>" + log.string() + "'";
  testsupport::DriverSession driver({.config_home = {}, .env = box.env(), .wrapper = wrapper, .driver = folder.driver()});
  constexpr std::string_view kNoDecoder = R"({"success":false,"error":"picture decoder could not start"})";
  EXPECT_EQ(driver.call("get_browser_icon", {{"exe", exe.string()}}).raw, kNoDecoder);
  EXPECT_EQ(driver.call("get_app_icon", {{"path", icon.string()}}).raw, kNoDecoder);
  const auto photo = box.root.write("photo.png", testsupport::png_filled(40, 30, {9, 9, 9}));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(driver.call("get_file_preview", {{"path", photo.string()}}).raw, kNoDecoder);
  driver.finish();
  const std::string text = testsupport::slurp(log);
  std::size_t times = 0;
  for (auto at = text.find("picture decoder could not start:"); at != std::string::npos;
       at = text.find("picture decoder could not start:", at + 1))
    ++times;
  EXPECT_EQ(times, 1u) << text;
}

}  // namespace decoder_pool_tests
