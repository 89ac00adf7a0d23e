// The test program's own folders for the user's configuration, data, cache
// and state: set before any test runs, so a test that reaches one of them
// without a folder of its own, and every program a test starts with the
// inherited environment, writes under them and never into the folders of
// the developer who runs the tests. A test that needs particular folders
// still sets them (ScopedEnv, ChildEnv).
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

// A death test's child: this program started again by GoogleTest to run one
// statement and die. It keeps the folders its parent made (they are in the
// environment it inherited): made here, they would outlive it.
bool death_test_child() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return args.find("--gtest_internal_run_death_test") != std::string::npos;
}

class PrivateFolders {
 public:
  PrivateFolders() {
    if (death_test_child()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-tests-user-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    root_ = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const auto folder = root_ / name;
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      ::setenv(name, folder.c_str(), 1);
    }
  }
  ~PrivateFolders() {
    // Only the process that made them: a forked child ends without them.
    if (root_.empty() || ::getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
  pid_t owner_ = ::getpid();
};

const PrivateFolders kPrivateFolders;

}  // namespace
