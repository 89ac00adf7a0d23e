// Pictures decoded in the decoder process: what a sound file gives is the
// same picture; a file that crashes, swells or stalls a decoding library
// ends or is killed in that process and is answered, and the next request
// finds a decoder again. The decoder's limits are read from the kernel's
// own view of the running process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/decode.h"
#include "platform/picture.h"
#include "platform/small_file.h"
#include "platform/theme_icons.h"
#include "support/hostile_pictures.h"
#include "support/picture_fixture.h"
#include "support/png_fixture.h"
#include "support/process_ticks.h"
#include "support/temp_dir.h"

namespace picture_apart_tests {

namespace fs = std::filesystem;
using platform::DecoderLane;
using platform::PictureFit;
using platform::PictureRefusal;

constexpr std::uint32_t kEveryKind = 0x7F;

platform::PictureBudget icon_budget(std::chrono::milliseconds time = std::chrono::seconds(2)) {
  return {.formats = kEveryKind,
          .max_pixels = 1u << 20,
          .max_side = 1024,
          .max_scans = 64,
          .max_frames = 64,
          .max_svg_elements = 20000,
          .max_svg_filters = 64,
          .time_limit = time};
}

platform::SmallFile opened(const fs::path& file) {
  auto got = platform::open_small_regular_file(file.string(), 8u << 20);
  if (!got) throw std::runtime_error("cannot open " + file.string());
  return std::move(*got);
}

std::expected<platform::Picture, PictureRefusal> apart(const fs::path& file, const platform::PictureBudget& budget,
                                                       DecoderLane lane = DecoderLane::icon) {
  return platform::decode_picture_apart(opened(file), file.string(), budget, 16, PictureFit::square, lane);
}

std::string outcome(const std::expected<platform::Picture, PictureRefusal>& got) {
  if (got) return std::to_string(got->width) + "x" + std::to_string(got->height);
  switch (got.error()) {
    case PictureRefusal::not_a_picture: return "not a picture";
    case PictureRefusal::over_budget: return "over budget";
    case PictureRefusal::out_of_time: return "out of time";
    case PictureRefusal::stopped: return "stopped";
    case PictureRefusal::unreadable: return "unreadable";
    case PictureRefusal::busy: return "busy";
    case PictureRefusal::ended: return "ended";
    case PictureRefusal::no_decoder: return "no decoder";
  }
  return "?";
}

// The decoders this process started, by pid: children of any of its threads.
std::set<int> decoder_pids() {
  std::set<int> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    int pid = 0;
    while (children >> pid) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.starts_with("vantorel-decode")) out.insert(pid);
    }
  }
  return out;
}

std::string proc_text(int pid, const char* what) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Ends every decoder of this process from outside, and waits until they are
// gone: the next request of each lane starts a fresh one.
void end_decoders() {
  for (int pid : decoder_pids()) ::kill(pid, SIGKILL);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!decoder_pids().empty() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(decoder_pids().empty()) << "the killed decoders were not collected";
}

// An SVG that takes minutes to draw on one thread on any machine: a marker
// of 50 circles on each of 300,000 vertices (the hostile marker, one circle
// on a million, draws in some 3 s on a fast one).
std::string stalling_svg() {
  std::string stall = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                      R"(<marker id="m" markerWidth="4" markerHeight="4">)";
  for (int i = 0; i < 50; ++i) stall += R"(<circle cx="2" cy="2" r="2"/>)";
  stall += R"x(</marker><path marker-mid="url(#m)" d="M0 0)x";
  for (int i = 0; i < 300'000; ++i) stall += (i % 2) ? " l1 1" : " l-1 0";
  stall += R"("/></svg>)";
  return stall;
}

TEST(PictureApart, SoundPicturesComeOutAsInProcess) {
  testsupport::TempDir tmp;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"flat.png", testsupport::png_filled(40, 40, {200, 100, 50})},
      {"grey.jpg", testsupport::jpeg_grey(32, 32)},
      {"dot.gif", testsupport::gif_frames(4, 4, 2, {0, 90, 250})},
      {"square.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#0f0"/></svg>)"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const auto file = tmp.write(name, bytes);
    auto here = decoder::decode_picture(bytes, icon_budget(), 16, PictureFit::square);
    ASSERT_TRUE(here);
    auto there = apart(file, icon_budget());
    ASSERT_TRUE(there) << outcome(there);
    EXPECT_EQ(there->width, 16u);
    EXPECT_EQ(there->rgba, here->rgba);
  }
}

// An XPM icon (as a desktop entry names one) draws apart as it does here:
// the file's own pixels, with no file of the decoder's (its loader once
// wrote one, which a locked-down decoder cannot); the system's own XPM
// icons among them.
TEST(PictureApart, XpmPicturesComeOutAsInProcess) {
  testsupport::TempDir tmp;
  std::vector<fs::path> files = {tmp.write("two.xpm", "/* XPM */\nstatic char *two[] = {\n/* w h colours chars */\n\"4 2 2 1\",\n"
                                                      "\"r c #FF0000\",\n\"b c blue\",\n\"rrbb\",\n\"bbrr\"};\n")};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/share/pixmaps", ec))
    if (entry.path().extension() == ".xpm") files.push_back(entry.path());
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::string bytes = testsupport::slurp(file);
    auto here = decoder::decode_picture(bytes, icon_budget(), 16, PictureFit::square);
    ASSERT_TRUE(here) << outcome(here);
    auto there = platform::named_icon(file.string(), 16);
    ASSERT_TRUE(there) << "not drawn";
    EXPECT_EQ(*there, here->rgba);
  }
  const auto two = decoder::decode_picture(testsupport::slurp(files.front()), icon_budget(), 4, PictureFit::within);
  ASSERT_TRUE(two);
  EXPECT_EQ(std::vector<std::uint8_t>(two->rgba.begin(), two->rgba.begin() + 12),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255}));
}

// The RGBA of `file` decoded to box x box with no sandbox, in a process of
// the decoder's code (vt-decode-here); empty when it was refused.
std::vector<std::uint8_t> decoded_without_sandbox(const fs::path& file, std::uint32_t box) {
  const std::string command = std::string(VANTOREL_DECODE_HERE) + " '" + file.string() + "' " + std::to_string(box);
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return {};
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  if (std::fscanf(out, "%u %u", &width, &height) == 2 && std::fgetc(out) == '\n') {
    rgba.resize(std::size_t{width} * height * 4);
    rgba.resize(std::fread(rgba.data(), 1, rgba.size(), out));
  }
  ::pclose(out);
  return rgba;
}

// Pixels of `rgba` that are wholly opaque.
std::size_t opaque_pixels(const std::vector<std::uint8_t>& rgba) {
  std::size_t out = 0;
  for (std::size_t at = 3; at < rgba.size(); at += 4) out += rgba[at] == 255 ? 1 : 0;
  return out;
}

// Text of an SVG in each of the default families, and in a CJK and an
// emoji font where installed, draws in the decoder process as it does
// without a sandbox: the decoder opened their fonts before it locked itself
// down. So does text in any other installed font: with no family (an SVG's
// default, which fontconfig matches to whatever it finds), and in italic,
// which no warm-up opened: it draws within 30 % of the opaque pixels it
// draws without a sandbox (the same font, whichever this system has).
TEST(PictureApart, SvgTextInEachDefaultFamilyComesOutAsWithoutTheSandbox) {
  testsupport::TempDir tmp;
  struct Text {
    std::string attributes;
    std::string text;
    bool exact;  // pixel for pixel, or within 30 % of the opaque pixels
  };
  const std::vector<Text> texts = {
      {R"(font-family="sans-serif")", "Ag", true},
      {R"(font-family="serif")", "Ag", true},
      {R"(font-family="monospace")", "Ag", true},
      {R"(font-family="sans-serif")", "\u6F22\u5B57", true},
      {R"(font-family="sans-serif")", "\U0001F600", true},
      {"", "Ag", false},
      {R"(font-style="italic")", "Ag", false},
      {R"(font-family="serif" font-style="italic")", "Ag", false},
      {R"(font-family="sans-serif" font-style="italic" font-weight="bold")", "Ag", false},
      {R"(font-family="monospace" font-style="italic")", "Ag", false},
  };
  for (const auto& [attributes, text, exact] : texts) {
    SCOPED_TRACE(attributes + " " + text);
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48"><text x="2" y="40" font-size="36" )" +
                            attributes + ">" + text + "</text></svg>";
    const auto file = tmp.write("text.svg", svg);
    const auto free = decoded_without_sandbox(file, 48);
    ASSERT_EQ(free.size(), 48u * 48 * 4) << "drawn without a sandbox";
    ASSERT_TRUE(std::any_of(free.begin(), free.end(), [](std::uint8_t v) { return v != 0; })) << "drawn without a sandbox";
    auto there = platform::decode_picture_apart(opened(file), file.string(), icon_budget(), 48, PictureFit::square, DecoderLane::icon);
    ASSERT_TRUE(there) << outcome(there);
    if (exact) {
      EXPECT_EQ(there->rgba, free);
      continue;
    }
    const auto want = static_cast<double>(opaque_pixels(free));
    ASSERT_GT(want, 0.0);
    EXPECT_NEAR(static_cast<double>(opaque_pixels(there->rgba)), want, 0.3 * want);
  }
}

// The decoder reads the file the program opened, whatever the path names by then.
TEST(PictureApart, TheDecoderReadsTheDescriptorNotThePath) {
  testsupport::TempDir tmp;
  const auto file = tmp.write("icon.png", testsupport::png_filled(16, 16, {1, 2, 3}));
  auto held = opened(file);
  fs::remove(file);
  tmp.write("icon.png", "not a picture");
  auto got = platform::decode_picture_apart(held, file.string(), icon_budget(), 16, PictureFit::square, DecoderLane::icon);
  ASSERT_TRUE(got) << outcome(got);
  EXPECT_EQ(std::vector<std::uint8_t>(got->rgba.begin(), got->rgba.begin() + 4), (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST(PictureApart, TheDecoderRunsUnderItsLimits) {
  testsupport::TempDir tmp;
  ASSERT_TRUE(apart(tmp.write("a.png", testsupport::png_filled(4, 4, {})), icon_budget()));
  const auto pids = decoder_pids();
  ASSERT_FALSE(pids.empty()) << "a warm decoder stays after its answer";
  for (int pid : pids) {
    SCOPED_TRACE(pid);
    const std::string limits = proc_text(pid, "limits");
    EXPECT_NE(limits.find("Max address space         536870912            536870912"), std::string::npos) << limits;
    // One more where it may read its font files: the font being loaded.
    const bool fonts = limits.find("Max open files            5                    5") != std::string::npos;
    EXPECT_TRUE(fonts || limits.find("Max open files            4                    4") != std::string::npos) << limits;
    EXPECT_NE(limits.find("Max processes             16                   16"), std::string::npos) << limits;
    EXPECT_NE(limits.find("Max cpu time"), std::string::npos);
    EXPECT_EQ(limits.find("Max cpu time              unlimited"), std::string::npos) << limits;
    const std::string status = proc_text(pid, "status");
    EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
    EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos) << status;
    // Nothing of the program's is open in it: the socket and the log only.
    std::vector<std::string> fds;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) fds.push_back(fd.path().filename());
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  }
}

// Each hostile file is answered, with no picture or a drawn icon, and a
// sound icon is drawn after it: a decoder that crashed or was killed was
// replaced. The order-32 convolution makes the SVG library panic, which
// ends the decoder and nothing else.
TEST(PictureApart, HostileFilesEndOnlyTheirDecoder) {
  testsupport::TempDir tmp;
  const auto sound = tmp.write("sound.png", testsupport::png_filled(16, 16, {5, 6, 7}));
  auto files = testsupport::hostile_svgs();
  files.push_back({"huge.png", testsupport::png_grey_zeros(20000)});
  files.push_back({"hidden.gif", testsupport::gif_hidden_frames(4096, 80000)});
  const std::map<std::string, std::set<std::string>> allowed = {
      {"convolve.svg", {"ended"}},
      {"huge.png", {"over budget"}},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    auto got = apart(tmp.write(name, bytes), icon_budget());
    const std::string said = outcome(got);
    if (auto rule = allowed.find(name); rule != allowed.end()) EXPECT_TRUE(rule->second.contains(said)) << said;
    else EXPECT_NE(said, "busy");
    auto after = apart(sound, icon_budget());
    ASSERT_TRUE(after) << outcome(after);
  }
}

// A decode past its time is killed; all of a lane's decoders at work until
// a request's time is up answer that request "busy". Each timed request
// finds a decoder already started: its time is the file's alone, on a slow
// machine as on a fast one.
TEST(PictureApart, OutOfTimeIsKilledAndAFullLaneIsBusy) {
  testsupport::TempDir tmp;
  const auto slow = tmp.write("slow.svg", stalling_svg());
  const auto sound = tmp.write("sound.png", testsupport::png_filled(16, 16, {}));
  // However long a fresh decoder takes to start here.
  const auto unhurried = icon_budget(std::chrono::seconds(60));

  ASSERT_TRUE(apart(sound, unhurried));
  auto alone = apart(slow, icon_budget(std::chrono::seconds(1)));
  EXPECT_EQ(outcome(alone), "out of time");

  // The preview lane's three decoders started (three requests at once until
  // each has had one), then all held by stalls of 3 s; a request allowed
  // 300 ms finds none free.
  const auto icons = decoder_pids();
  auto previews = [&] {
    int count = 0;
    for (int pid : decoder_pids()) count += icons.contains(pid) ? 0 : 1;
    return count;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (previews() < 3 && std::chrono::steady_clock::now() < until) {
    std::vector<std::future<bool>> warming;
    for (int i = 0; i < 3; ++i)
      warming.push_back(std::async(std::launch::async, [&] { return apart(sound, unhurried, DecoderLane::preview).has_value(); }));
    for (auto& w : warming) ASSERT_TRUE(w.get());
  }
  ASSERT_EQ(previews(), 3);
  std::map<int, long> before;
  for (int pid : decoder_pids()) before[pid] = testsupport::cpu_ticks_of(pid);
  std::vector<std::future<std::string>> stalls;
  for (int i = 0; i < 3; ++i)
    stalls.push_back(std::async(std::launch::async, [&] { return outcome(apart(slow, icon_budget(std::chrono::seconds(3)), DecoderLane::preview)); }));
  // Asked once the three stalls are with their decoders: three decoders
  // spend processor time on them.
  const long drawing = ::sysconf(_SC_CLK_TCK) / 5;
  auto at_work = [&] {
    int busy = 0;
    for (int pid : decoder_pids()) busy += testsupport::cpu_ticks_of(pid) - (before.count(pid) ? before[pid] : 0) >= drawing ? 1 : 0;
    return busy;
  };
  while (at_work() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(outcome(apart(sound, icon_budget(std::chrono::milliseconds(300)), DecoderLane::preview)), "busy");
  for (auto& s : stalls) EXPECT_EQ(s.get(), "out of time");
  // The icon lane was never held by them; the preview lane starts afresh.
  EXPECT_TRUE(apart(sound, unhurried));
  EXPECT_TRUE(apart(sound, unhurried, DecoderLane::preview));
}

// A fresh decoder is waited for as it starts: when its start took more
// than a tenth of the request's time, a decode then killed answers "busy"
// (asked again later), never "out of time", which the file would keep.
// The limit is twice what a start took here, so the start takes about half.
TEST(PictureApart, ADecoderSlowToStartGivesNoVerdictOnTheFile) {
  testsupport::TempDir tmp;
  const auto slow = tmp.write("slow.svg", stalling_svg());
  const auto sound = tmp.write("sound.png", testsupport::png_filled(16, 16, {}));
  auto start_takes = std::chrono::steady_clock::duration::max();
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(end_decoders());
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(apart(sound, icon_budget(std::chrono::seconds(60))));
    start_takes = std::min(start_takes, std::chrono::steady_clock::now() - began);
  }
  ASSERT_NO_FATAL_FAILURE(end_decoders());
  const auto limit = std::chrono::ceil<std::chrono::milliseconds>(2 * start_takes) + std::chrono::milliseconds(100);
  EXPECT_EQ(outcome(apart(slow, icon_budget(limit))), "busy") << "allowed " << limit.count() << " ms, a start here took " << std::chrono::duration_cast<std::chrono::milliseconds>(start_takes).count() << " ms";
  EXPECT_TRUE(apart(sound, icon_budget(std::chrono::seconds(60))));
}

// The bytes this process has read, as the kernel counts them.
std::uint64_t bytes_read_by_us() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A JPEG padded with 64 MiB of fill bytes takes the header walk seconds:
// the walk is part of the request's time limit and ends on the caller's
// stop, having read a small part of the file, and the answer says which.
TEST(PictureApart, TheHeaderWalkKeepsToTheTimeLimitAndTheStop) {
  testsupport::TempDir tmp;
  constexpr std::size_t kPadded = std::size_t{64} << 20;
  const auto file = tmp.write("padded.jpg", testsupport::jpeg_grey_filled(64, 64, kPadded));
  std::stop_source asked;
  asked.request_stop();
  struct Case {
    const char* what;
    std::chrono::milliseconds limit;
    std::stop_token stop;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"stopped", std::chrono::seconds(5), asked.get_token(), "stopped"},
      {"a limit far shorter than the walk", std::chrono::milliseconds(1), {}, "out of time"},
  };
  for (const auto& [what, limit, stop, answer] : cases) {
    SCOPED_TRACE(what);
    auto held = platform::open_small_regular_file(file.string(), std::uint64_t{128} << 20);
    ASSERT_TRUE(held);
    const std::uint64_t before = bytes_read_by_us();
    auto got = platform::decode_picture_apart(*held, file.string(), icon_budget(limit), 16, PictureFit::square, DecoderLane::preview, stop);
    const std::uint64_t read = bytes_read_by_us() - before;
    EXPECT_EQ(outcome(got), answer);
    EXPECT_LT(read, kPadded / 4) << "the walk went on through the file";
  }
}

}  // namespace picture_apart_tests
