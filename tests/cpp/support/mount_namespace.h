// This test binary run again on one test in a private mount namespace,
// where the test may mount (a bind mount makes a second volume: a rename
// across it fails with EXDEV) without touching the machine's own mounts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/self_run.h"
#include "support/temp_dir.h"

namespace testsupport {

inline constexpr const char* kInMountNamespace = "VT_IN_MOUNT_NAMESPACE";

// Whether this run is the one in the private mount namespace.
inline bool in_mount_namespace() { return std::getenv(kInMountNamespace) != nullptr; }

// Runs `test` of this binary again in a private mount namespace: its output
// when it failed, "" when it passed, none when no namespace may be made here.
inline std::optional<std::string> run_in_mount_namespace(const std::string& test) {
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) return std::nullopt;
  TempDir out;
  const std::filesystem::path log = out.path() / "out";
  const std::string cmd = "unshare -m --propagation private env " + std::string(kInMountNamespace) + "=1 " +
                          self_run(test) + " >\"" + log.string() + "\" 2>&1";
  if (std::system(cmd.c_str()) == 0) return std::string();
  return slurp(log);
}

}  // namespace testsupport
