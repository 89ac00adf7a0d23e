// The walk both walker back ends share: one thread builds every node in
// depth-first pre-order; a ListingSource says where the listings come from.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/dir_reader.h"
#include "scanner/arena.h"
#include "scanner/tree.h"

namespace scanner {

// One directory's listing, filled by whichever thread reads it. A deferred
// listing (deferred_path set) is read by the thread that first waits for it.
class PendingListing {
 public:
  void fulfil(platform::DirListing listing);
  platform::DirListing wait();

  std::string deferred_path;
  bool follow_links = false;

 private:
  std::mutex lock_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  platform::DirListing listing_;
};

class ListingSource {
 public:
  virtual ~ListingSource() = default;
  virtual std::shared_ptr<PendingListing> request(const std::string& path) = 0;
};

struct WalkStyle {
  std::string_view next_label;    // activity label while waiting for a listing
  std::string_view error_prefix;  // of the diagnostics lines of failed listings
  NodeLimits limits;
};

ScanTree ordered_walk(const ScanConfig& config, const ProgressSink& progress, const WalkStyle& style,
                      ListingSource& source);

}  // namespace scanner
