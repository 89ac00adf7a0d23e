// Runs one scan back end on a path and prints its totals on one line, so a
// benchmark can time it as a whole process and check what it counted.
//   vt-scan-bench native|parallel|sequential|worker PATH [--unlimited | --nodes N]
// --unlimited lifts the node and entry limits (the sequential walker's
// million-node cap would otherwise cut a benchmark tree short). --nodes N
// sets the node limit to N with the room a real scan reserves beyond it, so
// the memory of a scan that stops at its limit can be measured on a tree of
// any size; "capacity" then shows whether the node array stayed in its room.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engines/scan/activity.h"
#include "engines/scan/arena.h"
#include "engines/scan/native_walk.h"
#include "engines/scan/bounded_logs.h"
#include "engines/scan/walker.h"
#include "engines/scan/worker.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: vt-scan-bench native|parallel|sequential|worker PATH [--unlimited | --nodes N]\n");
  return 2;
}

std::optional<scanner::ScanTree> run(std::string_view back_end, const scanner::ScanConfig& config, bool unlimited,
                                     std::uint64_t node_limit) {
  const scanner::ProgressSink quiet = [](std::uint64_t, std::uint64_t, std::uint64_t, std::string_view) {};
  auto limits = back_end == "sequential" ? scanner::sequential_limits() : scanner::parallel_limits();
  if (unlimited) {
    limits.nodes = UINT64_MAX;
    limits.entries = UINT64_MAX;
  }
  if (node_limit) limits = {node_limit + scanner::kLimitSlack, node_limit, limits.entries};
  if (back_end == "native") return scanner::scan_native_parallel(config, quiet, limits, scanner::worker_count());
  if (back_end == "parallel") return scanner::scan_walk_parallel(config, quiet, limits);
  if (back_end == "sequential") return scanner::scan_walk_sequential(config, quiet, limits);
  return scanner::run_scan_worker(config, quiet);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view back_end = argv[1];
  if (back_end != "native" && back_end != "parallel" && back_end != "sequential" && back_end != "worker") return usage();
  const bool unlimited = argc > 3 && std::strcmp(argv[3], "--unlimited") == 0;
  std::uint64_t node_limit = 0;
  if (argc > 4 && std::strcmp(argv[3], "--nodes") == 0) node_limit = std::strtoull(argv[4], nullptr, 10);
  if (argc > 3 && !unlimited && node_limit == 0) return usage();
  scanner::ScanConfig config;
  config.root = argv[2];
  config.activity = std::make_shared<scanner::ActivityRegistry>();
  config.diagnostics = std::make_shared<scanner::DiagnosticsLog>();
  config.recent_paths = std::make_shared<scanner::RecentPaths>();
  try {
    const auto tree = run(back_end, config, unlimited, node_limit);
    if (!tree) {
      std::fprintf(stderr, "vt-scan-bench: no tree\n");
      return 1;
    }
    std::printf("back_end=%s status=%s files=%llu dirs=%llu bytes=%llu nodes=%zu capacity=%zu ms=%llu errors=%zu\n",
                std::string(back_end).c_str(), std::string(scanner::scan_status_text(tree->scan_status)).c_str(),
                static_cast<unsigned long long>(tree->total_files), static_cast<unsigned long long>(tree->total_dirs),
                static_cast<unsigned long long>(tree->total_size), tree->nodes.size(), tree->nodes.capacity(),
                static_cast<unsigned long long>(tree->scan_time_ms), config.diagnostics->snapshot().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vt-scan-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
