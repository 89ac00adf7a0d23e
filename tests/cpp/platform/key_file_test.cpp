#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/key_file.h"

namespace {

// Each group as "name:key=value,key=value"; "none" when the text is refused.
std::string shown(const std::optional<std::vector<platform::KeyFileGroup>>& groups) {
  if (!groups) return "none";
  std::string out;
  for (const auto& group : *groups) {
    out += (out.empty() ? "" : "|") + group.name + ":";
    for (std::size_t i = 0; i < group.values.size(); ++i)
      out += (i ? "," : "") + group.values[i].first + "=" + group.values[i].second;
  }
  return out;
}

TEST(KeyFile, ReadsGroupsAndRawValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"[Desktop Entry]\nExec=firefox %u\nIcon=fx\n", "Desktop Entry:Exec=firefox %u,Icon=fx"},
      {"[A]\r\nk=v\r\n", "A:k=v"},
      {"# note\n[A]\n\n# k=no\n  k  =  v w  \n", "A:k=v w  "},
      {"[A]\nk=1\nk=2\n", "A:k=2"},
      {"[B]\nx=1\n[A]\ny=\\s2\n", "B:x=1|A:y=\\s2"},
      {"k=v\n[A]\n", "none"},
      {"[A]\njust words\n", "none"},
  };
  for (const auto& [text, groups] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(shown(platform::read_key_file(text)), groups);
  }
}

}  // namespace
