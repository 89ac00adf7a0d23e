/*
 * Exercises the checks a path goes through before the program acts on it, with real files in a
 * temporary folder per test. validate_user_path gives back the path or a refusal text.
 * check_delete_allowed refuses or returns a record of the entry, and verify_path_identity later
 * compares that record with the disk, so a delete can notice that the entry was swapped in
 * between. paths_equal is tested on text alone. Refusal texts are compared in full, so changing
 * their wording breaks these tests.
 */
#include <gtest/gtest.h>


#include "core/path_guard.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(ValidateUserPath, RefusesInOrderAndNeverTrims) {
  TempDir dir;
  auto file = dir.write("a.txt", "x");
  auto tabbed = dir.write("tab\there", "x");
  // The link itself exists but its target does not, which shows that existence is judged through
  // the link here, unlike in check_delete_allowed.
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  const std::string f = file.string();
  // Order matters where two refusals could apply: a NUL is reported as such, not as a control
  // character. The NUL case needs its explicit length of 4, or the string would end at "/a". A tab
  // is let through, though \x01 is refused.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Empty path"},
      // Blanks are part of a name: a text of blanks is a relative path.
      {" \t\u3000 ", "Only absolute paths are allowed"},
      {std::string("/a\0b", 4), "Path contains NUL byte"},
      {"/a\x01" "b", "Path contains control characters"},
      {"docs/a.txt", "Only absolute paths are allowed"},
      {"./a", "Only absolute paths are allowed"},
      {f + ".missing", "Path does not exist"},
      {(dir.path() / "dangling").string(), "Path does not exist"},
      {"  " + f, "Only absolute paths are allowed"},
      {f + " ", "Path does not exist"},
      {tabbed.string(), "=" + tabbed.string()},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    auto result = guard::validate_user_path(path);
    // The "=" marks an accepted path, so a returned path cannot be mistaken for a refusal text.
    EXPECT_EQ(result ? "=" + *result : result.error(), expected);
  }
}

TEST(DeleteGuard, RefusesRootsHomeAndMissingEntries) {
  TempDir dir;
  // Making the temporary folder the home lets the home refusal be tested without touching the real
  // one.
  testsupport::ScopedEnv home("HOME", dir.path().string());
  const std::string missing = (dir.path() / "nope").string();
  const std::string file = dir.write("file", "x").string();
  // The length 5 counts the NUL and "junk"; without it the constructor would stop at the NUL and
  // append nothing.
  const std::string with_nul = file + std::string("\0junk", 5);
  const std::pair<std::string, std::string> cases[] = {
      {"   ", "Path must be absolute:    "},
      {"/", "Refusing to delete a filesystem root"},
      {"//", "Refusing to delete a filesystem root"},
      {"/tmp/..", "Path must not contain . or ..: /tmp/.."},
      {"/..", "Path must not contain . or ..: /.."},
      {file + "/", "Path must not contain . or ..: " + file + "/"},
      {dir.path().string(), "Refusing to delete the home directory"},
      {dir.path().string() + "//", "Refusing to delete the home directory"},
      {missing, "Cannot inspect " + missing + ": No such file or directory (os error 2)"},
      // The text the caller sent, its trailing blank kept, not the path as resolved.
      {dir.path().string() + "//nope ",
       "Cannot inspect " + dir.path().string() + "//nope : No such file or directory (os error 2)"},
      {dir.path().string() + "//./nope ", "Path must not contain . or ..: " + dir.path().string() + "//./nope "},
      // A blank-edged sibling of an existing file is another name.
      {file + " ", "Cannot inspect " + file + " : No such file or directory (os error 2)"},
      // The system would see only the part before the NUL: an existing file.
      {with_nul, "Cannot inspect " + with_nul + ": Invalid argument (os error 22)"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    auto result = guard::check_delete_allowed(path);
    // Must stop the test if the path was allowed, since there is then no error to read below.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), expected);
  }
}

TEST(DeleteGuard, RecordsTheEntryAndNoticesWhenItChanges) {
  TempDir dir;
  auto file = dir.write("box/f.txt", "one");
  auto target = guard::check_delete_allowed(file.string());
  ASSERT_TRUE(target.has_value()) << target.error();
  EXPECT_EQ(target->path, fs::canonical(file).string());
  EXPECT_FALSE(target->is_dir);
  EXPECT_TRUE(guard::verify_path_identity(*target));
  // A system call would stop at the NUL and find the unchanged file, so the identity check has to
  // refuse the text itself.
  guard::DeleteTarget smuggled = *target;
  smuggled.path += std::string("\0junk", 5);
  EXPECT_FALSE(guard::verify_path_identity(smuggled));

  // Replaced under the same name by another file: not the one checked.
  auto other = dir.write("box/other.txt", "two");
  // The rename puts a different file under the recorded name, so a check by name alone would still
  // pass.
  fs::rename(other, file);
  EXPECT_FALSE(guard::verify_path_identity(*target));

  // A folder on the way replaced by a link to another folder.
  auto inner = dir.write("real/sub/g.txt", "g");
  auto checked = guard::check_delete_allowed((dir.path() / "real/sub/g.txt").string());
  ASSERT_TRUE(checked.has_value());
  fs::rename(dir.path() / "real", dir.path() / "moved");
  // The old path still leads to the very same g.txt through the link, so comparing only the final
  // file would miss the change.
  fs::create_directory_symlink(dir.path() / "moved", dir.path() / "real");
  EXPECT_FALSE(guard::verify_path_identity(*checked));
  (void)inner;
}

TEST(DeleteGuard, AFinalLinkIsTheEntryItselfNotItsTarget) {
  TempDir dir;
  auto precious = dir.write("precious/data.bin", "keep");
  fs::create_directory_symlink(dir.path() / "precious", dir.path() / "link");
  auto target = guard::check_delete_allowed((dir.path() / "link").string());
  ASSERT_TRUE(target.has_value());
  // The link points at a folder yet is recorded as a link and not as a folder, and its path keeps
  // the name "link". A delete working from this record is therefore aimed at the link, not at the
  // contents of "precious".
  EXPECT_TRUE(target->is_link);
  EXPECT_FALSE(target->is_dir);
  EXPECT_EQ(fs::path(target->path).filename(), "link");
  EXPECT_TRUE(guard::verify_path_identity(*target));
}

TEST(DeleteGuard, PathEqualityIgnoresSpellingButNotCase) {
  // Repeated slashes, a trailing slash and "." are ignored, but ".." is not resolved: "/a/../b"
  // differs from "/b", as it may on disk when "/a" is a link.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"/a/b", "/a//b/", true}, {"/a/./b", "/a/b", true}, {"/a/../b", "/b", false},
      {"/a/B", "/a/b", false},  {"a/b", "/a/b", false},   {"/", "//", true},
  };
  for (const auto& [a, b, equal] : cases) {
    SCOPED_TRACE(a + " vs " + b);
    EXPECT_EQ(guard::paths_equal(a, b), equal);
  }
}

}  // namespace
