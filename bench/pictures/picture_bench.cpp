// The cost of a file-type icon and of a preview drawn in the decoder
// process, against the same decode in this process (how the program drew
// them before the decoder process existed). Usage:
//   vt-picture-bench DIR [ROUNDS]
// DIR gets the fixtures: 1,000 file names of 20 ordinary types and 50
// pictures of 1024 x 768. Prints one line per measure: its name, the mean
// in microseconds and the calls measured.
//   vt-picture-bench --hostile DIR
// writes the hostile files of the tests (tests/cpp/support/hostile_pictures.h)
// into DIR, for bench/pictures/hostile.py, and names them one a line.
//   vt-picture-bench --photo FILE
// writes the camera photo below into FILE, for bench/pictures/photos.py.
#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engines/fileops/icons.h"
#include "engines/fileops/png.h"
#include "engines/fileops/preview.h"
#include "platform/file_bytes.h"
#include "platform/files.h"
#include "decoder/decode.h"
#include "platform/picture.h"
#include "platform/picture_wire.h"
#include "platform/small_file.h"
#include "platform/theme_icons.h"
#include "support/hostile_pictures.h"
#include "support/picture_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kAllKinds = 0x7F;
const platform::PictureBudget kIcon{.formats = kAllKinds, .max_pixels = 1u << 20, .max_side = 1024, .max_scans = 64,
                                    .max_frames = 64, .max_svg_elements = 20000, .max_svg_filters = 64,
                                    .time_limit = std::chrono::seconds(2)};
const platform::PictureBudget kPreview{.formats = kAllKinds & ~platform::picture_format_bit(platform::PictureFormat::svg),
                                       .max_pixels = 1u << 25, .max_side = 1u << 15, .max_scans = 64, .max_frames = 256,
                                       .time_limit = std::chrono::seconds(5)};

void measure(const char* name, std::size_t calls, const std::function<bool(std::size_t)>& call) {
  std::size_t failed = 0;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < calls; ++i)
    if (!call(i)) ++failed;
  const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(calls);
  std::printf("%-34s %10.1f us  %6zu calls  %zu failed\n", name, micros, calls, failed);
}

// Starts the decoder program beside this one and waits for its hello; it
// ends when its socket closes.
bool decoder_starts() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  const std::string program = platform::picture_decoder_program();
  const std::string parent = std::to_string(::getpid());
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()), nullptr};
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  platform::picture_wire::Hello hello;
  hello.magic = 0;
  const bool said = started && ::recv(ends[0], &hello, sizeof hello, MSG_WAITALL) == static_cast<ssize_t>(sizeof hello) &&
                    hello.magic == platform::picture_wire::kHelloMagic;
  ::close(ends[0]);
  if (started) ::waitpid(pid, nullptr, 0);
  return said;
}

// A photo as a 48 MP phone or camera writes it: 8000 x 6000 of smooth light
// with grain, so that it compresses as a photo does (16.8 MB), written
// by gdk-pixbuf's JPEG writer at quality 92, one scan.
std::string camera_photo() {
  constexpr int kWidth = 8000, kHeight = 6000, kGrain = 16;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  std::mt19937 grain(48);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        const int light = (x * (c + 1) / 80 + y * (3 - c) / 60) % 200 + 28;
        const int noise = static_cast<int>(grain() % (2 * kGrain + 1)) - kGrain;
        pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3 + c] = static_cast<guchar>(light + noise);
      }
  gchar* bytes = nullptr;
  gsize size = 0;
  std::string out;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "jpeg", nullptr, "quality", "92", nullptr)) out.assign(bytes, size);
  g_free(bytes);
  g_object_unref(pixbuf);
  return out;
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int write_photo(const fs::path& file) {
  const std::string photo = camera_photo();
  if (photo.empty()) return 1;
  write_file(file, photo);
  std::printf("%zu\n", photo.size());
  return 0;
}

int write_hostile(const fs::path& dir) {
  fs::create_directories(dir);
  auto files = testsupport::hostile_svgs();
  files.push_back({"huge.png", testsupport::png_grey_zeros(20000)});
  files.push_back({"hidden.gif", testsupport::gif_hidden_frames(4096, 80000)});
  files.push_back({"sound.jpg", testsupport::jpeg_grey(4096, 4096)});
  for (const auto& [name, bytes] : files) {
    write_file(dir / name, bytes);
    std::printf("%s\n", name.c_str());
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--hostile") return write_hostile(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--photo") return write_photo(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [ROUNDS]\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  const std::size_t rounds = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 3;
  fs::create_directories(dir / "pictures");

  // The theme's own 16 px file-type icons, as a tree of ordinary files shows them.
  std::vector<std::string> icon_files;
  for (const auto& entry : fs::directory_iterator("/usr/share/icons/Adwaita/16x16/mimetypes"))
    if (entry.path().extension() == ".png") icon_files.push_back(entry.path().string());
  const std::vector<std::string> endings = {"txt", "pdf", "png", "jpg", "zip", "mp3", "mp4", "html", "css", "json",
                                            "c",   "h",   "py",  "sh",  "iso", "deb", "odt", "ods", "xml", "log"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 1000; ++i) names.push_back("file" + std::to_string(i) + "." + endings[i % endings.size()]);

  // Pictures a user previews: 1024 x 768 with some detail to decode.
  std::vector<std::string> pictures;
  for (int p = 0; p < 50; ++p) {
    std::vector<std::uint8_t> rgba(1024 * 768 * 4);
    for (std::size_t k = 0; k < rgba.size(); ++k) rgba[k] = static_cast<std::uint8_t>((k * 7 + static_cast<std::size_t>(p) * 13 + k / 4096) & 0xFF);
    const auto png = fileops::png_encode(1024, 768, rgba);
    const fs::path file = dir / "pictures" / fmt::format("p{}.png", p);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    pictures.push_back(file.string());
  }

  const std::size_t icon_calls = 1000 * rounds;
  measure("icon, in process", icon_calls, [&](std::size_t i) {
    auto bytes = platform::read_file(icon_files[i % icon_files.size()], platform::kMaxImageFileBytes);
    return bytes && decoder::decode_picture(*bytes, kIcon, 16, platform::PictureFit::square).has_value();
  });
  measure("icon, decoder process", icon_calls, [&](std::size_t i) {
    const auto& path = icon_files[i % icon_files.size()];
    auto file = platform::open_small_regular_file(path, platform::kMaxImageFileBytes, platform::FinalLink::follow);
    return file && platform::decode_picture_apart(*file, path, kIcon, 16, platform::PictureFit::square, platform::DecoderLane::icon)
                       .has_value();
  });
  // What a row asks: its type's icon through the theme, kept per file.
  auto source = fileops::theme_icon_source();
  measure("tree icon by type (theme + memory)", icon_calls,
          [&](std::size_t i) { return source->type_icon("probe." + names[i % names.size()], false).has_value(); });

  const std::size_t preview_calls = pictures.size() * rounds;
  measure("preview, in process", preview_calls, [&](std::size_t i) {
    auto bytes = platform::read_file(pictures[i % pictures.size()], fileops::kPreviewMaxBytes);
    return bytes && decoder::decode_picture(*bytes, kPreview, 128, platform::PictureFit::within).has_value();
  });
  measure("preview, decoder process", preview_calls, [&](std::size_t i) {
    const auto& path = pictures[i % pictures.size()];
    auto file = platform::open_small_regular_file(path, fileops::kPreviewMaxBytes);
    return file && platform::decode_picture_apart(*file, path, kPreview, 128, platform::PictureFit::within,
                                                  platform::DecoderLane::preview)
                       .has_value();
  });
  // A phone's 48 MP photo (one scan, as cameras write them), decoded at 1/8.
  const fs::path photo = dir / "pictures" / "48mp.jpg";
  write_file(photo, testsupport::jpeg_grey(8000, 6000));
  const auto preview_apart = [](const fs::path& file) {
    auto held = platform::open_small_regular_file(file.string(), fileops::kPreviewMaxBytes);
    return held && platform::decode_picture_apart(*held, file.string(), kPreview, 128, platform::PictureFit::within,
                                                  platform::DecoderLane::preview)
                       .has_value();
  };
  measure("48 MP photo preview, decoder process", 20 * rounds, [&](std::size_t) { return preview_apart(photo); });
  // The same size of photo as a camera writes it: some 16 MB of detail,
  // every byte of it walked here and decoded there.
  const fs::path camera = dir / "pictures" / "camera.jpg";
  write_file(camera, camera_photo());
  measure("16 MB camera photo preview, decoder", 10 * rounds, [&](std::size_t) { return preview_apart(camera); });
  // Of which the program's own share: its header walk, every byte read
  // through the descriptor a window at a time.
  measure("16 MB camera photo, header walk", 10 * rounds, [&](std::size_t) {
    auto held = platform::open_small_regular_file(camera.string(), fileops::kPreviewMaxBytes);
    return held && platform::read_picture_header(platform::file_bytes(held->fd.fd(), held->size)).has_value();
  });
  // A decoder's start: the program started, its loaders and fonts warmed,
  // its sandbox set, until its hello; paid once per decoder kept warm.
  measure("decoder start to its hello", 10 * rounds, [&](std::size_t) { return decoder_starts(); });
  return 0;
}
