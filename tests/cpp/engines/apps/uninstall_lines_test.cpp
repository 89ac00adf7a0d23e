/*
 * Covers the steps between an uninstall command line and its result: quoting text for PowerShell,
 * splitting the line, adding silent switches, building the elevated script and turning exit codes
 * into messages. Installer families are told apart by marker texts inside the program file, so the
 * tests write small files with such texts into a temporary folder. A FakeRunner takes the place of
 * cmd.exe and powershell.exe; no uninstaller is ever started.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/script_text.h"
#include "engines/apps/powershell.h"
#include "engines/apps/uninstall_lines.h"
#include "engines/apps/fake_runner.h"
#include "support/temp_dir.h"

namespace {

// Puts a zero byte after each character, which is UTF-16 little endian for ASCII text: "NS"
// becomes N, 0, S, 0. The braces matter: with parentheses the string constructor would take the
// character as a count.
std::string utf16(std::string_view s) {
  std::string out;
  for (char c : s) out += std::string{c, '\0'};
  return out;
}

// PowerShell takes the typographic single quotes U+2018 to U+201B for the plain one, so any of
// them would end a literal. Each is doubled with itself, not replaced by the plain quote.
TEST(EscapePsSingleQuotes, DoublesEveryKindOfSingleQuote) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"''", "''''"},
      {"O'Brien", "O''Brien"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be"},
      {"\u201C\u201D", "\u201C\u201D"},  // double typographic quotes do not end the literal
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(core::escape_ps_single_quotes(in), out) << in;
}

// A quoted program ends at the closing quote, a plain one at the first blank. Outer blanks are
// trimmed, but those between arguments stay, as in "/x  a  b". A quote that is never closed and a
// blank line give no result.
TEST(SplitCommandLine, QuotedAndPlainForms) {
  struct Case { std::string line; bool ok; std::string program; std::string args; };
  const Case cases[] = {
      {"  \"/opt/My App/uninst\"   /x  a  b  ", true, "/opt/My App/uninst", "/x  a  b"},
      {"/opt/app/uninst --all", true, "/opt/app/uninst", "--all"},
      {"/opt/app/uninst", true, "/opt/app/uninst", ""},
      {"\"/opt/app/uninst /x", false, "", ""},
      {"   ", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto s = apps::split_command_line(c.line);
    ASSERT_EQ(s.has_value(), c.ok);
    // A refused line holds no value, so the fields must not be read.
    if (!c.ok) continue;
    EXPECT_EQ(s->program, c.program);
    EXPECT_EQ(s->arguments, c.args);
  }
}

TEST(SilentUninstallCommand, SwitchesAndFamilies) {
  testsupport::TempDir dir;
  auto nsis = dir.write("My App/nsis", "MZ..Nullsoft Install System..");
  // Holds the markers of two families; the expected /S shows that NSIS is preferred to Inno Setup.
  auto both = dir.write("both", "NSIS and Inno Setup");
  // Inno Setup and install4j are also found when their marker is stored as UTF-16. For NSIS only
  // the plain bytes count, so nsis16 below gets no switch.
  auto inno16 = dir.write("inno", "MZ" + utf16("Inno Setup"));
  auto i4j16 = dir.write("i4j", utf16("install4j"));
  auto nsis16 = dir.write("nsis16", utf16("Nullsoft Install System"));
  auto plain = dir.write("plain", "nothing here");
  // A switch is added at the end of the line, after the existing arguments. A line that already
  // has a silent switch in any case, such as /VerySilent, stays unchanged; /Sx is another word
  // than /S and does not count. An unknown or missing program leaves the line as it was.
  const std::pair<std::string, std::string> cases[] = {
      {"\"" + nsis.string() + "\" /x", "\"" + nsis.string() + "\" /x /S"},
      {both.string(), both.string() + " /S"},
      {inno16.string(), inno16.string() + " /VERYSILENT /SUPPRESSMSGBOXES /NORESTART"},
      {i4j16.string(), i4j16.string() + " -q"},
      {nsis16.string(), nsis16.string()},
      {plain.string(), plain.string()},
      {nsis.string() + "x", nsis.string() + "x"},  // no such file
      {"\"" + nsis.string() + "\" /VerySilent", "\"" + nsis.string() + "\" /VerySilent"},
      {"\"" + nsis.string() + "\" /Sx", "\"" + nsis.string() + "\" /Sx /S"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(apps::silent_uninstall_command(in), out) << in;
}

TEST(SilentUninstallCommand, AFifoIsNeverOpened) {
  testsupport::TempDir dir;
  auto fifo = dir.path() / "uninst";
  ASSERT_EQ(std::system(("mkfifo '" + fifo.string() + "'").c_str()), 0);
  EXPECT_EQ(apps::silent_uninstall_command(fifo.string()), fifo.string());  // would block if read
}

// 0, 1641 and 3010 count as success; any other code is reported as a signed number, so negative
// codes keep their sign.
TEST(LaunchUninstaller, ExitCodesAndStartFailure) {
  struct Case { std::int32_t code; std::string result; };
  const Case cases[] = {{0, ""}, {1641, ""}, {3010, ""}, {1603, "Uninstaller exited with code 1603"},
                        {-1073741510, "Uninstaller exited with code -1073741510"}};
  for (const auto& c : cases) {
    testsupport::FakeRunner fake;
    fake.exits("cmd.exe", c.code);
    auto r = apps::launch_uninstaller(fake.runner(), "/opt/app/uninst /quiet");
    EXPECT_EQ(r ? "" : r.error(), c.result);
    ASSERT_EQ(fake.started().size(), 1u);
    // The whole line goes to cmd.exe as one argument after /C and is not split here.
    EXPECT_EQ(fake.started()[0].args, (std::vector<std::string>{"/C", "/opt/app/uninst /quiet"}));
  }
  // Nothing is queued, so the start itself fails and the runner's text ends up in the message.
  testsupport::FakeRunner none;
  auto r = apps::launch_uninstaller(none.runner(), "x /s");
  EXPECT_EQ(r.error(), "Failed to execute uninstaller: No such file or directory (os error 2)");
}

TEST(RunUninstallElevated, ScriptQuotingAndRefusals) {
  testsupport::TempDir dir;
  // The apostrophe in the folder name forces the path through the quote doubling; the arguments
  // below carry quotes of their own for the same reason.
  auto prog = dir.write("O'Brien/uninst", "plain");
  auto script = apps::elevated_uninstall_script("\"" + prog.string() + "\" /mode='all' /silent");
  ASSERT_TRUE(script);
  std::string quoted = core::escape_ps_single_quotes(prog.string());
  EXPECT_EQ(*script, "$p = Start-Process -FilePath '" + quoted +
                         "' -ArgumentList '/mode=''all'' /silent' -Verb RunAs -Wait -PassThru; if ($p.ExitCode -eq 0 "
                         "-or $p.ExitCode -eq 3010 -or $p.ExitCode -eq 1641) { exit 0 }; exit $p.ExitCode");
  // Without arguments the script must leave out -ArgumentList altogether, not pass an empty one.
  auto bare = apps::elevated_uninstall_script(prog.string());
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->find("-ArgumentList"), std::string::npos);
  // Three refusals before any script exists: an unclosed quote, a bare program name that is no
  // existing file, and a path that exists but is a folder.
  EXPECT_EQ(apps::elevated_uninstall_script("\"/opt/x /S").error(), "Could not parse the uninstall command.");
  EXPECT_EQ(apps::elevated_uninstall_script("msiexec.exe /x {A} /s").error(), "Uninstaller not found: msiexec.exe");
  EXPECT_EQ(apps::elevated_uninstall_script(dir.path().string() + " /s").error(),
            "Uninstaller not found: " + dir.path().string());

  testsupport::FakeRunner fake;
  // The error is the first line of the error output that is not blank, trimmed; later lines such
  // as "more" are dropped.
  fake.exits("powershell.exe", 1, "", "\r\n  \r\n  Access denied.  \r\nmore\r\n");
  EXPECT_EQ(apps::run_uninstall_elevated(fake.runner(), prog.string()).error(), "Access denied.");
  EXPECT_EQ(fake.started()[0].args,
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", *bare}));
}

TEST(PowerShellRunners, OutputsAndFailures) {
  // An empty run means that PowerShell cannot start. The last two fields are what the two runners
  // make of the same outcome: one trims the output and explains a failure, the other returns the
  // output untouched or nothing.
  struct Case { std::optional<platform::ProcessOutput> run; std::string script_result; std::optional<std::string> plain; };
  const Case cases[] = {
      {platform::ProcessOutput{0, "yes\r\n", ""}, "ok:yes", "yes\r\n"},
      {platform::ProcessOutput{0, "", ""}, "ok:", ""},
      {platform::ProcessOutput{3, "only out", ""}, "fail:PowerShell exit code 3", std::nullopt},
      {platform::ProcessOutput{-2, "", "\n \n  boom \n"}, "fail:boom", std::nullopt},
      {std::nullopt, "fail:PowerShell failed to start: No such file or directory (os error 2)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script_result);
    testsupport::FakeRunner fake;
    if (c.run) fake.then("powershell.exe", *c.run);
    auto r = apps::run_powershell_script(fake.runner(), "s");
    // Both runners can use the same fake, since the single queued outcome answers the second call
    // too.
    EXPECT_EQ(r ? "ok:" + *r : "fail:" + r.error(), c.script_result);
    EXPECT_EQ(apps::run_powershell(fake.runner(), "s"), c.plain);
  }
}

}  // namespace
