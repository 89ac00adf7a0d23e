/*
 * Pins the rules for which paths a scan leaves out and which extension key a name gets. Exclusion
 * is tested twice: on whole paths, and through the shortcut that looks at one child of a folder
 * already walked, which must give the same answer. Only "/" separates folders throughout; a
 * backslash is an ordinary byte of a name.
 */
#include "engines/scan/scan_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/scan/tree.h"
#include "engines/scan/walk_common.h"

namespace {

using scanner::is_excluded_path;

TEST(IsExcludedPath, NamesMatchWholeComponentsAndPrefixesEndAtSeparators) {
  const std::vector<std::string> names = scanner::default_exclusions();
  // The empty entry must match nothing; read as a prefix it would exclude every path.
  const std::vector<std::string> prefix{"/tmp/Temp", ""};
  struct Case {
    std::string path;
    const std::vector<std::string>* list;
    bool excluded;
  };
  const std::vector<Case> cases{
      {"/data/Windows", &names, true},         {"/src/target/debug", &names, true},
      // "\\" is a byte of a name: each of these is one folder of its own.
      {"C:\\src\\target\\debug", &names, false}, {"/data/x\\target", &names, false},
      {"/data/x\\.git", &names, false},        {"/data/Windows\\y", &names, false},
      {"/data/Windows\\y/sub", &names, false}, {"/data/x\\target/target", &names, true},
      {"/data/Windows.old", &names, false},    {"/data/mytarget", &names, false},
      {"/data/windows", &names, false},        {"/src/.git", &names, true},
      {"/tmp/Temp", &prefix, true},            {"/tmp/Temp/x", &prefix, true},
      {"/tmp/Temp2", &prefix, false},          {"/anything", &prefix, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_excluded_path(c.path, *c.list), c.excluded);
  }
}

TEST(IsExcludedPath, RootsOwnComponentsNeverExclude) {
  const std::vector<std::string> names = scanner::default_exclusions();
  const std::string root = "/home/ann/target";
  // The third argument is the length of the root, so "target" inside the root is passed over while
  // the one in "/src/target" counts.
  EXPECT_FALSE(is_excluded_path(root + "/src", names, root.size()));
  EXPECT_TRUE(is_excluded_path(root + "/src/target", names, root.size()));
  EXPECT_TRUE(is_excluded_path(root + "/.git", names, root.size()));
  EXPECT_FALSE(is_excluded_path(root, names, root.size()));
}

// The walk tests only an entry's own name against name entries, trusting
// the folders above it: that must agree with testing the whole path.
TEST(IsExcludedChild, AgreesWithTheWholePathBelowAWalkedFolder) {
  std::vector<std::string> list = scanner::default_exclusions();
  // Adds the shapes the defaults may lack: a full path, one with a backslash in its last name, an
  // empty entry and one ending in "/".
  list.insert(list.end(), {"/r/keep/skip", "/r/a\\b", "", "/data/"});
  // Roots with and without a trailing "/", and "/data/target", whose own name is on the list.
  const std::vector<std::string> roots{"/r", "/r/", "/", "/data/target", "/data"};
  const std::vector<std::string> below{"", "keep", "keep/sub", "a", "Windows.old", "x\\y"};
  const std::vector<std::string> names{"target", ".git", "skip", "Windows", "b", "a\\b", "a\\.git", "plain", "target2"};
  const scanner::ExclusionSets sets(list);
  int compared = 0;
  for (const auto& root : roots) {
    for (const auto& rest : below) {
      const std::string parent = rest.empty() ? root : scanner::join_path(root, rest);
      // Only folders the walk went into: the root, or one not excluded.
      if (!rest.empty() && is_excluded_path(parent, list, root.size())) continue;
      for (const auto& name : names) {
        const std::string child = scanner::join_path(parent, name);
        SCOPED_TRACE(child);
        EXPECT_EQ(scanner::is_excluded_child(child, name, sets), is_excluded_path(child, list, root.size()));
        ++compared;
      }
    }
  }
  // Guards against a vacuous pass: the loops offer at most 5 x 6 x 9 = 270 pairs, and the skip
  // above must not eat most of them.
  EXPECT_GT(compared, 150);
}

// The key starts after the first dot that does not lead the name, so "a.b.c.d" gives "b.c.d" and
// ".gitignore" has none. A trailing dot gives an empty key, which differs from "(none)". "x.Ä"
// keeps its capital, while the Ä beside ASCII capitals in "Archive.TAR.Ä" is lowered.
TEST(FileExtension, KeysFollowEveryDottedSuffix) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"report.tar.gz", "tar.gz"}, {"a.b.c.d", "b.c.d"}, {".config.json", "json"}, {"photo.JPG", "jpg"},
      {"notes.", ""},              {"README", "(none)"}, {".gitignore", "(none)"}, {"IMG_01.PNG", "png"},
      {"x.Ä", "Ä"},                {"..", "(none)"},     {"", "(none)"},           {"Archive.TAR.Ä", "tar.ä"},
      {"A.b", "b"},                {"a.B.c", "b.c"},      {"...", "."},             {".Hidden.TXT", "txt"},
      {"dir/a.b", "b"},            {"w\\.x.Y", "x.y"},  {"d.e/README", "(none)"}, {"a\\..", "."},
      {"d.e\\README", "e\\readme"},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(scanner::file_extension(name), key);
    // A new buffer for each case, so no text left from an earlier name can affect the key.
    std::string lowered;
    EXPECT_EQ(scanner::extension_key(name, lowered), key);
  }
}

}  // namespace
