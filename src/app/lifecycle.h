// The single-instance rule: the first ordinary start holds a lock file and
// listens on a local socket; a later ordinary start asks it, through that
// socket, to present its window and then ends with exit code 0.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lifecycle {

// The automation variable, read without regard to letter case.
inline constexpr std::string_view kAutomationVariable = "VANTorel_CDP_PORT";

struct InstancePaths {
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// In $XDG_RUNTIME_DIR, else in the application-data folder.
InstancePaths default_instance_paths();

enum class Claim {
  first,           // this process holds the lock and listens
  unguarded,       // the lock could not be used: run without the rule
  second,          // another instance runs and has been asked to present itself
};

// Takes the lock at `paths`. A lock file that cannot be used (a folder in
// its place, another user's file) leaves the socket alone to tell: an
// instance that answers there is the running one (second); otherwise this
// process listens and runs unguarded. The problem is kept for the log. As the first instance, every later request on the
// socket calls the handler set by `set_present_handler` (any thread; nothing
// happens while none is set).
Claim claim_single_instance(const InstancePaths& paths);

// The problems met while claiming, for the log once it is set up; taken once.
std::vector<std::string> take_claim_warnings();

// What a request of a later start does in this process: bring the main window back.
void set_present_handler(std::function<void()> handler);

}  // namespace lifecycle
