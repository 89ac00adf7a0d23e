// What a walk hands its items to. A walker reads directories and decides
// what goes in (exclusions, loops, pseudo file systems, unreadable entries);
// a sink keeps what it is given. Walkers never build a tree themselves.
//
// Call order:
//   1. root(path), once, before anything else: the folder the walk starts
//      from. Returns its node, 0.
//   2. For each directory the walk lists, its children, in one of two ways
//      (a walk uses one of them throughout, never both):
//      - add_folder(lane, parent, dir_path, children): all of the folder's
//        children in one call, in listing order, once per folder. Returns
//        the first child's node; the others follow it, in the order given.
//        Or kNoNode when the folder does not fit in the room the sink has:
//        nothing of it was added, the sink is full() and the walk stops.
//        Any thread, many at once, each with a lane of its own.
//      - add_item(parent, dir_path, child): one child at a time, for a walk
//        that builds in depth-first pre-order (a folder's node before what
//        is in it) on one thread. Returns the child's node.
//      A directory's node must have been returned before anything is added
//      under it.
//   3. finish(status), once, after every add has returned and no thread
//      will add again. Returns the tree.
//
// Example: "/r" holding a folder "a" (with "x", 3 bytes) and a file "f"
// (5 bytes):
//   root("/r")                                        -> 0
//   add_folder(0, 0, "/r", {{"a", dir}, {"f", file, 5, mtime}}) -> 1 (a: 1, f: 2)
//   add_folder(0, 1, "/r/a", {{"x", file, 3, mtime}})  -> 3
//   finish(ScanStatus::completed)
// or, in pre-order on one thread: root("/r"); add_item(0, "/r", a) -> 1;
// add_item(1, "/r/a", x) -> 2; add_item(0, "/r", f) -> 3; finish(...).
//
// Fields of a ChildSpec the walker sets: name; node_type; for a file, size
// in bytes (0 when its metadata could not be read) and mtime in Unix seconds
// (0 when unknown); a directory comes with size 0 and mtime 0. A directory's
// sizes and counts are the sink's to work out.
//
// Ownership: `name` and `dir_path` are views into the walker's buffers (the
// listing's name bytes, the folder's path), which the walker reuses for its
// next folder as soon as the call returns. A sink copies whatever it keeps
// before it returns and holds no view.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engines/scan/tree.h"

namespace scanner {

// One entry of a listed directory, as the walker hands it over.
struct ChildSpec {
  std::string_view name;
  std::uint8_t node_type = kNodeFile;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
};

class WalkSink {
 public:
  virtual ~WalkSink() = default;

  virtual std::uint32_t root(std::string_view root_path) = 0;
  // `lane` is the calling thread's own, below the lane count the sink was
  // made for; two threads never pass the same lane at once. `parent` gets
  // no children before this call.
  virtual std::uint32_t add_folder(unsigned lane, std::uint32_t parent, std::string_view dir_path,
                                   std::span<const ChildSpec> children) = 0;
  virtual std::uint32_t add_item(std::uint32_t parent, std::string_view dir_path, const ChildSpec& child) = 0;
  // True once the sink holds more nodes than it was made to take; the walk
  // then stops with ScanStatus::limit_reached. Any thread.
  virtual bool full() const = 0;
  virtual ScanTree finish(ScanStatus status) = 0;
};

}  // namespace scanner
