// The environment of a program a test starts. A variable written after an
// inherited one of the same name is a second entry, and which of the two a
// reader takes depends on the reader: the developer's own folders would win
// for some. So the variables a test sets replace the inherited ones, never
// follow them, and every variable that points at a user folder gets one of
// the test's own folders.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The variables that point at the user's folders.
inline constexpr const char* kUserFolderVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                        "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR",
                                                        "TMPDIR"};

// Each of kUserFolderVariables pointed at a folder of its own under `root`
// (made here; the runtime folder private to the user, as it must be).
std::map<std::string, std::string> user_folders_under(const std::filesystem::path& root);

// This process's environment with each variable of `set` replaced by (or
// given) its value there: one entry per name.
class ChildEnv {
 public:
  explicit ChildEnv(const std::map<std::string, std::string>& set);
  ChildEnv(const ChildEnv&) = delete;
  ChildEnv& operator=(const ChildEnv&) = delete;

  // For posix_spawn and exec: valid while the object lives.
  char** envp() { return pointers_.data(); }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace testsupport
