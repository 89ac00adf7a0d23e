// The launch benchmark's marks: a mark of an accepted name is one line
// "NAME NS" appended to the file; any other name writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/launch_marks.h"
#include "support/temp_dir.h"

namespace {

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(LaunchMarks, AppendsOneLinePerAcceptedNameAndNothingForOthers) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"main", true},
      {"tree-drawn", true},
      {"web-process-2", true},
      {std::string(40, 'a'), true},
      {std::string(41, 'a'), false},
      {"", false},
      {"Tree", false},
      {"two words", false},
      {"line\nbreak", false},
      {"tree_drawn", false},
  };
  testsupport::TempDir dir;
  const auto file = dir.path() / "marks";
  std::string expected;
  std::int64_t at = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::launch_mark_name_ok(c.name), c.accepted);
    EXPECT_EQ(platform::append_launch_mark(file.c_str(), c.name, at), c.accepted);
    if (c.accepted) expected += c.name + " " + std::to_string(at) + "\n";
    EXPECT_EQ(text_of(file), expected);
    ++at;
  }
}

TEST(LaunchMarks, AFileThatCannotBeWrittenRefusesTheMark) {
  testsupport::TempDir dir;
  // A folder in the file's place.
  EXPECT_FALSE(platform::append_launch_mark(dir.path().c_str(), "main", 1));
  EXPECT_FALSE(platform::append_launch_mark((dir.path() / "missing" / "marks").c_str(), "main", 1));
}

}  // namespace
