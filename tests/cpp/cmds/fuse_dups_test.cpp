// The duplicate search on the volumes users plug in (an NTFS image through
// ntfs-3g, a bindfs view): files written a moment before the search are
// found as on any other volume. The kernel keeps such a volume's file
// details in a cache of its own for about a second after a write, and those
// may differ from what the volume's driver gives an open of the file a
// moment later; a search that took the cached ones found every such file
// changed and left it out, silently.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engines/dups/dup_fixture.h"
#include "support/driver_pipe.h"
#include "support/fuse_volume.h"

namespace {

using dups_test::pattern;
using dups_test::write_file;
using testsupport::FuseVolume;

TEST(FuseDups, FilesWrittenJustBeforeTheSearchAreFound) {
  for (const auto kind : {FuseVolume::Kind::Ntfs, FuseVolume::Kind::Bind}) {
    SCOPED_TRACE(testsupport::kind_name(kind));
    auto vol = FuseVolume::make(kind);
    if (!vol) continue;  // this kind alone, skipped or failed by make()
    testsupport::DriverSession driver;
    // Three pairs and one file of its own, the search asked for at once.
    const auto root = (*vol)->root();
    for (const char* pair : {"a", "b", "c"}) {
      const std::string bytes = pattern(4096 + static_cast<unsigned>(pair[0]), static_cast<unsigned>(pair[0]));
      write_file(root / (std::string(pair) + "1"), bytes);
      write_file(root / "sub" / (std::string(pair) + "2"), bytes);
    }
    write_file(root / "alone", pattern(4096, 9));
    driver.call("find_duplicates", {{"path", root.string()}});
    auto stats = testsupport::wait_dups_done(driver);
    EXPECT_EQ(stats["data"]["filesScanned"], 7);
    EXPECT_EQ(stats["data"]["groups"], 3) << stats.dump();
    EXPECT_EQ(stats["data"]["filesSkipped"], 0) << stats.dump();
    auto page = driver.call("get_dup_result").reply["data"];
    EXPECT_EQ(page["totalGroups"], 3);
    EXPECT_EQ(page["filesSkipped"], 0);
  }
}

}  // namespace
