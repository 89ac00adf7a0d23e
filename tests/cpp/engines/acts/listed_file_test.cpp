// A listed file goes to the Trash only while it is still the file listed:
// the stamp is checked again on the entry the move holds, after every check
// the command made by path.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/path_guard.h"
#include "engines/acts/entries.h"
#include "platform/content_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(ListedFileMove, GoesOnlyWhileTheHeldFileIsStillTheOneListed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;  // after the listing, before the guard
    bool moves;
  };
  const auto rewrite = [](const fs::path& p) {
    const auto when = fs::last_write_time(p);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << "LISTED";  // same length
    fs::last_write_time(p, when);
  };
  const auto replace = [](const fs::path& p) {
    std::ofstream(p.string() + ".new", std::ios::binary) << "listed";
    fs::rename(p.string() + ".new", p);
  };
  const std::vector<Case> cases = {
      {"as listed", [](const fs::path&) {}, true},
      {"written since, its last write put back", rewrite, false},
      {"another file of the same content under its name", replace, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
    const fs::path file = fs::canonical(dir.path()) / "downloads/file.iso";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "listed";
    auto listed = platform::stamp_no_follow(file.string());
    ASSERT_TRUE(listed.has_value());
    // The kernel stamps a change with a coarse clock: wait for a tick, so
    // the change below gets a later one.
    const auto before = *listed;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < until;) {
      std::ofstream(dir.path() / "tick") << "t";
      auto tick = platform::stamp_no_follow((dir.path() / "tick").string());
      if (tick && (tick->ctime != before.ctime || tick->ctime_nsec != before.ctime_nsec)) break;
    }
    c.change(file);

    auto moved = entries::move_to_trash(file.string(), entries::Guards{}, before);
    if (c.moves) {
      EXPECT_TRUE(moved.has_value()) << moved.error();
      EXPECT_FALSE(fs::exists(file));
    } else {
      ASSERT_FALSE(moved.has_value());
      EXPECT_EQ(moved.error(), guard::kPathChanged);
      EXPECT_TRUE(fs::exists(file));
      EXPECT_FALSE(fs::exists(dir.path() / "data/Trash/files/file.iso"));
    }
  }
}

}  // namespace
