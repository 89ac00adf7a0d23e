/*
 * Checks the key file reader at two levels through tables of input text and expected result. The
 * first test flattens the parsed groups into one string, so group order, key order and raw values
 * are compared at once. The second passes whole desktop entries to the icon lookup, where escapes
 * are undone and an absent result is compared as "none".
 */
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
    // Even a nameless group adds its colon, so an empty `out` means this is the first group and
    // needs no "|". Text with no groups gives "", which stays distinct from "none".
    out += (out.empty() ? "" : "|") + group.name + ":";
    for (std::size_t i = 0; i < group.values.size(); ++i)
      out += (i ? "," : "") + group.values[i].first + "=" + group.values[i].second;
  }
  return out;
}

TEST(KeyFile, ReadsGroupsAndRawValues) {
  // Spaces around the key and before the value go, but trailing ones stay. A repeated key keeps
  // its last value, and one bad line refuses the whole text.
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

// The icon a desktop entry gives its application: only an application
// entry that is shown (not NoDisplay, not Hidden) has one, and the value is
// GLib's string (escapes undone); none for anything else.
TEST(KeyFile, ApplicationEntryIcon) {
  // An empty Icon counts as no icon, and Icon[de] does not stand in for the plain key even when it
  // comes first.
  const std::pair<std::string, std::string> cases[] = {
      {"[Desktop Entry]\nType=Application\nName=Fx\nIcon=firefox-esr\n", "firefox-esr"},
      {"[Desktop Entry]\nType=Application\nIcon=/usr/share/pixmaps/a b.png\n", "/usr/share/pixmaps/a b.png"},
      {"[Desktop Entry]\nType=Application\nIcon=a\\sb\n", "a b"},
      {"[Desktop Entry]\nType=Application\nIcon[de]=de-icon\nIcon=icon\n", "icon"},
      {"[Desktop Entry]\nType=Application\nNoDisplay=false\nHidden=false\nIcon=x\n", "x"},
      {"[Desktop Entry]\nType=Application\nNoDisplay=true\nIcon=x\n", "none"},
      {"[Desktop Entry]\nType=Application\nHidden=true\nIcon=x\n", "none"},
      {"[Desktop Entry]\nType=Link\nURL=https://example.org\nIcon=x\n", "none"},
      {"[Desktop Entry]\nIcon=x\n", "none"},
      {"[Desktop Entry]\nType=Application\nName=No icon\n", "none"},
      {"[Desktop Entry]\nType=Application\nIcon=\n", "none"},
      {"[Other]\nType=Application\nIcon=x\n", "none"},
      {"Type=Application\nIcon=x\n", "none"},
      {"", "none"},
  };
  for (const auto& [entry, icon] : cases) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(platform::application_entry_icon(entry).value_or("none"), icon);
  }
}

}  // namespace
