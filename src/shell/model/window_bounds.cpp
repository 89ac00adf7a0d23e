/*
 * Reads a saved window rectangle, writes it back, and fits it onto a monitor. One unusable part
 * makes the whole value unusable, so the later steps get complete bounds. The centre of the bounds
 * picks the monitor, and a work area then decides between maximising and clamping. Clamping
 * measures the outer size but hands back the inner one.
 */
#include "shell/model/window_bounds.h"

#include <algorithm>
#include <limits>

namespace bounds {

namespace {

using nlohmann::json;

template <typename T>
std::optional<T> integer_in_range(const json& v) {
  // Unsigned comes first because is_number_integer is true for it too, and a value above the int64
  // maximum would turn negative there.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
      return std::nullopt;
    return static_cast<T>(n);
  }
  return std::nullopt;
}

// "maximized": true or false; null or absent means not given; else unusable.
struct Maximized {
  bool usable = true;
  std::optional<bool> value;
};
Maximized read_maximized(const json* v) {
  Maximized m;
  if (!v || v->is_null()) return m;
  if (v->is_boolean()) m.value = v->get<bool>();
  else m.usable = false;
  return m;
}

std::optional<Bounds> from_parts(const json& x, const json& y, const json& w, const json& h, const json* max) {
  auto bx = integer_in_range<std::int32_t>(x);
  auto by = integer_in_range<std::int32_t>(y);
  auto bw = integer_in_range<std::uint32_t>(w);
  auto bh = integer_in_range<std::uint32_t>(h);
  auto bm = read_maximized(max);
  if (!bx || !by || !bw || !bh || !bm.usable) return std::nullopt;
  return Bounds{*bx, *by, *bw, *bh, bm.value};
}

std::uint32_t sat_sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }
std::uint32_t sat_add(std::uint32_t a, std::uint32_t b) {
  std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(sum);
}
// The highest edge that keeps `outer` inside the area, wrapped to 32 bits as the
// saved format does, and never before the area's own edge.
std::int32_t highest_edge(std::uint32_t extent, std::uint32_t outer, std::int32_t origin) {
  // With extent 1920, outer 1000 and origin 100 the edge is 1020; an outer size above the extent
  // gives the origin.
  auto wrapped = static_cast<std::uint32_t>(sat_sub(extent, outer) + static_cast<std::uint32_t>(origin));
  auto edge = static_cast<std::int32_t>(wrapped);
  return std::max(edge, origin);
}

bool contains(const Rect& r, std::int64_t cx, std::int64_t cy) {
  // The right and bottom edges are exclusive, so a point on the border of two adjoining monitors
  // belongs to one.
  return r.x <= cx && cx < std::int64_t{r.x} + r.w && r.y <= cy && cy < std::int64_t{r.y} + r.h;
}

}  // namespace

std::optional<Bounds> parse_bounds(const json& value) {
  if (value.is_object()) {
    // Indexing a const object with a missing key is undefined, so the four keys are checked first.
    for (const char* key : {"x", "y", "w", "h"})
      if (!value.contains(key)) return std::nullopt;
    auto it = value.find("maximized");
    return from_parts(value["x"], value["y"], value["w"], value["h"], it == value.end() ? nullptr : &*it);
  }
  if (value.is_array() && (value.size() == 4 || value.size() == 5))
    return from_parts(value[0], value[1], value[2], value[3], value.size() == 5 ? &value[4] : nullptr);
  return std::nullopt;
}

json bounds_json(const Bounds& b) {
  // A flag that was not given is saved as false, so after a reload should_maximize no longer
  // infers it from the size.
  return json{{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}, {"maximized", b.maximized.value_or(false)}};
}

std::optional<Monitor> choose_monitor(const Bounds& b, std::span<const Monitor> monitors,
                                      std::optional<Monitor> primary) {
  std::int64_t cx = std::int64_t{b.x} + b.w / 2;
  std::int64_t cy = std::int64_t{b.y} + b.h / 2;
  for (const auto& m : monitors)
    if (contains(m.area, cx, cy)) return m;
  return primary;
}

bool should_maximize(const Bounds& b, const Rect& work) {
  // Size decides only when no flag was given: 1920x1080 on a 1920x1040 work area maximises.
  if (b.w >= work.w) return b.maximized.value_or(b.h >= work.h);
  return b.maximized.value_or(false);
}

Rect clamp_window_bounds(const Bounds& b, const Rect& work, std::uint32_t fw, std::uint32_t fh) {
  std::uint32_t mw = sat_sub(work.w, fw);
  // The minimum wins over a smaller work area, so the window may then extend past it.
  if (mw < kMinWidth + 1) mw = kMinWidth;
  std::uint32_t mh = sat_sub(work.h, fh);
  if (mh < kMinHeight + 1) mh = kMinHeight;

  std::uint32_t iw = sat_sub(b.w, fw);
  std::uint32_t w = iw < kMinWidth ? kMinWidth : std::min(iw, mw);
  std::uint32_t ih = sat_sub(b.h, fh);
  std::uint32_t h = ih < kMinHeight ? kMinHeight : std::min(ih, mh);

  // The final size counts here: saved x 50 and w 2000, frame 10, work width 1920 at 0 give w 1910,
  // outer 1920 and x 0.
  std::int32_t hx = highest_edge(work.w, sat_add(w, fw), work.x);
  std::int32_t x = b.x < work.x ? work.x : std::min(b.x, hx);
  std::int32_t hy = highest_edge(work.h, sat_add(h, fh), work.y);
  std::int32_t y = b.y < work.y ? work.y : std::min(b.y, hy);
  return Rect{x, y, w, h};
}

}  // namespace bounds
