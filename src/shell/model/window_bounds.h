// The saved window rectangle ("window_bounds") and how it is fitted back onto
// a monitor's work area. Pure geometry; the shell does the window calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

namespace bounds {

inline constexpr std::uint32_t kMinWidth = 900;
inline constexpr std::uint32_t kMinHeight = 500;

struct Bounds {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::optional<bool> maximized;  // none: not given
};

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

struct Monitor {
  Rect area;       // the whole monitor
  Rect work_area;  // without panels and docks
};

// Reads "window_bounds": an object with x, y, w, h and an optional
// "maximized", or an array [x, y, w, h(, maximized)]. Anything else: none.
std::optional<Bounds> parse_bounds(const nlohmann::json& value);

// The object written at a close request.
nlohmann::json bounds_json(const Bounds& b);

// The first monitor containing the centre of `b`, else the primary one; none
// when there is neither.
std::optional<Monitor> choose_monitor(const Bounds& b, std::span<const Monitor> monitors,
                                      std::optional<Monitor> primary);

// Whether restoring `b` onto `work_area` maximises the window.
bool should_maximize(const Bounds& b, const Rect& work_area);

// Fits outer bounds into a work area, given the frame allowance (outer minus
// inner size); returns the outer position and the inner size.
Rect clamp_window_bounds(const Bounds& b, const Rect& work_area, std::uint32_t fw, std::uint32_t fh);

}  // namespace bounds
