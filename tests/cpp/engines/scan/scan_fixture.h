// The fixture tree every back end is checked against, and helpers to read a
// finished ScanTree by relative path.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engines/scan/activity.h"
#include "engines/scan/arena.h"
#include "engines/scan/native_walk.h"
#include "engines/scan/bounded_logs.h"
#include "engines/scan/tree.h"
#include "engines/scan/walker.h"
#include "tree_builder.h"

namespace scanner_test {

inline constexpr std::int64_t kFixtureMtime = 1'700'000'000;
inline constexpr const char* kBadDir = "\xff\xfe";
inline constexpr const char* kBadSubdir = "\xc0\x80";
inline constexpr const char* kBadFile = "\xed\xa0\x80";

// Root "<tmp>/target": its own name is an excluded one, which must not stop
// the walk; "target" and ".git" below it must.
inline fs::path build_fixture(const TreeBuilder& tb) {
  tb.file("target/a/f1.txt", 10);
  tb.file("target/a/f2.TXT", 20);
  tb.file("target/b/g.tar.gz", 5);
  tb.file("target/b/empty.bin", 0);
  tb.file("target/b/c/deep.dat", 100);
  tb.file("target/b/c/.hidden", 7);
  tb.file("target/.config/x.json", 3);
  tb.file("target/target/big.o", 1000);
  tb.file("target/d/.git/obj", 50);
  tb.touch(tb.file("target/top.log", 30), kFixtureMtime);
  tb.link("target/link_file", "a/f1.txt");  // 8 bytes of link text
  tb.link("target/b/c/up", "../..");        // back to the root: a loop when followed
  // Names that are not UTF-8 (a stray byte pair, an overlong NUL, half a
  // surrogate pair) are walked by their bytes like any other.
  tb.file(std::string("target/") + kBadDir + "/" + kBadSubdir + "/" + kBadFile, 40);
  return tb.base() / "target";
}

using RunBackEnd = std::function<scanner::ScanTree(const scanner::ScanConfig&, const scanner::ProgressSink&,
                                                   const scanner::NodeLimits&)>;

struct BackEndCase {
  std::string name;
  RunBackEnd run;
};

inline std::vector<BackEndCase> all_back_ends() {
  return {
      {"native", [](const auto& c, const auto& p, const auto& l) { return scanner::scan_native_parallel(c, p, l, 4); }},
      {"native-1", [](const auto& c, const auto& p, const auto& l) { return scanner::scan_native_parallel(c, p, l, 1); }},
      {"parallel", [](const auto& c, const auto& p, const auto& l) { return scanner::scan_walk_parallel(c, p, l); }},
      {"sequential", [](const auto& c, const auto& p, const auto& l) { return scanner::scan_walk_sequential(c, p, l); }},
  };
}

inline scanner::NodeLimits roomy_limits() { return {64, 1'000'000, 1'000'000}; }

inline scanner::ScanConfig make_config(const std::string& root, bool follow) {
  scanner::ScanConfig config;
  config.root = root;
  config.activity = std::make_shared<scanner::ActivityRegistry>();
  config.diagnostics = std::make_shared<scanner::DiagnosticsLog>();
  config.recent_paths = std::make_shared<scanner::RecentPaths>();
  config.cancel = std::make_shared<std::atomic<bool>>(false);
  config.timeout_secs = 120;
  config.follow_symlinks = follow;
  return config;
}

// Every progress call, kept for inspection. Thread-safe.
struct ProgressLog {
  std::mutex lock;
  std::vector<scanner::ProgressUpdate> updates;
  scanner::ProgressSink sink() {
    return [this](std::uint64_t f, std::uint64_t d, std::uint64_t b, std::string_view p) {
      std::lock_guard hold(lock);
      updates.push_back({f, d, b, std::string(p)});
    };
  }
};

// Relative path ("" for the root, "a/f1.txt") of every node.
inline std::map<std::string, std::uint32_t> nodes_by_path(const scanner::ScanTree& tree) {
  std::vector<std::string> paths(tree.nodes.size());
  std::map<std::string, std::uint32_t> out;
  out[""] = 0;
  for (std::uint32_t i = 1; i < tree.nodes.size(); ++i) {
    const auto& parent = paths[tree.nodes[i].parent];
    paths[i] = parent.empty() ? std::string(tree.name_of(i)) : parent + "/" + std::string(tree.name_of(i));
    out[paths[i]] = i;
  }
  return out;
}

}  // namespace scanner_test
