// Removing one installed application and confirming that it is gone. The
// command lines come from the application's own registry entry, never from
// the caller: the page names the entry, and only an entry of an Uninstall
// key can be named. Blocking-pool jobs only; a call lasts as long as the
// uninstaller plus up to 40 presence tests 0.5 s apart.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/registry.h"

namespace apps {

inline constexpr std::string_view kNoUninstallCommand = "No uninstall command is available for this app.";
inline constexpr std::string_view kMsiexec = "msiexec.exe";
inline constexpr int kPresenceTests = 40;
inline constexpr std::chrono::milliseconds kPresencePause{500};

struct UninstallRequest {
  std::string name;
  std::string registry_key;  // the row's "registry_key"
  bool is_store_app = false;
  bool run_as_admin = false;
};

// What the job calls outside itself; tests replace both.
struct UninstallEnv {
  platform::ProcessRunner run = platform::run_process;
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// An entry key of the listed form: "HKLM" or "HKCU", "\", an Uninstall key
// path of that hive, "\", one subkey name.
struct EntryKey {
  platform::RegHive hive;
  std::string path;  // the Uninstall path and the subkey name
};
std::optional<EntryKey> parse_entry_key(std::string_view text);

// A braced product code {8-4-4-4-12 hexadecimal digits}: the first "{" of the
// line through the first "}" after it; none when that text has another form.
std::optional<std::string> find_product_code(std::string_view line);

// A package name that may be put into a PowerShell script: [A-Za-z0-9.-]{1,50}.
bool is_safe_package_name(std::string_view name);

enum class Presence { present, absent, unknown };

// Whether a Store package of that name is installed: the package repository
// key when it opens, else a PowerShell query; unknown when neither can answer.
Presence store_package_installed(const platform::ProcessRunner& run, const std::string& name);

// Whether the entry is still there: the named key alone when the text starts
// "HKLM\" or "HKCU\", else any Uninstall entry of that display name (case
// ignored). A registry that cannot be read counts as present.
bool uninstall_entry_exists(const std::string& registry_key, const std::string& name);

// Success, or one of: "No uninstall command is available for this app.",
// "Uninstaller finished, but the app is still installed{ (step failure)}. It
// may require administrator rights or user interaction."
std::expected<void, std::string> uninstall_app(const UninstallRequest& request, const UninstallEnv& env);

}  // namespace apps
