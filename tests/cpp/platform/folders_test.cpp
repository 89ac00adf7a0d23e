// The desktop's download folder, read from user-dirs.dirs the way GLib reads
// it: every case is compared with GLib's own answer, taken in a child process
// so that GLib's per-process cache of these folders never carries a value
// over from an earlier case.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// GLib's XDG download folder for the current environment; none when GLib
// has none. The child answers through a pipe: "-" for none, else "=" and the
// path.
std::optional<std::string> glib_download_dir() {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipe_fds[0]);
    const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string answer = dir ? "=" + std::string(dir) : "-";
    std::size_t done = 0;
    while (done < answer.size()) {
      ssize_t n = ::write(pipe_fds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) throw std::runtime_error("GLib child failed");
  if (answer == "-") return std::nullopt;
  return answer.substr(1);
}

struct Folders {
  testsupport::TempDir dir;
  fs::path home = dir.path() / "home";
  fs::path config = dir.path() / "config";
  testsupport::ScopedEnv home_env{"HOME", home.string()};
  testsupport::ScopedEnv config_env{"XDG_CONFIG_HOME", config.string()};

  Folders() {
    fs::create_directories(home);
    fs::create_directories(config);
  }
  void user_dirs(const std::string& text) const { std::ofstream(config / "user-dirs.dirs", std::ios::binary) << text; }
};

TEST(DownloadsDir, ReadsUserDirsTheWayGlibDoes) {
  const std::string cases[] = {
      "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/First\"\nXDG_DOWNLOAD_DIR=\"$HOME/Second\"\n",
      "   \tXDG_DOWNLOAD_DIR=\"$HOME/Indented\"\n",
      "XDG_DOWNLOAD_DIR=$HOME/Unquoted\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/Trailing\"   \n",
      "XDG_DOWNLOAD_DIR=\"$HOME/Commented\" # where the browser saves\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/Windows line\"\r\n",
      "XDG_DOWNLOAD_DIR \t=  \"$HOME/Spaced\"\n",
      "XDG_DOWNLOAD_DIR=\"/srv/shared downloads/\"\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/slash//\"\n",
      "XDG_DOWNLOAD_DIR=\"$HOMEjoined\"\n",
      "XDG_DOWNLOAD_DIR=\"relative/path\"\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/no closing quote\n",
      "XDG_DOWNLOAD_DIRS=\"$HOME/Other key\"\n",
      "#XDG_DOWNLOAD_DIR=\"$HOME/Commented out\"\n",
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/Good\"\nXDG_DOWNLOAD_DIR=not a value\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/D\xffl\"\n",
      std::string("XDG_DOWNLOAD_DIR=\"$HOME/Before\"\n\0XDG_DOWNLOAD_DIR=\"$HOME/After\"\n", 64),
      "",
  };
  Folders f;
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    f.user_dirs(text);
    auto glib = glib_download_dir();
    auto ours = platform::downloads_dir();
    ASSERT_TRUE(ours.has_value()) << ours.error();
    EXPECT_EQ(ours->string(), glib.value_or((f.home / "Downloads").string()));
  }
}

// "$HOME" is the XDG way of saying there is no such folder, and "/" is no
// Downloads folder either: both are refused rather than offered for clean-up.
TEST(DownloadsDir, TheHomeFolderOrTheRootIsNoDownloadsFolder) {
  const std::string cases[] = {
      "XDG_DOWNLOAD_DIR=\"$HOME\"\n",    "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "XDG_DOWNLOAD_DIR=\"/\"\n",
      "XDG_DOWNLOAD_DIR=\"//\"\n",       "XDG_DOWNLOAD_DIR=\"$HOME/.\"\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DOWNLOAD_DIR=\"$HOME\"\n",
  };
  Folders f;
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    f.user_dirs(text);
    auto ours = platform::downloads_dir();
    ASSERT_FALSE(ours.has_value()) << ours->string();
    EXPECT_EQ(ours.error(), platform::kNoDownloadsFolder);
  }
  // A link to the home folder is the home folder.
  fs::create_symlink(f.home, f.dir.path() / "home-link");
  f.user_dirs("XDG_DOWNLOAD_DIR=\"" + (f.dir.path() / "home-link").string() + "\"\n");
  EXPECT_FALSE(platform::downloads_dir().has_value());
}

// The rule holds whatever names the folder, the setting or the usual
// ~/Downloads, and is judged on the folder the system resolves it to: a
// link to the home folder is the home folder, while ".." after a link is
// the folder above the link's target, never the text's parent.
TEST(DownloadsDir, JudgedOnTheFolderTheSystemResolves) {
  struct Case {
    std::string user_dirs;  // empty: no user-dirs.dirs file
    std::string link;       // the target of ~/Downloads as a link; empty: none
    bool refused;
  };
  Folders f;
  const std::string home = f.home.string();
  fs::create_directories(f.home / "real");
  fs::create_directories(f.dir.path() / "R/elsewhere/d");
  fs::create_symlink(f.home, f.dir.path() / "home-link");
  fs::create_directory_symlink(f.dir.path() / "R/elsewhere/d", f.home / "lnk");
  fs::create_directory_symlink(f.home / "real/..", f.home / "up");
  const Case cases[] = {
      {"", home, true},
      {"", home + "/.", true},
      {"", "/", true},
      {"", (f.dir.path() / "home-link").string(), true},
      {"", ".", true},  // relative to the folder holding the link: the home folder
      {"", home + "/up", true},
      {"", home + "/lnk/../..", false},
      {"", home + "/real", false},
      {"", "real", false},
      {"", "", false},  // no ~/Downloads at all: nothing to refuse
      {"XDG_DOWNLOAD_DIR=\"$HOME/lnk/..\"\n", "", false},
      {"XDG_DOWNLOAD_DIR=\"$HOME/up\"\n", "", true},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", home, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_dirs + " | Downloads -> " + c.link);
    fs::remove(f.config / "user-dirs.dirs");
    if (!c.user_dirs.empty()) f.user_dirs(c.user_dirs);
    fs::remove(f.home / "Downloads");
    if (!c.link.empty()) fs::create_symlink(c.link, f.home / "Downloads");
    auto ours = platform::downloads_dir();
    if (c.refused) {
      ASSERT_FALSE(ours.has_value()) << ours->string();
      EXPECT_EQ(ours.error(), platform::kNoDownloadsFolder);
    } else {
      ASSERT_TRUE(ours.has_value()) << ours.error();
    }
  }
}

// The file is read on every call: a change made while the program runs, the
// line removed included, is seen by the next call.
TEST(DownloadsDir, AChangedFileIsSeenByTheNextCall) {
  Folders f;
  f.user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/One\"\n");
  EXPECT_EQ(platform::downloads_dir().value_or("?"), f.home / "One");
  f.user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Two\"\n");
  EXPECT_EQ(platform::downloads_dir().value_or("?"), f.home / "Two");
  f.user_dirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  EXPECT_EQ(platform::downloads_dir().value_or("?"), f.home / "Downloads");
}

}  // namespace
