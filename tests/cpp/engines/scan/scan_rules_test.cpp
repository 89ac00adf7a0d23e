#include "engines/scan/scan_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/scan/tree.h"

namespace {

using scanner::is_excluded_path;

TEST(IsExcludedPath, NamesMatchWholeComponentsAndPrefixesEndAtSeparators) {
  const std::vector<std::string> names = scanner::default_exclusions();
  const std::vector<std::string> prefix{"/tmp/Temp", ""};
  struct Case {
    std::string path;
    const std::vector<std::string>* list;
    bool excluded;
  };
  const std::vector<Case> cases{
      {"/data/Windows", &names, true},         {"C:\\src\\target\\debug", &names, true},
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
  EXPECT_FALSE(is_excluded_path(root + "/src", names, root.size()));
  EXPECT_TRUE(is_excluded_path(root + "/src/target", names, root.size()));
  EXPECT_TRUE(is_excluded_path(root + "/.git", names, root.size()));
  EXPECT_FALSE(is_excluded_path(root, names, root.size()));
}

TEST(FileExtension, KeysFollowEveryDottedSuffix) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"report.tar.gz", "tar.gz"}, {"a.b.c.d", "b.c.d"}, {".config.json", "json"}, {"photo.JPG", "jpg"},
      {"notes.", ""},              {"README", "(none)"}, {".gitignore", "(none)"}, {"IMG_01.PNG", "png"},
      {"x.Ä", "Ä"},                {"..", "(none)"},     {"", "(none)"},           {"Archive.TAR.Ä", "tar.ä"},
      {"dir/a.b", "b"},            {"w\\.x.Y", "y"},    {"d.e/README", "(none)"}, {"a\\..", "(none)"},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(scanner::file_extension(name), key);
    std::string lowered;
    EXPECT_EQ(scanner::extension_key(name, lowered), key);
  }
}

}  // namespace
