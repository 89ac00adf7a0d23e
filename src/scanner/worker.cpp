#include "scanner/worker.h"

namespace scanner {

std::optional<ScanTree> run_scan_worker(ScanConfig config, ProgressSink progress) {
  // Back ends arrive in the following commits; until then no tree is made.
  (void)config;
  progress = nullptr;
  return std::nullopt;
}

}  // namespace scanner
