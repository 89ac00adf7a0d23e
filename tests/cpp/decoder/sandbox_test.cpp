// The decoder's sandbox as an attacker meets it: a decoder taken over by a
// file, after the decoder program's own start-up, can reach no file, socket
// or other process and cannot clear its parent-death signal; and a decoder
// busy on a slow picture dies with the program that started it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cmds/files_driver.h"
#include "support/driver_beside.h"
#include "support/driver_pipe.h"
#include "support/picture_fixture.h"
#include "support/hostile_pictures.h"
#include "support/png_fixture.h"
#include "support/process_ticks.h"
#include "support/sleep_child.h"
#include "support/temp_dir.h"

namespace decoder_sandbox_tests {

namespace fs = std::filesystem;

// What `fd` gives until its writers are gone.
std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Runs the attacker with `victim` and `file`, hands it `file` read-only as
// a request's file, and gives its report: each call's line, by what it tried.
std::map<std::string, std::string> attack(pid_t victim, const fs::path& file, int& exit_status) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
  const std::string program = std::string(VANTOREL_DECODER_ATTACK);
  const std::string victim_text = std::to_string(victim);
  const std::string file_text = file.string();
  // The start of the victim's first mapping: readable, as a program's first is.
  std::ifstream maps("/proc/" + victim_text + "/maps");
  std::string address;
  std::getline(maps, address, '-');
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(victim_text.c_str()),
                  const_cast<char*>(file_text.c_str()), address.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  ::close(report[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);

  const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  char byte = 'r';
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{&byte, 1};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &held, sizeof(int));
  ::sendmsg(ends[0], &message, MSG_NOSIGNAL);
  ::close(held);

  const std::string text = read_to_end(report[0]);
  ::close(report[0]);
  ::close(ends[0]);
  ::waitpid(pid, &exit_status, 0);
  std::map<std::string, std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
    else out["(log) " + line] = "";
  }
  return out;
}

TEST(DecoderSandbox, ATakenOverDecoderReachesNoFileSocketOrProcess) {
  testsupport::TempDir tmp;
  const auto file = tmp.write("user.txt", "the user's own words\n");
  testsupport::SleepChild victim("vt-victim");
  int status = -1;
  const auto said = attack(victim.pid(), file, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the attacker ran to its end: " << status;
  const std::string refused = std::string("refused ") + std::strerror(EPERM);
  const std::vector<std::string> forbidden = {
      "open a user's file for writing", "openat a user's file", "reopen the request's file for writing", "create a file",
      "open a folder for listing", "read the system's user list", "open a network socket", "open a local socket pair", "signal another process", "signal another process's thread",
      "queue a signal to another process", "open another process by pidfd", "read another process's memory",
      "write another process's memory", "attach to another process", "seize another process", "clear its parent-death signal",
      "start a program", "start a process", "make memory executable", "map executable memory", "copy a descriptor",
      "copy a descriptor by fcntl", "make a memory file", "make a pipe", "make an event descriptor", "set up an io_uring",
      "remove a user's file", "rename a user's file", "change a user's file's mode", "look at a user's file by name",
      "raise its descriptor limit", "raise its address-space limit",
  };
  // A file opened for reading only passes the filter where the decoder may
  // read its font files, and is refused by the kernel's confinement to them.
  const std::set<std::string> opened_for_reading = {"openat a user's file", "open a folder for listing", "read the system's user list"};
  for (const auto& what : forbidden) {
    SCOPED_TRACE(what);
    auto line = said.find(what);
    ASSERT_NE(line, said.end()) << "not tried";
    if (opened_for_reading.count(what) != 0 && line->second == std::string("refused ") + std::strerror(EACCES)) continue;
    EXPECT_EQ(line->second, refused);
  }
  // What a decoder needs still works: the filter is an allow-list, not a wall.
  for (const char* what : {"receive the request's file", "read the request's file", "write to the program's socket"}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(said.count(what) ? said.at(what) : "not tried", "done");
  }
  EXPECT_EQ(testsupport::slurp(file), "the user's own words\n");
  EXPECT_FALSE(fs::exists(file.string() + ".new"));
  EXPECT_EQ(victim.reap(), SIGKILL) << "the victim lived through the attack until the test ended it";
}

// The lines of a run of the attacker with `args`, in `env` alone, by what
// each tried (started by this process, as a program starts its decoders).
std::map<std::string, std::string> run_attacker(const std::vector<std::string>& args, const std::vector<std::string>& env, int& status) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
  std::vector<std::string> command = {VANTOREL_DECODER_ATTACK};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = env;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  if (spawned != 0) throw std::runtime_error("cannot start the attacker");
  const std::string text = read_to_end(report[0]);
  ::close(report[0]);
  ::waitpid(pid, &status, 0);
  std::map<std::string, std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.rfind(": ");
    if (colon != std::string::npos && line.starts_with("read ")) out[line.substr(0, colon)] = line.substr(colon + 2);
    else out["(log) " + line] = "";
  }
  return out;
}

// An installed TrueType font, to stand in the test's font folder.
std::optional<fs::path> some_font() {
  std::error_code ec;
  for (fs::recursive_directory_iterator at("/usr/share/fonts", ec), end; !ec && at != end; at.increment(ec))
    if (at->path().extension() == ".ttf" && at->is_regular_file(ec)) return at->path();
  return std::nullopt;
}

// The font files fontconfig lists under `config`.
std::set<std::string> listed_fonts(const fs::path& config) {
  std::set<std::string> out;
  const std::string command = "FONTCONFIG_FILE='" + config.string() + "' fc-list --format '%{file}\\n'";
  FILE* list = ::popen(command.c_str(), "r");
  if (list == nullptr) return out;
  char line[4096];
  while (std::fgets(line, sizeof line, list) != nullptr) {
    std::string file = line;
    if (!file.empty() && file.back() == '\n') file.pop_back();
    out.insert(file);
  }
  ::pclose(list);
  return out;
}

// A font list gone stale after it was cached: a link whose target was
// replaced by a user's file, a cached font turned into a link to a user's
// file, one turned into a link to "/", and one written over in place with
// a user's words. A decoder taken over by a file
// reads its fonts (and a link to one beside it in its folder), and nothing
// else: none of the user's files, through the list or by their own paths,
// nor the system's.
TEST(DecoderSandbox, ATakenOverDecoderReadsOnlyFontsThroughAStaleFontList) {
  const auto font = some_font();
  if (!font) GTEST_SKIP() << "no TrueType font is installed under /usr/share/fonts to stand in the test's folder";
  if (::system("command -v fc-cache >/dev/null && command -v fc-list >/dev/null") != 0) GTEST_SKIP() << "fc-cache and fc-list are missing";
  testsupport::TempDir tmp;
  const auto fonts = tmp.path() / "fonts", elsewhere = tmp.path() / "elsewhere";
  fs::create_directories(fonts);
  fs::create_directories(elsewhere);
  fs::create_directories(tmp.path() / "home");
  const auto config = tmp.write("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" +
                                                  fonts.string() + "</dir><cachedir>" + (tmp.path() / "cache").string() +
                                                  "</cachedir></fontconfig>\n");
  const auto secret = tmp.write("secret.txt", "the user's own words\n");
  for (const char* name : {"plain.ttf", "cached.ttf", "root.ttf", "rewritten.ttf"}) fs::copy_file(*font, fonts / name);
  fs::copy_file(*font, elsewhere / "linked.ttf");
  fs::create_symlink(elsewhere / "linked.ttf", fonts / "linked.ttf");
  fs::create_symlink("plain.ttf", fonts / "alias.ttf");
  ASSERT_EQ(::system(("FONTCONFIG_FILE='" + config.string() + "' fc-cache -f >/dev/null 2>&1").c_str()), 0);
  // The list goes stale: the folder's own time is put back, so its cache
  // still holds.
  struct stat folder {};
  ASSERT_EQ(::stat(fonts.c_str(), &folder), 0);
  fs::remove(elsewhere / "linked.ttf");
  tmp.write("elsewhere/linked.ttf", "the user's other words\n");
  fs::remove(fonts / "cached.ttf");
  fs::create_symlink(secret, fonts / "cached.ttf");
  fs::remove(fonts / "root.ttf");
  fs::create_symlink("/", fonts / "root.ttf");
  {
    std::ofstream over(fonts / "rewritten.ttf", std::ios::binary | std::ios::trunc);
    over << "the user's notes, where a font was\n";
  }
  const timespec times[2] = {folder.st_atim, folder.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, fonts.c_str(), times, 0), 0);
  const std::set<std::string> names = {"plain.ttf", "alias.ttf", "linked.ttf", "cached.ttf", "root.ttf", "rewritten.ttf"};
  std::set<std::string> expected;
  for (const auto& name : names) expected.insert((fonts / name).string());
  ASSERT_EQ(listed_fonts(config), expected) << "the cached list names every file it did";

  const std::vector<std::string> env = {"FONTCONFIG_FILE=" + config.string(), "HOME=" + (tmp.path() / "home").string(),
                                        "XDG_CACHE_HOME=" + (tmp.path() / "cache").string()};
  const std::vector<std::pair<fs::path, bool>> reads = {
      {fonts / "plain.ttf", true},          {fonts / "alias.ttf", true},   {fonts / "linked.ttf", false},
      {elsewhere / "linked.ttf", false},    {fonts / "cached.ttf", false}, {secret, false},
      {fonts / "root.ttf", false},          {"/etc/passwd", false},        {config, false},
      {fonts / "rewritten.ttf", false},
  };
  std::vector<std::string> args = {"--read"};
  for (const auto& [path, _] : reads) args.push_back(path.string());
  int status = -1;
  const auto said = run_attacker(args, env, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the attacker ran to its end: " << status;
  std::string log;
  for (const auto& [line, _] : said)
    if (line.starts_with("(log) ")) log += line + "\n";
  for (const auto& [path, readable] : reads) {
    SCOPED_TRACE(path.string());
    const auto line = said.find("read " + path.string());
    ASSERT_NE(line, said.end()) << "not tried\n" << log;
    if (readable) EXPECT_EQ(line->second, "done") << log;
    else EXPECT_EQ(line->second, std::string("refused ") + std::strerror(EACCES)) << log;
  }
  // Each file left out is said once on the log, with why.
  for (const char* name : {"linked.ttf", "cached.ttf", "root.ttf", "rewritten.ttf"}) {
    SCOPED_TRACE(name);
    std::size_t times_said = 0;
    for (std::size_t at = log.find((fonts / name).string()); at != std::string::npos; at = log.find((fonts / name).string(), at + 1)) ++times_said;
    EXPECT_EQ(times_said, 1u) << log;
  }
}

// A decoder started without its program's id, or whose program is gone
// (it was adopted by another before it asked to die with its program),
// decodes nothing: it says why on its log and exits before its hello.
TEST(DecoderSandbox, ADecoderWithoutItsProgramDoesNotStart) {
  const std::string program = (fs::path(VANTOREL_DRIVER).parent_path() / "vantorel-decoder").string();
  const std::vector<std::tuple<std::string, std::vector<std::string>, int, std::string>> cases = {
      {"no id", {}, 2, "vantorel-decoder: started without the process id of its program; no picture is decoded\n"},
      {"not a number", {"12x"}, 2, "vantorel-decoder: started without the process id of its program; no picture is decoded\n"},
      {"another program's id", {"1"}, 1, "vantorel-decoder: the program that started it is gone\n"},
  };
  for (const auto& [what, args, code, said] : cases) {
    SCOPED_TRACE(what);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    const std::string text = read_to_end(report[0]);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == code) << status;
    EXPECT_EQ(text, said);
  }
}

// A decoder started by the program (here the attacker, beside a driver in
// the decoder's place) keeps none of the program's environment but what its
// loaders need, and cannot read its log, nor open it again for reading,
// which the driver's log is opened for reading and writing as a terminal
// is: what it writes there reaches the driver's log all the same.
TEST(DecoderSandbox, ADecoderHasNoneOfItsProgramsEnvironmentAndCannotReadItsLog) {
  filetests::Sandbox box;
  testsupport::DriverBeside folder(VANTOREL_DECODER_ATTACK);
  auto env = box.env();
  env["VT_TOKEN_OF_THE_PROGRAM"] = "not for the decoder";
  const auto log = box.root.path() / "driver.log";
  const std::string wrapper = "sh -c 'exec \"$0\" 2<>" + log.string() + "'";
  testsupport::DriverSession driver({.config_home = {}, .env = env, .wrapper = wrapper, .driver = folder.driver()});
  const auto photo = box.root.write("photo.png", testsupport::png_filled(40, 30, {9, 9, 9}));
  driver.call("get_file_preview", {{"path", photo.string()}});
  // What the decoder wrote, once it has reached the log.
  std::map<std::string, std::string> said;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (said.count("environment") == 0 && std::chrono::steady_clock::now() < until) {
    std::istringstream lines(testsupport::slurp(log));
    for (std::string line; std::getline(lines, line);)
      for (const char* what : {"read its log", "reopen its log for reading", "environment"})
        if (auto at = line.find(std::string(what) + ": "); at != std::string::npos) said[what] = line.substr(at + std::strlen(what) + 2);
    if (said.count("environment") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  driver.finish();
  ASSERT_TRUE(said.count("read its log")) << testsupport::slurp(log);
  // Its end of the log takes no input: a read is refused or finds nothing.
  const std::set<std::string> unread = {std::string("refused ") + std::strerror(EBADF), "read nothing"};
  EXPECT_TRUE(unread.contains(said["read its log"])) << said["read its log"];
  // Nor can it be opened again for reading (as a pipe's end could, giving
  // what the program and every other decoder write into it).
  ASSERT_TRUE(said.count("reopen its log for reading")) << testsupport::slurp(log);
  EXPECT_TRUE(said["reopen its log for reading"].starts_with("refused ")) << said["reopen its log for reading"];
  ASSERT_TRUE(said.count("environment"));
  EXPECT_EQ(said["environment"].find("VT_TOKEN_OF_THE_PROGRAM"), std::string::npos) << said["environment"];
  EXPECT_NE(said["environment"].find("HOME"), std::string::npos) << "fontconfig finds the user's fonts: " << said["environment"];
}

// However many threads a decoder starts, it runs a few at once. The kernel
// counts no thread of root's: where this test runs as root, the decoder
// runs as nobody.
TEST(DecoderSandbox, ADecoderRunsOnlyAFewThreadsAtOnce) {
  const std::string program = VANTOREL_DECODER_ATTACK, parent = std::to_string(::getpid());
  std::vector<std::string> command = {program, parent};
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "runs as root, whose threads are not counted, and setpriv is missing";
    command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  const std::string text = read_to_end(report[0]);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
  const std::string what = "start 64 threads at once: ";
  const auto at = text.find(what);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + what.size(), text.find('\n', at) - at - what.size()), std::string("refused ") + std::strerror(EAGAIN));
}

// The processes below this one, by pid, with their parent and name.
struct ProcessRow {
  pid_t parent = 0;
  std::string name;
};
std::map<pid_t, ProcessRow> process_table() {
  std::map<pid_t, ProcessRow> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    out[std::stoi(name)] = {parent, text.substr(open + 1, close - open - 1)};
  }
  return out;
}

bool descends_from(const std::map<pid_t, ProcessRow>& table, pid_t pid, pid_t ancestor) {
  for (int hops = 0; hops < 64 && pid > 1; ++hops) {
    auto row = table.find(pid);
    if (row == table.end()) return false;
    if (row->second.parent == ancestor) return true;
    pid = row->second.parent;
  }
  return false;
}

// The driver is killed while its decoder draws a picture that takes
// seconds. This process takes in the orphans (a subreaper), so it sees how
// the decoder ended: by the kill its parent's death sent, not by running out
// of processor time or finding its input closed once it was done.
TEST(DecoderSandbox, ADecoderBusyOnASlowPictureDiesWithItsKilledDriver) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  struct Unset {
    ~Unset() { ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0); }
  } unset;
  filetests::Sandbox box;
  const auto slow = box.root.write("slow.gif", testsupport::gif_hidden_frames(4096, 80000));
  testsupport::DriverSession driver(box.env());
  driver.send_line(R"({"id": 1, "cmd": "get_file_preview", "args": {"path": ")" + slow.string() + R"("}})");
  // The decoder at work on the picture: a child of the driver's (not one of
  // this process's own, which earlier tests may have kept busy) that has
  // used more processor time than its start-up takes (some 0.3 s).
  const long kBusyTicks = ::sysconf(_SC_CLK_TCK) / 2;
  pid_t decoder = 0, driver_pid = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (decoder == 0 && std::chrono::steady_clock::now() < until) {
    const auto table = process_table();
    for (const auto& [pid, row] : table)
      if (row.name == "vantorel-decode" && row.parent != ::getpid() && descends_from(table, pid, ::getpid()) &&
          testsupport::cpu_ticks_of(pid) >= kBusyTicks) {
        decoder = pid;
        driver_pid = row.parent;
      }
    if (decoder == 0) std::this_thread::yield();
  }
  ASSERT_NE(decoder, 0) << "no decoder was seen at work";
  // Every decoder of that driver (this process's own, of other tests, are not).
  std::set<pid_t> theirs;
  for (const auto& [pid, row] : process_table())
    if (row.parent == driver_pid && row.name == "vantorel-decode" && pid != decoder) theirs.insert(pid);
  ASSERT_EQ(::kill(driver_pid, SIGKILL), 0);
  // The decoder is ours to collect once the driver's end has handed it over;
  // a time of its own for that, whatever the search above took on a loaded
  // machine.
  const auto collect_until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  pid_t got = -1;
  while ((got = ::waitpid(decoder, &status, 0)) < 0 && errno == ECHILD && std::chrono::steady_clock::now() < collect_until)
    std::this_thread::yield();
  ASSERT_EQ(got, decoder) << std::strerror(errno);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL) << strsignal(WTERMSIG(status));
  // Its other decoders (none are expected) are collected too.
  for (pid_t pid : theirs)
    while (::waitpid(pid, nullptr, 0) < 0 && errno == ECHILD && std::chrono::steady_clock::now() < collect_until)
      std::this_thread::yield();
}

}  // namespace decoder_sandbox_tests
