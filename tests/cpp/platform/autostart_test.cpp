#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/autostart.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A program path cannot add lines or keys to the entry, and every special
// byte reaches the Exec value in the form a desktop-entry reader decodes back
// to the path: string escapes over the Exec quoting.
TEST(Autostart, EntryEscapesTheProgramPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/vantorel/bin/vantorel", R"(Exec="/opt/vantorel/bin/vantorel")"},
      {"/tmp/x\nExec=/bin/evil\nHidden=false", R"(Exec="/tmp/x\nExec=/bin/evil\nHidden=false")"},
      {"/a\tb\rc", R"(Exec="/a\tb\rc")"},
      {"/a \"q\" $HOME `id`", R"(Exec="/a \\"q\\" \\$HOME \\`id\\`")"},
      {"/back\\slash", R"(Exec="/back\\\\slash")"},
      {"/100%/%f", R"(Exec="/100%%/%%f")"},
  };
  for (const auto& [program, exec_line] : cases) {
    SCOPED_TRACE(program);
    const auto lines = lines_of(platform::autostart_entry_text(program));
    const std::vector<std::string> expected{"[Desktop Entry]", "Type=Application", "Name=Vantorel", exec_line,
                                            "Terminal=false", "X-GNOME-Autostart-enabled=true"};
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
