// Every walker keeps to the sink's contract: root first and once, a folder's
// node returned before anything is added under it, one add_folder per folder
// from a lane of the caller's own, add_item only from the walking thread,
// one form of adding per walk, and finish left to the caller.
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engines/scan/arena_sink.h"
#include "scan_fixture.h"

namespace scanner_test {
namespace {

using scanner::ChildSpec;
using scanner::kNodeDirectory;
using scanner::ScanStatus;
using scanner::ScanTree;

// Checks each call against the contract, then passes it on to an ArenaSink.
class CheckingSink final : public scanner::WalkSink {
 public:
  CheckingSink(const scanner::ScanConfig& config, unsigned lanes)
      : inner_(config, roomy_limits(), lanes), lanes_in_use_(lanes) {}

  std::uint32_t root(std::string_view root_path) override {
    std::lock_guard hold(lock_);
    EXPECT_EQ(root_calls_++, 0) << "root called again";
    EXPECT_EQ(folder_calls_ + item_calls_, 0u) << "root after an add";
    walking_thread_ = std::this_thread::get_id();
    const std::uint32_t node = inner_.root(root_path);
    directories_.insert(node);
    return node;
  }

  std::uint32_t add_folder(unsigned lane, std::uint32_t parent, std::string_view dir_path,
                           std::span<const ChildSpec> children) override {
    EXPECT_LT(lane, lanes_in_use_.size());
    if (lane >= lanes_in_use_.size()) lane = 0;
    EXPECT_FALSE(lanes_in_use_[lane].exchange(true)) << "lane " << lane << " shared by two threads";
    {
      std::lock_guard hold(lock_);
      ++folder_calls_;
      added_ += children.size();
      check_parent(parent, dir_path, children);
      EXPECT_TRUE(folders_.insert(parent).second) << "a second add_folder for " << dir_path;
    }
    const std::uint32_t first = inner_.add_folder(lane, parent, dir_path, children);
    {
      std::lock_guard hold(lock_);
      for (std::uint32_t i = 0; i < children.size(); ++i) {
        if (children[i].node_type == kNodeDirectory) directories_.insert(first + i);
      }
    }
    lanes_in_use_[lane].store(false);
    return first;
  }

  std::uint32_t add_item(std::uint32_t parent, std::string_view dir_path, const ChildSpec& child) override {
    std::lock_guard hold(lock_);
    ++item_calls_;
    ++added_;
    EXPECT_EQ(std::this_thread::get_id(), walking_thread_) << "add_item off the walking thread";
    check_parent(parent, dir_path, std::span<const ChildSpec>(&child, 1));
    const std::uint32_t node = inner_.add_item(parent, dir_path, child);
    if (child.node_type == kNodeDirectory) directories_.insert(node);
    return node;
  }

  bool full() const override { return inner_.full(); }

  ScanTree finish(ScanStatus status) override {
    ++finish_calls_;
    return inner_.finish(status);
  }

  int root_calls() const { return root_calls_; }
  int finish_calls() const { return finish_calls_; }
  std::uint64_t folder_calls() const { return folder_calls_; }
  std::uint64_t item_calls() const { return item_calls_; }
  std::uint64_t added() const { return added_; }

 private:
  // Under lock_.
  void check_parent(std::uint32_t parent, std::string_view dir_path, std::span<const ChildSpec> children) {
    EXPECT_EQ(root_calls_, 1) << "an add before root";
    EXPECT_EQ(finish_calls_, 0) << "an add after finish";
    EXPECT_TRUE(directories_.contains(parent)) << "parent " << parent << " of " << dir_path << " not a folder yet";
    EXPECT_FALSE(dir_path.empty());
    for (const ChildSpec& child : children) {
      if (child.node_type != kNodeDirectory) continue;
      EXPECT_EQ(child.size, 0u) << child.name;
      EXPECT_EQ(child.mtime, 0u) << child.name;
    }
  }

  scanner::ArenaSink inner_;
  std::vector<std::atomic<bool>> lanes_in_use_;
  std::mutex lock_;
  std::set<std::uint32_t> directories_;  // folder nodes returned so far
  std::set<std::uint32_t> folders_;      // parents given their children
  std::thread::id walking_thread_;
  int root_calls_ = 0;
  int finish_calls_ = 0;
  std::uint64_t folder_calls_ = 0;
  std::uint64_t item_calls_ = 0;
  std::uint64_t added_ = 0;  // children handed over, either way
};

struct WalkCase {
  std::string name;
  unsigned lanes;
  bool by_folders;
  std::function<ScanStatus(const scanner::ScanConfig&, const scanner::ProgressSink&, scanner::WalkSink&)> walk;
};

TEST(WalkSinkContract, EveryWalkerKeepsTheCallOrder) {
  TreeBuilder tb;
  const std::string root = build_fixture(tb).string();
  const std::vector<WalkCase> walks{
      {"native", 4, true, [](const auto& c, const auto& p, auto& s) { return scanner::walk_native(c, p, 4, s); }},
      {"native-1", 1, true, [](const auto& c, const auto& p, auto& s) { return scanner::walk_native(c, p, 1, s); }},
      {"parallel", 1, false,
       [](const auto& c, const auto& p, auto& s) { return scanner::walk_parallel(c, p, UINT64_MAX, s); }},
      {"sequential", 1, false,
       [](const auto& c, const auto& p, auto& s) { return scanner::walk_sequential(c, p, UINT64_MAX, s); }},
  };
  for (const WalkCase& walk : walks) {
    for (const bool follow : {false, true}) {
      SCOPED_TRACE(walk.name + (follow ? " follow" : " no-follow"));
      ProgressLog progress;
      const auto config = make_config(root, follow);
      CheckingSink sink(config, walk.lanes);
      EXPECT_EQ(walk.walk(config, progress.sink(), sink), ScanStatus::completed);
      EXPECT_EQ(sink.root_calls(), 1);
      EXPECT_EQ(sink.finish_calls(), 0);
      // Folders hand over their children in one go; the ordered walks one
      // entry at a time.
      EXPECT_EQ(sink.folder_calls() != 0, walk.by_folders);
      EXPECT_EQ(sink.item_calls() != 0, !walk.by_folders);
      const ScanTree tree = sink.finish(ScanStatus::completed);
      EXPECT_EQ(tree.total_files, follow ? 10u : 11u);
      EXPECT_EQ(tree.total_dirs, 10u);
      // Every node came through one call: a walker builds nothing itself.
      EXPECT_EQ(tree.nodes.size(), 1 + sink.added());
    }
  }
}

}  // namespace
}  // namespace scanner_test
