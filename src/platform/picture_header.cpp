#include "platform/picture_header.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Named, not anonymous: files of a library share a compile unit.
namespace header_walk {

constexpr std::uint64_t kNone = ~std::uint64_t{0};

// The walk's view of a file: one window of it, loaded where the walk looks
// and moved as it goes. Positions are the file's own; a look past the end
// of the file sees nothing. The window starts at a multiple of half its
// size (a file no larger than a window is read once), so a look of up to
// half a window fits it whole, and a walk back one byte at a time reloads
// it once per half window. A read that fails, or finds the file ended
// early, ends the file there.
class Bytes {
 public:
  Bytes(const PictureBytes& source, const WalkLimit& limit)
      : source_(source),
        limit_(limit),
        size_(source.size),
        buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderWindow, source.size)), '\0') {}

  std::uint64_t size() const { return size_; }
  bool failed() const { return failed_; }
  // Why the walk was cut short by its limit, if it was.
  std::optional<HeaderMiss> halted() const { return halted_; }

  // Up to `length` bytes from `at` (at most half a window), fewer at the end
  // of the file; valid until the next look.
  std::string_view span(std::uint64_t at, std::size_t length) {
    if (at >= size_) return {};
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - at));
    if (at < start_ || at + length > start_ + loaded_) load(at);
    if (at < start_ || at >= start_ + loaded_) return {};
    return std::string_view(buffer_).substr(static_cast<std::size_t>(at - start_), length);
  }

  // The byte at `at`; 0 past the end.
  unsigned char byte(std::uint64_t at) {
    const std::string_view one = span(at, 1);
    return one.empty() ? 0 : static_cast<unsigned char>(one[0]);
  }

  // Where `what` (a few bytes) first is at or after `from`; kNone when nowhere.
  std::uint64_t find(std::string_view what, std::uint64_t from) {
    // Each round looks at a window that holds a whole match from `from` on.
    while (from < size_ && !span(from, what.size()).empty()) {
      const auto offset = static_cast<std::size_t>(from - start_);
      const std::string_view here = std::string_view(buffer_).substr(offset, loaded_ - offset);
      const std::size_t hit = what.size() == 1 ? here.find(what[0]) : here.find(what);
      if (hit != std::string_view::npos) return from + hit;
      const std::uint64_t end = start_ + loaded_;
      if (end >= size_) break;
      // A match may run across the window's end: look again where one could start.
      from = std::max(from + 1, end - (what.size() - 1));
    }
    return kNone;
  }

 private:
  // A walk past its limit sees the file end where it stands.
  void load(std::uint64_t at) {
    start_ = size_ <= buffer_.size() ? 0 : at - at % (kHeaderWindow / 2);
    loaded_ = 0;
    if (limit_.stop.stop_requested()) halted_ = HeaderMiss::stopped;
    else if (std::chrono::steady_clock::now() >= limit_.deadline) halted_ = HeaderMiss::out_of_time;
    if (halted_) {
      size_ = std::min(size_, start_);
      return;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size_ - start_));
    while (loaded_ < want) {
      const std::int64_t got = source_.read(start_ + loaded_, buffer_.data() + loaded_, want - loaded_);
      if (got <= 0) {
        failed_ = got < 0;
        size_ = start_ + loaded_;
        return;
      }
      loaded_ += static_cast<std::size_t>(got);
    }
  }

  const PictureBytes& source_;
  const WalkLimit& limit_;
  std::uint64_t size_;
  std::string buffer_;
  std::uint64_t start_ = 0;
  std::size_t loaded_ = 0;
  bool failed_ = false;
  std::optional<HeaderMiss> halted_;
};

std::uint32_t be16(Bytes& b, std::uint64_t at) { return (std::uint32_t{b.byte(at)} << 8) | b.byte(at + 1); }
std::uint32_t be32(Bytes& b, std::uint64_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(Bytes& b, std::uint64_t at) { return (std::uint32_t{b.byte(at + 1)} << 8) | b.byte(at); }
std::uint32_t le24(Bytes& b, std::uint64_t at) { return (std::uint32_t{b.byte(at + 2)} << 16) | le16(b, at); }
std::uint32_t le32(Bytes& b, std::uint64_t at) { return (le16(b, at + 2) << 16) | le16(b, at); }

PictureHeader still(PictureFormat format, std::uint32_t width, std::uint32_t height) {
  PictureHeader out;
  out.format = format;
  out.width = width;
  out.height = height;
  out.frame_pixels = std::uint64_t{width} * height;
  return out;
}

std::optional<PictureHeader> png_header(Bytes& b) {
  if (b.size() < 24 || b.span(12, 4) != "IHDR") return std::nullopt;
  return still(PictureFormat::png, be32(b, 16), be32(b, 20));
}

// The markers of a JPEG in order. A scan's entropy-coded data runs to the
// next marker that is neither a stuffed zero, a restart marker nor fill.
std::optional<PictureHeader> jpeg_header(Bytes& b) {
  PictureHeader out = still(PictureFormat::jpeg, 0, 0);
  out.scans = 0;
  bool sized = false;
  std::uint64_t at = 2;
  while (at + 1 < b.size()) {
    at = b.find("\xFF", at);
    if (at == kNone) break;
    const unsigned char marker = b.byte(at + 1);
    at += 2;
    if (marker == 0xFF) { --at; continue; }
    if (marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x00) continue;
    if (at + 2 > b.size()) break;
    const std::uint64_t end = at + be16(b, at);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !sized && at + 7 <= b.size()) {
      out.height = be16(b, at + 3);
      out.width = be16(b, at + 5);
      sized = true;
    }
    at = end;
    if (marker != 0xDA) continue;
    ++out.scans;
    for (;; ++at) {
      at = b.find("\xFF", at);
      if (at == kNone || at + 1 >= b.size()) {
        at = b.size();
        break;
      }
      const unsigned char next = b.byte(at + 1);
      if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
    }
  }
  if (!sized) return std::nullopt;
  out.frame_pixels = std::uint64_t{out.width} * out.height;
  return out;
}

// Skips a run of GIF sub-blocks (a length byte, that many bytes, until a
// zero length); the position after it, or none when the file ends first.
std::optional<std::uint64_t> skip_sub_blocks(Bytes& b, std::uint64_t at) {
  while (at < b.size()) {
    const std::uint64_t length = b.byte(at);
    at += 1 + length;
    if (length == 0) return at;
  }
  return std::nullopt;
}

std::uint64_t colour_table_bytes(unsigned char flags) { return (flags & 0x80) ? 3u * (2u << (flags & 0x07)) : 0; }

std::optional<PictureHeader> gif_header(Bytes& b) {
  if (b.size() < 13) return std::nullopt;
  PictureHeader out = still(PictureFormat::gif, le16(b, 6), le16(b, 8));
  out.frames = 0;
  out.frame_pixels = 0;
  std::uint64_t at = 13 + colour_table_bytes(b.byte(10));
  while (at < b.size()) {
    const unsigned char kind = b.byte(at);
    std::optional<std::uint64_t> next;
    if (kind == 0x21 && at + 1 < b.size()) {
      next = skip_sub_blocks(b, at + 2);
    } else if (kind == 0x2C && at + 10 <= b.size()) {
      ++out.frames;
      out.frame_pixels += std::uint64_t{le16(b, at + 5)} * le16(b, at + 7);
      next = skip_sub_blocks(b, at + 10 + colour_table_bytes(b.byte(at + 9)) + 1);
    }
    if (!next) break;  // the trailer, or a file cut short: what came before is what a decoder sees
    at = *next;
  }
  return out;
}

std::optional<PictureHeader> bmp_header(Bytes& b) {
  if (b.size() < 26) return std::nullopt;
  const std::uint32_t info = le32(b, 14);
  if (info == 12) return still(PictureFormat::bmp, le16(b, 18), le16(b, 20));
  if (info < 40) return std::nullopt;
  const auto width = static_cast<std::int32_t>(le32(b, 18));
  const auto height = static_cast<std::int32_t>(le32(b, 22));
  const auto side = [](std::int32_t v) { return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v); };
  return still(PictureFormat::bmp, side(width), side(height));
}

// A WebP is a RIFF file of chunks: a still picture's "VP8 " or "VP8L", or
// "VP8X" with the canvas size and then one "ANMF" chunk per frame.
std::optional<PictureHeader> webp_header(Bytes& b) {
  std::optional<PictureHeader> out;
  std::uint32_t frames = 0;
  for (std::uint64_t at = 12; at + 8 <= b.size();) {
    const std::string type(b.span(at, 4));
    const std::uint32_t length = le32(b, at + 4);
    const std::uint64_t data = at + 8;
    if (!out && type == "VP8X" && data + 10 <= b.size()) {
      out = still(PictureFormat::webp, le24(b, data + 4) + 1, le24(b, data + 7) + 1);
    } else if (!out && type == "VP8 " && data + 10 <= b.size()) {
      out = still(PictureFormat::webp, le16(b, data + 6) & 0x3FFF, le16(b, data + 8) & 0x3FFF);
    } else if (!out && type == "VP8L" && data + 5 <= b.size()) {
      const std::uint32_t bits = le32(b, data + 1);
      out = still(PictureFormat::webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    } else if (type == "ANMF") {
      ++frames;
    }
    at = data + length + (length & 1);
  }
  if (out && frames > 0) out->frames = frames;
  return out;
}

std::uint32_t count(Bytes& b, std::string_view what) {
  std::uint32_t n = 0;
  for (std::uint64_t at = b.find(what, 0); at != kNone; at = b.find(what, at + what.size())) ++n;
  return n;
}

bool name_char(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'; }

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The decoded bytes an embedded picture may hold at most: past this, its
// picture is not weighed (nor drawn).
constexpr std::size_t kMostEmbeddedBytes = std::size_t{16} << 20;

// The value of a base64 character; -1 for any other.
int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Where each href of a tag lies (from its value's first byte to the quote
// that ends it), the tag's name ending at `at`; none when the tag cannot be
// read as plain attributes up to its end.
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> href_values(Bytes& b, std::uint64_t at) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (;;) {
    while (at < b.size() && blank(b.byte(at))) ++at;
    if (at >= b.size()) return std::nullopt;
    const unsigned char c = b.byte(at);
    if (c == '>' || (c == '/' && b.byte(at + 1) == '>')) return out;
    const std::uint64_t name = at;
    while (name_char(b.byte(at)) || b.byte(at) == ':') ++at;
    if (at == name) return std::nullopt;
    // A name too long to be href is read no further than its first bytes.
    const std::string named(b.span(name, static_cast<std::size_t>(std::min<std::uint64_t>(at - name, 64))));
    const bool href = at - name <= 64 && (named == "href" || named.ends_with(":href"));
    while (at < b.size() && blank(b.byte(at))) ++at;
    if (b.byte(at) != '=') return std::nullopt;
    ++at;
    while (at < b.size() && blank(b.byte(at))) ++at;
    const char quote = static_cast<char>(b.byte(at));
    if (quote != '"' && quote != '\'') return std::nullopt;
    const std::uint64_t end = b.find(std::string_view(&quote, 1), at + 1);
    if (end == kNone) return std::nullopt;
    if (href) out.emplace_back(at + 1, end);
    at = end + 1;
  }
}

// The header of the picture a data address in [start, end) holds, written
// in base64 (blanks between its characters are passed over, as a long one
// is wrapped); none for any other address, or one not read as written (a
// character reference, a stray character), or a picture that is not one of
// the raster kinds (an SVG within an SVG, an XPM).
std::optional<PictureHeader> embedded_picture(Bytes& b, std::uint64_t start, std::uint64_t end, const WalkLimit& limit) {
  const std::string head(b.span(start, static_cast<std::size_t>(std::min<std::uint64_t>(end - start, 256))));
  const std::size_t comma = head.find(',');
  if (!head.starts_with("data:") || comma == std::string::npos || !head.substr(0, comma).ends_with(";base64")) return std::nullopt;
  std::string bytes;
  std::uint32_t bits = 0;
  int held = 0;
  bool padded = false;
  for (std::uint64_t at = start + comma + 1; at < end;) {
    const std::string_view piece = b.span(at, static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kHeaderWindow / 2)));
    if (piece.empty()) return std::nullopt;
    for (const char ch : piece) {
      const auto c = static_cast<unsigned char>(ch);
      if (blank(c)) continue;
      if (c == '=') {
        padded = true;
        continue;
      }
      const int value = base64_value(c);
      if (value < 0 || padded) return std::nullopt;
      bits = (bits << 6) | static_cast<std::uint32_t>(value);
      held += 6;
      if (held >= 8) {
        held -= 8;
        bytes.push_back(static_cast<char>((bits >> held) & 0xFF));
      }
    }
    if (bytes.size() > kMostEmbeddedBytes) return std::nullopt;
    at += piece.size();
  }
  const auto picture = read_picture_header(bytes_in_memory(bytes), limit);
  if (!picture || picture->format == PictureFormat::svg || picture->format == PictureFormat::xpm) return std::nullopt;
  return *picture;
}

void weigh(PictureHeader& out, const PictureHeader& picture) {
  out.svg_image_pixels += std::max(std::uint64_t{picture.width} * picture.height, picture.frame_pixels);
  out.svg_image_side = std::max({out.svg_image_side, picture.width, picture.height});
  out.svg_image_scans = std::max(out.svg_image_scans, picture.scans);
  out.svg_image_frames = std::max(out.svg_image_frames, picture.frames);
}

// The elements named `name` (with or without a namespace prefix,
// "<svg:image"), their names ending where each found `name` does.
template <typename Each>
void each_tag(Bytes& b, std::string_view name, const Each& each) {
  for (std::uint64_t at = b.find(name, 0); at != kNone; at = b.find(name, at + 1)) {
    std::uint64_t before = at;
    if (before > 0 && b.byte(before - 1) == ':')
      for (--before; before > 0 && name_char(b.byte(before - 1));) --before;
    if (before == 0 || b.byte(before - 1) != '<') continue;
    const std::uint64_t name_end = at + name.size();
    const unsigned char next = b.byte(name_end);
    each(blank(next) || next == '>' || next == '/' ? href_values(b, name_end) : std::nullopt);
  }
}

// The <image> elements: each picture held as a data address is weighed
// into `out`; any other, or one that cannot be read, or none at all,
// counts as not weighed. A filter's <feImage> draws a data address's
// picture too (weighed the same), or an element of the SVG (nothing to
// weigh).
void weigh_images(Bytes& b, PictureHeader& out, const WalkLimit& limit) {
  each_tag(b, "image", [&](const auto& hrefs) {
    // One without a picture named draws nothing: counted all the same, as
    // what cannot be weighed.
    if (!hrefs || hrefs->empty()) {
      ++out.svg_images;
      return;
    }
    for (const auto& [start, end] : *hrefs) {
      if (const auto picture = embedded_picture(b, start, end, limit)) weigh(out, *picture);
      else ++out.svg_images;
    }
  });
  each_tag(b, "feImage", [&](const auto& hrefs) {
    if (!hrefs) {
      ++out.svg_images;
      return;
    }
    for (const auto& [start, end] : *hrefs) {
      if (b.span(start, 5) != "data:") continue;
      if (const auto picture = embedded_picture(b, start, end, limit)) weigh(out, *picture);
      else ++out.svg_images;
    }
  });
}

// An entity whose text holds markup or a reference ("&#60;image …") puts
// into the SVG what the walk does not see as written: counted as not
// weighed. One that names a text alone (a namespace, as drawing programs
// write them) is plain.
void weigh_entities(Bytes& b, PictureHeader& out) {
  for (std::uint64_t at = b.find("<!ENTITY", 0); at != kNone; at = b.find("<!ENTITY", at + 1)) {
    std::uint64_t quote_at = at + 8;
    while (quote_at < b.size() && b.byte(quote_at) != '"' && b.byte(quote_at) != '\'' && b.byte(quote_at) != '>') ++quote_at;
    if (quote_at >= b.size() || b.byte(quote_at) == '>') continue;
    const char quote = static_cast<char>(b.byte(quote_at));
    const std::uint64_t end = b.find(std::string_view(&quote, 1), quote_at + 1);
    const std::uint64_t markup = b.find("<", quote_at + 1), reference = b.find("&", quote_at + 1);
    if (end == kNone || (markup != kNone && markup < end) || (reference != kNone && reference < end)) ++out.svg_images;
  }
}

std::optional<PictureHeader> svg_header(Bytes& b, const WalkLimit& limit) {
  PictureHeader out = still(PictureFormat::svg, 0, 0);
  for (std::uint64_t at = b.find("<", 0); at != kNone; at = b.find("<", at + 1)) {
    const unsigned char next = b.byte(at + 1);
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) ++out.svg_elements;
  }
  out.svg_filters = count(b, "filter");
  weigh_images(b, out, limit);
  weigh_entities(b, out);
  return out;
}

// An XPM's first quoted string holds "<width> <height> <colours> <chars per pixel>".
std::optional<PictureHeader> xpm_header(Bytes& b) {
  const std::uint64_t quote = b.find("\"", 0);
  if (quote == kNone) return std::nullopt;
  std::uint64_t values[2] = {0, 0};
  std::uint64_t at = quote + 1;
  const auto digit = [&b](std::uint64_t i) { return i < b.size() && b.byte(i) >= '0' && b.byte(i) <= '9'; };
  for (auto& value : values) {
    while (at < b.size() && b.byte(at) == ' ') ++at;
    if (!digit(at)) return std::nullopt;
    for (; digit(at) && value <= UINT32_MAX; ++at) value = value * 10 + (b.byte(at) - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return still(PictureFormat::xpm, static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]));
}

// An SVG is text whose first tag, after blanks, an XML declaration,
// comments or a doctype, may be anything; it must hold an <svg> element.
bool looks_like_svg(Bytes& b) {
  std::uint64_t at = b.span(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (unsigned char c = b.byte(at); at < b.size() && (c == ' ' || c == '\t' || c == '\r' || c == '\n'); c = b.byte(++at)) {
  }
  return at < b.size() && b.byte(at) == '<' && b.find("<svg", at) != kNone;
}

std::optional<PictureHeader> walk(Bytes& b, const WalkLimit& limit) {
  const std::string head(b.span(0, 12));
  if (head.starts_with("\x89PNG\r\n\x1A\n")) return png_header(b);
  if (head.starts_with("\xFF\xD8\xFF")) return jpeg_header(b);
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return gif_header(b);
  if (head.starts_with("BM")) return bmp_header(b);
  if (head.starts_with("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") return webp_header(b);
  if (std::string(b.span(0, 9)) == "/* XPM */") return xpm_header(b);
  if (looks_like_svg(b)) return svg_header(b, limit);
  return std::nullopt;
}

}  // namespace header_walk

PictureBytes bytes_in_memory(std::string_view bytes) {
  return {bytes.size(), [bytes](std::uint64_t offset, char* into, std::size_t length) -> std::int64_t {
            if (offset >= bytes.size()) return 0;
            const std::string_view part = bytes.substr(static_cast<std::size_t>(offset), length);
            std::copy(part.begin(), part.end(), into);
            return static_cast<std::int64_t>(part.size());
          }};
}

std::expected<PictureHeader, HeaderMiss> read_picture_header(const PictureBytes& bytes, const WalkLimit& limit) {
  header_walk::Bytes b(bytes, limit);
  auto header = header_walk::walk(b, limit);
  if (b.halted()) return std::unexpected(*b.halted());
  if (b.failed()) return std::unexpected(HeaderMiss::unreadable);
  if (!header) return std::unexpected(HeaderMiss::not_a_picture);
  return *header;
}

std::optional<PictureHeader> read_picture_header(std::string_view bytes) {
  auto header = read_picture_header(bytes_in_memory(bytes));
  if (!header) return std::nullopt;
  return *header;
}

}  // namespace platform
