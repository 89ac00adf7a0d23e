/*
 * Makes a set of per-test user folders and builds a child's environment as a null-ended pointer
 * array over strings the object owns.
 */
#include "support/child_env.h"

#include <unistd.h>

#include <string_view>

namespace testsupport {

std::map<std::string, std::string> user_folders_under(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const std::map<std::string, std::string> out{
      {"HOME", (root / "home").string()},          {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_DATA_HOME", (root / "data").string()}, {"XDG_CACHE_HOME", (root / "cache").string()},
      {"XDG_STATE_HOME", (root / "state").string()}, {"XDG_RUNTIME_DIR", (root / "run").string()},
      {"TMPDIR", (root / "tmp").string()}};
  for (const auto& [name, folder] : out) fs::create_directories(folder);
  // Replaces the mode outright, so the folder ends up 0700 whatever the umask left.
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  return out;
}

ChildEnv::ChildEnv(const std::map<std::string, std::string>& set) {
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // An entry without '=' is taken whole as its name, as find then gives npos.
    const std::string name(entry.substr(0, entry.find('=')));
    if (!set.contains(name)) entries_.emplace_back(entry);
  }
  for (const auto& [name, value] : set) entries_.push_back(name + "=" + value);
  // Pointers are taken only once entries_ is complete: a later push_back could move the strings.
  for (auto& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace testsupport
