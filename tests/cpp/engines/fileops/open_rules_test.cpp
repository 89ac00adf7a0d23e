/*
 * Checks the rules for handing addresses and paths to other programs: which URLs pass, how quotes
 * are escaped for PowerShell, which characters cmd may not get, and what a terminal choice starts.
 * The quote escaping tested on its own shows up again inside the command built by terminal_launch.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engines/fileops/open_rules.h"
#include "core/script_text.h"

namespace {

// Schemes match in any letter case but come back as typed, and only outer whitespace is cut: the
// blank inside "a b" stays.
TEST(OpenRules, AllowsOnlyWebAndMailAddressesTrimmed) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  HTTPS://x", "HTTPS://x"},
      {"http://example.org/a b\n", "http://example.org/a b"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"MailTo:a@b.c", "MailTo:a@b.c"},
      {"javascript:alert(1)", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"/home/user/doc.pdf", std::nullopt},
      {"https:/x", std::nullopt},
      {"ftp://x", std::nullopt},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(fileops::allowed_url(in), out);
  }
}

// PowerShell also takes the four curly single quotes as string delimiters, so one left undoubled
// would end the literal early. Each is doubled with itself, not with a straight quote.
TEST(OpenRules, EscapesEveryKindOfSingleQuote) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"''", "''''"},
      {"O'Brien", "O''Brien"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be"},
      {"\u201C\u00E9", "\u201C\u00E9"},  // double quotes and other text untouched
      {"end\u2019", "end\u2019\u2019"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(core::escape_ps_single_quotes(in), out);
  }
}

TEST(OpenRules, RefusesCmdSpecialCharacters) {
  for (char c : std::string("!\"%&(),;<>^`|")) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(fileops::unsafe_for_cmd(std::string("/data/a") + c));
  }
  EXPECT_FALSE(fileops::unsafe_for_cmd("/home/O'Brien/Ünïcode dir/$x [1] {2} #~=+@"));
}

TEST(OpenRules, TerminalLaunchByChoice) {
  auto ps = fileops::terminal_launch("powershell", "/home/O'Brien");
  EXPECT_EQ(ps.program, "powershell.exe");
  EXPECT_EQ(ps.args, (std::vector<std::string>{"-NoExit", "-Command", "Set-Location -LiteralPath '/home/O''Brien'"}));
  // The choice is compared exactly: "PowerShell" with capitals gets the default terminal, which
  // receives the folder as its working directory and not as an argument.
  for (const char* choice : {"PowerShell", "cmd", ""}) {
    SCOPED_TRACE(choice);
    auto term = fileops::terminal_launch(choice, "/srv/data");
    EXPECT_EQ(term.program, "x-terminal-emulator");
    EXPECT_TRUE(term.args.empty());
    EXPECT_EQ(term.working_dir, "/srv/data");
  }
}

}  // namespace
