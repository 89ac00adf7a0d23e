#include "decoder/decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace decoder {

// Named, not anonymous: files of a library share a compile unit.
namespace picture_decode {

using platform::Picture;
using platform::PictureBudget;
using platform::PictureBytes;
using platform::PictureFit;
using platform::PictureFormat;
using platform::PictureHeader;
using platform::PictureRefusal;

using Clock = std::chrono::steady_clock;

// Small enough that a decoder hands back control often (a JPEG's scans are
// decoded as they arrive), large enough that a picture needs few rounds.
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::uint8_t kOpaque = 255;

// The pixels the decodes in flight hold; one for the process.
class PixelGate {
 public:
  bool enter(std::uint64_t pixels, Clock::time_point until) {
    std::unique_lock lock(mutex_);
    if (!room_.wait_until(lock, until, [&] { return held_ + pixels <= kPixelsInFlight; })) return false;
    held_ += pixels;
    return true;
  }
  void leave(std::uint64_t pixels) {
    {
      std::lock_guard lock(mutex_);
      held_ -= pixels;
    }
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::uint64_t held_ = 0;
};

PixelGate& pixel_gate() {
  static auto* gate = new PixelGate();  // never destroyed: a pool thread may decode while the program ends
  return *gate;
}

using Size = platform::PictureSize;

Size fitted(std::uint32_t width, std::uint32_t height, std::uint32_t box, PictureFit fit) {
  return platform::fitted_size(width, height, box, fit);
}

// Runs `step` over [0, size) a chunk at a time; between chunks the stop and
// the deadline end the steps. `step` answers false when the decoder has
// failed or refused.
std::expected<bool, PictureRefusal> in_chunks(std::uint64_t size, Clock::time_point deadline, const std::stop_token& stop,
                                              const std::function<bool(std::uint64_t offset, std::size_t length)>& step) {
  for (std::uint64_t at = 0; at < size; at += kChunkBytes) {
    if (stop.stop_requested()) return std::unexpected(PictureRefusal::stopped);
    if (Clock::now() >= deadline) return std::unexpected(PictureRefusal::out_of_time);
    if (!step(at, static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size - at)))) return false;
  }
  return true;
}

// Whether the file holds no byte past its size: one that grew after the
// program looked at it is not the file it judged.
bool ends_at_its_size(const PictureBytes& bytes) {
  char past = 0;
  return bytes.read(bytes.size, &past, 1) == 0;
}

// Reads [at, at + length) of `bytes` whole into `into`; false when the file
// fails or ends first.
bool read_exactly(const PictureBytes& bytes, std::uint64_t at, char* into, std::size_t length) {
  while (length > 0) {
    const std::int64_t got = bytes.read(at, into, length);
    if (got <= 0) return false;
    at += static_cast<std::uint64_t>(got);
    into += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

// Feeds the file to `write` as it is read, a chunk at a time: no more of it
// is held than a chunk. A file that ends before its size, or grew past it,
// is no picture.
std::expected<bool, PictureRefusal> feed_chunks(const PictureBytes& bytes, Clock::time_point deadline, const std::stop_token& stop,
                                                const std::function<bool(const std::uint8_t*, std::size_t)>& write) {
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, bytes.size)));
  auto fed = in_chunks(bytes.size, deadline, stop, [&](std::uint64_t at, std::size_t length) {
    return read_exactly(bytes, at, chunk.data(), length) && write(reinterpret_cast<const std::uint8_t*>(chunk.data()), length);
  });
  if (fed && *fed && !ends_at_its_size(bytes)) return false;
  return fed;
}

// The whole file, for the decoders that take it whole (WebP, XPM); none
// when it cannot be read as the program saw it.
std::optional<std::string> read_whole(const PictureBytes& bytes) {
  std::string out(static_cast<std::size_t>(bytes.size), '\0');
  if (!read_exactly(bytes, 0, out.data(), out.size()) || !ends_at_its_size(bytes)) return std::nullopt;
  return out;
}

const char* loader_type(PictureFormat format) {
  switch (format) {
    case PictureFormat::png: return "png";
    case PictureFormat::jpeg: return "jpeg";
    case PictureFormat::gif: return "gif";
    case PictureFormat::bmp: return "bmp";
    case PictureFormat::svg: return "svg";
    case PictureFormat::xpm:
    case PictureFormat::webp: break;
  }
  return nullptr;
}

struct Request {
  const PictureHeader* header = nullptr;
  const PictureBudget* budget = nullptr;
  std::uint32_t box = 0;
  PictureFit fit = PictureFit::square;
  Size size;
  bool refused = false;
};

// The decoder names the size it read before it makes room for a pixel. It
// must keep to the budget too (an SVG's own size does not count: it is drawn
// at the size asked); a size of 0 x 0 ends the load, as gdk-pixbuf's own
// header probe does.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* request = static_cast<Request*>(data);
  PictureHeader named = *request->header;
  if (named.format != PictureFormat::svg) {
    named.width = static_cast<std::uint32_t>(std::max(width, 0));
    named.height = static_cast<std::uint32_t>(std::max(height, 0));
    named.frame_pixels = std::max(named.frame_pixels, std::uint64_t{named.width} * named.height);
  }
  if (width <= 0 || height <= 0 || !platform::check_budget(named, *request->budget, request->box, request->fit)) {
    request->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  request->size = fitted(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), request->box, request->fit);
  gdk_pixbuf_loader_set_size(loader, static_cast<int>(request->size.width), static_cast<int>(request->size.height));
}

// A loaded image's pixels as RGBA with 8-bit channels; none for another
// layout. The one conversion of gdk-pixbuf's pixels.
std::optional<Picture> pixbuf_picture(GdkPixbuf* pixbuf) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 || width <= 0 || height <= 0) return std::nullopt;
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  Picture out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
              std::vector<std::uint8_t>(std::size_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height) * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* in = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x) * channels;
      std::uint8_t* px = out.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      px[0] = in[0];
      px[1] = in[1];
      px[2] = in[2];
      px[3] = alpha ? in[3] : kOpaque;
    }
  return out;
}

std::expected<Picture, PictureRefusal> sized_picture(GdkPixbuf* pixbuf, Size size) {
  if (pixbuf == nullptr || size.width == 0) return std::unexpected(PictureRefusal::not_a_picture);
  std::optional<Picture> out;
  if (gdk_pixbuf_get_width(pixbuf) == static_cast<int>(size.width) && gdk_pixbuf_get_height(pixbuf) == static_cast<int>(size.height)) {
    out = pixbuf_picture(pixbuf);
  } else if (GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, static_cast<int>(size.width), static_cast<int>(size.height), GDK_INTERP_BILINEAR)) {
    out = pixbuf_picture(scaled);
    g_object_unref(scaled);
  }
  if (!out) return std::unexpected(PictureRefusal::not_a_picture);
  return std::move(*out);
}

std::expected<Picture, PictureRefusal> pixbuf_decode(const PictureBytes& bytes, Request request, Clock::time_point deadline,
                                                     const std::stop_token& stop) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loader_type(request.header->format), nullptr);
  if (loader == nullptr) return std::unexpected(PictureRefusal::not_a_picture);
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &request);
  auto fed = feed_chunks(bytes, deadline, stop, [&](const std::uint8_t* data, std::size_t length) {
    return gdk_pixbuf_loader_write(loader, data, length, nullptr) && !request.refused;
  });
  // Closed whatever the feeding gave: the loader ends its work only there.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  std::expected<Picture, PictureRefusal> out = std::unexpected(PictureRefusal::not_a_picture);
  if (!fed) out = std::unexpected(fed.error());
  else if (request.refused) out = std::unexpected(PictureRefusal::over_budget);
  else if (*fed && closed) out = sized_picture(gdk_pixbuf_loader_get_pixbuf(loader), request.size);
  g_object_unref(loader);
  return out;
}

// The quoted strings of an XPM file in order, as its C array holds them,
// comments skipped; none when a string is left open. They are what the XPM
// loader reads from memory, with no file of its own (its loader for bytes
// writes the bytes to a temporary file, which the decoder cannot make).
std::optional<std::vector<std::string>> xpm_strings(std::string_view bytes) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes.substr(at, 2) == "/*") {
      const std::size_t end = bytes.find("*/", at + 2);
      if (end == std::string_view::npos) break;
      at = end + 1;
    } else if (bytes[at] == '"') {
      std::string text;
      for (++at; at < bytes.size() && bytes[at] != '"'; ++at) {
        if (bytes[at] == '\\' && at + 1 < bytes.size()) ++at;
        text += bytes[at];
      }
      if (at >= bytes.size()) return std::nullopt;
      out.push_back(std::move(text));
    }
  }
  return out;
}

std::expected<Picture, PictureRefusal> xpm_decode(std::string_view bytes, const Request& request, Clock::time_point deadline,
                                                  const std::stop_token& stop) {
  if (stop.stop_requested()) return std::unexpected(PictureRefusal::stopped);
  if (Clock::now() >= deadline) return std::unexpected(PictureRefusal::out_of_time);
  const auto strings = xpm_strings(bytes);
  if (!strings || strings->empty()) return std::unexpected(PictureRefusal::not_a_picture);
  // Ended by a null: the loader stops there, whatever the header claims.
  std::vector<const char*> lines;
  lines.reserve(strings->size() + 1);
  for (const auto& line : *strings) lines.push_back(line.c_str());
  lines.push_back(nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_xpm_data(lines.data());
  if (pixbuf == nullptr) return std::unexpected(PictureRefusal::not_a_picture);
  const Size size = fitted(static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)),
                           static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf)), request.box, request.fit);
  auto out = sized_picture(pixbuf, size);
  g_object_unref(pixbuf);
  return out;
}

// The bitstream of an animated WebP's first frame, or the file itself.
struct WebpStream {
  explicit WebpStream(std::string_view bytes) : data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()} {
    demux_ = WebPDemux(&data);
    if (demux_ != nullptr && WebPDemuxGetI(demux_, WEBP_FF_FRAME_COUNT) > 1 && WebPDemuxGetFrame(demux_, 1, &frame_)) {
      data = frame_.fragment;
      framed_ = true;
    }
  }
  ~WebpStream() {
    if (framed_) WebPDemuxReleaseIterator(&frame_);
    WebPDemuxDelete(demux_);
  }
  WebpStream(const WebpStream&) = delete;
  WebpStream& operator=(const WebpStream&) = delete;
  WebPData data;

 private:
  WebPDemuxer* demux_ = nullptr;
  WebPIterator frame_{};
  bool framed_ = false;
};

std::expected<Picture, PictureRefusal> webp_decode(std::string_view bytes, const Request& request, Clock::time_point deadline,
                                                   const std::stop_token& stop) {
  const WebpStream stream(bytes);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(stream.data.bytes, stream.data.size, &config.input) != VP8_STATUS_OK)
    return std::unexpected(PictureRefusal::not_a_picture);
  const Size size = fitted(static_cast<std::uint32_t>(config.input.width), static_cast<std::uint32_t>(config.input.height), request.box, request.fit);
  config.options.use_scaling = 1;
  config.options.scaled_width = static_cast<int>(size.width);
  config.options.scaled_height = static_cast<int>(size.height);
  config.output.colorspace = MODE_RGBA;
  WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
  if (decoder == nullptr) return std::unexpected(PictureRefusal::not_a_picture);
  VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
  // The bitstream is in memory already: each step hands the decoder more of
  // it where it stands (WebPIUpdate), where appending would copy it.
  auto fed = in_chunks(stream.data.size, deadline, stop, [&](std::uint64_t at, std::size_t length) {
    status = WebPIUpdate(decoder, stream.data.bytes, static_cast<std::size_t>(at) + length);
    return status == VP8_STATUS_OK || status == VP8_STATUS_SUSPENDED;
  });
  std::expected<Picture, PictureRefusal> out = std::unexpected(PictureRefusal::not_a_picture);
  if (!fed) {
    out = std::unexpected(fed.error());
  } else if (status == VP8_STATUS_OK) {
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    Picture picture{size.width, size.height, std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4)};
    for (std::uint32_t y = 0; y < size.height; ++y)
      std::copy_n(rgba.rgba + std::size_t{y} * static_cast<std::size_t>(rgba.stride), std::size_t{size.width} * 4,
                  picture.rgba.data() + std::size_t{y} * size.width * 4);
    out = std::move(picture);
  }
  WebPIDelete(decoder);
  WebPFreeDecBuffer(&config.output);
  return out;
}

}  // namespace picture_decode

std::expected<platform::Picture, platform::PictureRefusal> decode_picture(const platform::PictureBytes& bytes,
                                                                          const platform::PictureBudget& budget, std::uint32_t box,
                                                                          platform::PictureFit fit, std::stop_token stop) {
  using platform::PictureFormat;
  using platform::PictureRefusal;
  // The walk and the decode each read the file: one rewritten between them
  // by another process is still held to the size the loader reads
  // (on_size_prepared), the time limit and this process's limits.
  auto header = platform::read_picture_header(bytes, {.deadline = picture_decode::Clock::now() + budget.time_limit, .stop = stop});
  if (!header) {
    switch (header.error()) {
      case platform::HeaderMiss::unreadable: return std::unexpected(PictureRefusal::unreadable);
      case platform::HeaderMiss::out_of_time: return std::unexpected(PictureRefusal::out_of_time);
      case platform::HeaderMiss::stopped: return std::unexpected(PictureRefusal::stopped);
      case platform::HeaderMiss::not_a_picture: break;
    }
    return std::unexpected(PictureRefusal::not_a_picture);
  }
  if (box == 0) return std::unexpected(PictureRefusal::not_a_picture);
  if (auto fits = platform::check_budget(*header, budget, box, fit); !fits) return std::unexpected(fits.error());
  // What the decode holds while it runs: the pixels it decodes, at least one.
  const std::uint64_t held = std::max<std::uint64_t>(1, platform::pixels_decoded(*header, box, fit));
  if (held > kPixelsInFlight) return std::unexpected(PictureRefusal::over_budget);
  if (!picture_decode::pixel_gate().enter(held, picture_decode::Clock::now() + budget.time_limit))
    return std::unexpected(PictureRefusal::out_of_time);
  struct Leave {
    std::uint64_t pixels;
    ~Leave() { picture_decode::pixel_gate().leave(pixels); }
  } leave{held};
  const auto deadline = picture_decode::Clock::now() + budget.time_limit;
  const picture_decode::Request request{&*header, &budget, box, fit, {}, false};
  if (header->format == PictureFormat::webp || header->format == PictureFormat::xpm) {
    const auto whole = picture_decode::read_whole(bytes);
    if (!whole) return std::unexpected(PictureRefusal::not_a_picture);
    if (header->format == PictureFormat::webp) return picture_decode::webp_decode(*whole, request, deadline, stop);
    return picture_decode::xpm_decode(*whole, request, deadline, stop);
  }
  return picture_decode::pixbuf_decode(bytes, request, deadline, stop);
}

std::expected<platform::Picture, platform::PictureRefusal> decode_picture(std::string_view bytes, const platform::PictureBudget& budget,
                                                                          std::uint32_t box, platform::PictureFit fit,
                                                                          std::stop_token stop) {
  return decode_picture(platform::bytes_in_memory(bytes), budget, box, fit, std::move(stop));
}

}  // namespace decoder
