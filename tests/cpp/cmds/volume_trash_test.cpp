// The Trash of a volume users plug in, as the desktop uses it: on NTFS
// through ntfs-3g (every folder shows mode 0777, whatever is asked) and on
// a bindfs view (no rename flags), a move to the Trash lands in the
// volume's ".Trash-$uid", and the listing shows what is there, the items
// the desktop's file manager put there included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cmds/trash_fixture.h"
#include "core/json_limits.h"
#include "support/fuse_volume.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::FuseVolume;

class VolumeTrash : public trashtest::TrashFixture {};

// The original paths below `top` of the rows of a list_trash reply line.
std::vector<std::string> listed_origins(const std::string& line, const fs::path& top) {
  auto parsed = core::parse_capped(line, true).value;
  std::vector<std::string> out;
  if (!parsed.is_object() || !parsed["reply"].contains("data")) return out;
  for (const auto& row : parsed["reply"]["data"])
    if (const std::string at = row.value("original_path", ""); at.starts_with(top.string() + "/")) out.push_back(at);
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(VolumeTrash, AMoveToTheTrashLandsInTheVolumesTrashAndIsListedWithTheDesktopsItems) {
  for (const auto kind : {FuseVolume::Kind::Ntfs, FuseVolume::Kind::Bind}) {
    SCOPED_TRACE(testsupport::kind_name(kind));
    auto vol = FuseVolume::make(kind);
    if (!vol) continue;  // this kind alone, skipped or failed by make()
    const fs::path root = (*vol)->root();
    const fs::path trash = root / (".Trash-" + std::to_string(::getuid()));
    // What the desktop's file manager left there: a real folder of the
    // user's, with an item and its record (a path relative to the top).
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    std::ofstream(trash / "files/old.txt") << "old";
    std::ofstream(trash / "info/old.txt.trashinfo") << "[Trash Info]\nPath=old.txt\nDeletionDate=2024-02-26T08:41:29\n";
    std::ofstream(root / "report.txt") << "R";
    fs::create_directories(root / "photos/2024");
    std::ofstream(root / "photos/2024/a.jpg") << "A";

    const auto replies = send_all({{"delete_path", {{"path", (root / "report.txt").string()}}},
                                   {"delete_path", {{"path", (root / "photos").string()}}}});
    EXPECT_EQ(replies[0], trashtest::kOk);
    EXPECT_EQ(replies[1], trashtest::kOk);
    EXPECT_FALSE(fs::exists(root / "report.txt"));
    EXPECT_EQ(read(trash / "files/report.txt"), "R");
    EXPECT_EQ(read(trash / "files/photos/2024/a.jpg"), "A");
    EXPECT_TRUE(fs::exists(trash / "info/report.txt.trashinfo"));
    EXPECT_EQ(listed_origins(send("list_trash", json::object()), root), (std::vector<std::string>{(root / "old.txt").string(),
                                                                   (root / "photos").string(),
                                                                   (root / "report.txt").string()}));
    for (const auto& e : fs::directory_iterator(root))
      EXPECT_FALSE(e.path().filename().string().starts_with(".vt-")) << e.path();
  }
}

}  // namespace
