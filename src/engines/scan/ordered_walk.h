// The walk both walker back ends share: one thread hands every entry to the
// sink in depth-first pre-order; a ListingSource says where the listings
// come from.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_reader.h"
#include "engines/scan/tree.h"
#include "engines/scan/walk_common.h"
#include "engines/scan/walk_sink.h"

namespace scanner {

// One directory's listing, filled by whichever thread reads it. A deferred
// listing (deferred_dir set) is read by the thread that waits for it.
// A reader may also have asked for listings of the subdirectories ahead of
// the walk: `ahead` holds them, aligned with the entries (null where not).
class PendingListing {
 public:
  using Ahead = std::vector<std::shared_ptr<PendingListing>>;

  PendingListing() = default;
  // Counted against a read-ahead budget while it lives.
  explicit PendingListing(std::shared_ptr<std::atomic<std::size_t>> budget) : budget_(std::move(budget)) {}
  ~PendingListing() {
    if (budget_) budget_->fetch_sub(1, std::memory_order_relaxed);
  }
  PendingListing(const PendingListing&) = delete;
  PendingListing& operator=(const PendingListing&) = delete;

  void fulfil(platform::DirListing listing, Ahead ahead = {});
  // A reader that failed hands its failure on; wait() rethrows it, failing
  // the walk (the scan worker then tries the next back end).
  void fail(std::exception_ptr failure);
  platform::DirListing wait(Ahead* ahead = nullptr);

  std::shared_ptr<const Ancestry> deferred_dir;
  bool follow_links = false;

 private:
  std::mutex lock_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  platform::DirListing listing_;
  Ahead ahead_;
  std::exception_ptr failure_;
  std::shared_ptr<std::atomic<std::size_t>> budget_;
};

class ListingSource {
 public:
  virtual ~ListingSource() = default;
  // `dir` is the directory to list, with the chain above it.
  virtual std::shared_ptr<PendingListing> request(const std::shared_ptr<const Ancestry>& dir) = 0;
};

struct WalkStyle {
  std::string_view next_label;    // activity label while waiting for a listing
  std::string_view error_prefix;  // of the diagnostics lines of failed listings
  std::uint64_t entry_limit = UINT64_MAX;  // entries taken, failed listings included
};

// Adds through sink.add_item only, on the calling thread; calls sink.root
// first and never sink.finish: returns how the walk ended, for the caller to
// finish the sink with. A failed listing source is an exception.
ScanStatus ordered_walk(const ScanConfig& config, const ProgressSink& progress, const WalkStyle& style,
                        ListingSource& source, WalkSink& sink);

}  // namespace scanner
