// The opening commands through the headless driver, with recording fakes in
// place of the terminal, the file manager and the default programs.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"

namespace {

using filetests::Sandbox;
using nlohmann::json;
using filetests::request;

using testsupport::kSucceeded;

// The body is pasted in unescaped and the result is compared as text, so it must be valid JSON
// with its keys in the driver's order. For id 2 and body X the line is {"id":2,"reply":X}.
std::string reply_line(int id, const std::string& body) { return R"({"id":)" + std::to_string(id) + R"(,"reply":)" + body + "}"; }

// The lines in the order of their ids: the desktop calls answer from the
// blocking pool, so their replies may overtake one another.
std::vector<std::string> sorted_by_id(std::vector<std::string> lines) {
  // A line that is not JSON throws here and fails the test. An object without an id counts as 0
  // and moves to the front.
  auto id_of = [](const std::string& line) { return json::parse(line).value("id", 0); };
  std::stable_sort(lines.begin(), lines.end(), [&](const auto& a, const auto& b) { return id_of(a) < id_of(b); });
  return lines;
}

// Call this before the driver run that should see the choice. The file is replaced whole, so a
// second call leaves nothing of the first, and the temporary stream is closed by the end of its
// statement.
void set_terminal_choice(const Sandbox& box, const std::string& choice) {
  std::filesystem::create_directories(box.config / "vantorel");
  std::ofstream(box.config / "vantorel/settings.json") << json{{"terminal_choice", choice}}.dump();
}

TEST(OpenTerminal, StartsTheTerminalInTheFolderOfAFile) {
  Sandbox box;
  box.fake_program("x-terminal-emulator");
  box.fake_program("powershell.exe");
  // The parentheses in this name are what get request 1 refused, although the folder exists.
  auto data = box.root.path() / "Data (x86)";
  auto plain = box.root.path() / "plain dir";
  std::filesystem::create_directories(data);
  auto file = box.root.write("plain dir/notes.txt", "x");

  // A bad path still gets a "reply" with success false, while the missing argument of request 4
  // gets a "reject" and no reply at all.
  auto lines = sorted_by_id(filetests::run_driver_with({request(1, "open_terminal", {{"path", data.string()}}),
                                                        request(2, "open_terminal", {{"path", file.string()}}),
                                                        request(3, "open_terminal", {{"path", "relative"}}),
                                                        request(4, "open_terminal", {})},
                                                       box.env()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], reply_line(1, R"({"success":false,"error":"Path contains characters unsafe for cmd.exe"})"));
  EXPECT_EQ(lines[1], reply_line(2, kSucceeded));
  EXPECT_EQ(lines[2], reply_line(3, R"({"success":false,"error":"Only absolute paths are allowed"})"));
  EXPECT_EQ(lines[3], R"({"id":4,"reject":"invalid args `path` for command `open_terminal`: command open_terminal missing required key path"})");
  // The fake writes its working folder first, then "|" before each argument. A bare folder path
  // therefore shows that the terminal got no arguments and started in the parent of notes.txt.
  EXPECT_EQ(box.wait_records("x-terminal-emulator", 1), std::vector<std::string>{plain.string()});
}

TEST(OpenTerminal, SaysSoWhenNoTerminalIsInstalled) {
  Sandbox box;
  auto env = box.env();
  // Leaving out /usr/bin and /bin keeps a terminal installed on the test machine from being found;
  // the sandbox's own bin folder is empty here.
  env["PATH"] = box.bin.string();
  auto lines = filetests::run_driver_with({request(1, "open_terminal", {{"path", box.root.path().string()}})}, env);
  EXPECT_EQ(lines, std::vector<std::string>{reply_line(
                       1, R"({"success":false,"error":"Open failed: no terminal program x-terminal-emulator is installed"})")});
}

TEST(OpenTerminal, PowerShellOnlyForTheExactChoice) {
  Sandbox box;
  box.fake_program("x-terminal-emulator");
  box.fake_program("powershell.exe");
  // PowerShell also takes the typographic apostrophe U+2019 as a single quote, so the name holds
  // both kinds.
  auto obrien = box.root.path() / "O'Brien \u2019s";
  auto paren = box.root.path() / "a(b";
  std::filesystem::create_directories(obrien);
  std::filesystem::create_directories(paren);

  set_terminal_choice(box, "powershell");
  auto ps = sorted_by_id(filetests::run_driver_with({request(1, "open_terminal", {{"path", paren.string()}}),
                                                     request(2, "open_terminal", {{"path", obrien.string()}})},
                                                    box.env()));
  EXPECT_EQ(ps, (std::vector<std::string>{
                    reply_line(1, R"({"success":false,"error":"Path contains characters unsafe for cmd.exe"})"),
                    reply_line(2, kSucceeded)}));
  // Inside a single-quoted PowerShell string a quote is written twice, so O'Brien becomes
  // O''Brien, and U+2019 is doubled likewise. The root is left unchanged, so it must contain no
  // quotes itself.
  std::string escaped = (box.root.path() / "O''Brien \u2019\u2019s").string();
  auto recorded = box.wait_records("powershell.exe", 1);
  ASSERT_EQ(recorded.size(), 1u);
  // Only the end is compared, because the recorded line starts with the working folder.
  EXPECT_TRUE(recorded[0].ends_with("|-NoExit|-Command|Set-Location -LiteralPath '" + escaped + "'")) << recorded[0];

  // The capitals make this a different value, and the driver then uses the ordinary terminal.
  set_terminal_choice(box, "PowerShell");
  auto other = filetests::run_driver_with({request(1, "open_terminal", {{"path", obrien.string()}})}, box.env());
  EXPECT_EQ(other, std::vector<std::string>{reply_line(1, kSucceeded)});
  EXPECT_EQ(box.wait_records("x-terminal-emulator", 1), std::vector<std::string>{obrien.string()});
  // Records are appended across driver runs, so a count that is still 1 means the second run added
  // no PowerShell line by the time of this read.
  EXPECT_EQ(box.wait_records("powershell.exe", 1).size(), 1u);
}

// A default-program handler in the private XDG folders for folders and for
// web and mail addresses, recording what it is given.
void install_handler(const Sandbox& box) {
  box.fake_program("opener");
  auto apps = box.data / "applications";
  std::filesystem::create_directories(apps);
  // The opener's path stands unquoted in Exec, so the sandbox path must hold no spaces. %u passes
  // a single address or path as one argument. Keep the MimeType list in step with the defaults
  // written below.
  std::ofstream(apps / "recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << (box.bin / "opener").string()
      << " %u\nMimeType=inode/directory;x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;\n";
  std::ofstream(box.config / "mimeapps.list")
      << "[Default Applications]\ninode/directory=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n"
      << "x-scheme-handler/http=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n";
}

TEST(OpenUrl, OpensOnlyAllowedAddressesTrimmed) {
  Sandbox box;
  install_handler(box);
  // Request 1 has leading spaces and a scheme in capitals; it is expected to pass and reach the
  // opener trimmed but with its capitals kept. Request 5 sends a number where text is required.
  auto lines = sorted_by_id(filetests::run_driver_with({request(1, "open_url", {{"url", "  HTTPS://x"}}),
                                           request(2, "open_url", {{"url", "javascript:alert(1)"}}),
                                           request(3, "open_url", {{"url", ""}}),
                                           request(4, "open_url", {{"url", "mailto:a@b.c"}}),
                                           request(5, "open_url", {{"url", 5}})},
                                          box.env()));
  const std::string blocked = R"({"success":false,"error":"Blocked URL scheme"})";
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], reply_line(2, blocked));
  EXPECT_EQ(lines[2], reply_line(3, blocked));
  EXPECT_TRUE(lines[4].starts_with(R"({"id":5,"reject":"invalid args `url` for command `open_url`)"));
  EXPECT_EQ(lines[0], reply_line(1, kSucceeded));
  EXPECT_EQ(lines[3], reply_line(4, kSucceeded));
  // The wait lasts up to about ten seconds (1000 tries, 10 ms apart) and returns what is there
  // even if that is fewer than two lines, hence the size assertion before indexing.
  auto opened = box.wait_records("opener", 2);
  // The programs may record in either order. With the same working folder in front, "HTTPS" sorts
  // before "mailto" because capitals come first.
  std::sort(opened.begin(), opened.end());
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[0].ends_with("|HTTPS://x")) << opened[0];
  EXPECT_TRUE(opened[1].ends_with("|mailto:a@b.c")) << opened[1];
}

// With no program for the scheme nothing opens, and the page hears so
// rather than a success; the error names the address handed over.
TEST(OpenUrl, SaysSoWhenNoProgramOpensTheAddress) {
  Sandbox box;  // no default program for any scheme
  // The space inside the first address must survive into the error text, while the one in front of
  // the second must be gone.
  auto lines = sorted_by_id(filetests::run_driver_with({request(1, "open_url", {{"url", "https://example.org/a b"}}),
                                                        request(2, "open_url", {{"url", " mailto:a@b.c"}})},
                                                       box.env()));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       reply_line(1, R"({"success":false,"error":"No program to open https://example.org/a b"})"),
                       reply_line(2, R"({"success":false,"error":"No program to open mailto:a@b.c"})")}));
}

// The sandbox's bus address names a socket that nothing here creates, so no file manager can be
// asked. Both commands then fall back to opening the folder that holds the file.
TEST(OpenExplorer, WithoutAFileManagerOpensTheParentFolder) {
  Sandbox box;
  install_handler(box);
  auto file = box.root.write("docs/report 1.txt", "x");
  auto lines = sorted_by_id(filetests::run_driver_with({request(1, "open_explorer", {{"path", file.string()}}),
                                           request(2, "open_properties", {{"path", file.string()}}),
                                           request(3, "open_explorer", {{"path", (box.root.path() / "gone").string()}})},
                                          box.env()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], reply_line(3, R"({"success":false,"error":"Path does not exist"})"));
  // Both requests lead to the same folder, so the order of the two lines does not matter and no
  // sorting is needed.
  auto opened = box.wait_records("opener", 2);
  // The desktop hands a local folder to its program as a path.
  const std::string parent = "|" + (box.root.path() / "docs").string();
  // The loop below would pass on an empty list, so the count has to be checked first.
  ASSERT_EQ(opened.size(), 2u);
  for (const auto& line : opened) EXPECT_TRUE(line.ends_with(parent)) << line;
}

TEST(OpenExplorer, SaysSoWhenNothingCanShowTheItem) {
  Sandbox box;  // no file manager on the bus, no program for folders
  auto file = box.root.write("docs/report.txt", "x");
  auto lines = sorted_by_id(filetests::run_driver_with({request(1, "open_explorer", {{"path", file.string()}}),
                                                        request(2, "open_properties", {{"path", file.string()}})},
                                                       box.env()));
  // Both commands share this error, which comes once the bus call and the folder fallback have
  // both failed.
  const std::string none =
      R"({"success":false,"error":"Open failed: no file manager and no program for folders is installed"})";
  EXPECT_EQ(lines, (std::vector<std::string>{reply_line(1, none), reply_line(2, none)}));
}

}  // namespace
