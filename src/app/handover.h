// The start-up hand-over: which command-line argument goes to the page, and
// the script that delivers it.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace handover {

// Not delivered earlier than this after set-up, so the page has had its
// chance to boot; later when the page has not finished loading by then.
inline constexpr std::chrono::milliseconds kDelay{1500};

struct HandOver {
  enum class Kind { path, drive };
  Kind kind = Kind::path;
  std::string value;
};

// args[0] is the program's path. The first exact "--smart-scan" decides: the
// argument after it is a drive id, and without one nothing is handed over.
// Without that switch, the first argument after the program's path that does
// not begin with "-" is a path (an empty argument counts).
std::optional<HandOver> choose_handover(std::span<const std::string> args);

// True when some argument is exactly "--smart-scan".
bool has_smart_scan(std::span<const std::string> args);

// The script that calls window.__scanPathArg or window.__smartAutoScan with
// the value as a JSON string literal. The page may define its function a
// little after it loads, so the script looks for it every 100 ms for up to
// 30 s (the page's own boot limit) rather than dropping the value.
std::string handover_script(const HandOver& h);

// A path handed over at start-up goes to the page before its first frame:
// this script, run at document start, leaves it in window.__VANTOREL_LAUNCH__
// ({path}) for the page's boot and marks the document element "launch-scan",
// so the page's styles show the scan's progress card from the first paint.
std::string launch_script(const HandOver& h);

}  // namespace handover
