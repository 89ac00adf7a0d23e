/*
 * Uninstalls one application, then polls until it is gone. uninstall_app picks the route: Store
 * requests go to Remove-AppxPackage, others look up the command line in their registry entry, and
 * those without one fall back to an installed Store package of the same name. A registry command
 * goes to msiexec when it names that program and carries a product code, otherwise to the plain or
 * elevated launcher. The routes only yield a step result; the verdict comes from the presence
 * tests, which load the registry afresh each time.
 */
#include "engines/apps/uninstall.h"

#include <cctype>
#include <filesystem>

#include <fmt/format.h>

#include "core/script_text.h"
#include "core/text.h"
#include "engines/apps/app_list.h"
#include "engines/apps/powershell.h"
#include "engines/apps/uninstall_lines.h"
#include "platform/utf8.h"

namespace apps {
namespace {

using platform::RegHive;
using StepResult = std::expected<void, std::string>;

constexpr std::string_view kCurrentUserSuffix = " (current user)";
constexpr std::string_view kInvalidPackageName = "Refusing invalid package name";
constexpr std::size_t kNullsoftProbeBytes = 1048576;
constexpr std::size_t kMaxPackageName = 50;

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The command line stored in the entry, or none when there is nothing to run;
// `gone` is set when a well-formed key is missing from a readable registry.
std::string stored_command_line(const std::string& registry_key, bool& gone) {
  auto entry = parse_entry_key(registry_key);
  if (!entry) return "";
  auto reg = platform::Registry::load();
  if (!reg) return "";
  auto key = reg->open(entry->hive, entry->path);
  if (!key) {
    gone = true;
    return "";
  }
  std::string quiet(text::trim_unicode_ws(platform::reg_read_text(*key, "QuietUninstallString")));
  if (!quiet.empty()) return quiet;
  return std::string(text::trim_unicode_ws(platform::reg_read_text(*key, "UninstallString")));
}

StepResult remove_store_package(const platform::ProcessRunner& run, const std::string& name) {
  if (!is_safe_package_name(name)) return std::unexpected(std::string(kInvalidPackageName));
  // Doubled braces are fmt escapes for literal ones. The throw turns an empty package list into a
  // non-zero exit, which run_powershell_script reports as a failure; without it, removing nothing
  // would look like success.
  auto script = fmt::format(
      "$ErrorActionPreference='Stop'; $pkgs = Get-AppxPackage -Name '{}' -ErrorAction SilentlyContinue; if (-not "
      "$pkgs) {{ throw 'Store app is not installed' }}; $pkgs | ForEach-Object {{ Remove-AppxPackage -Package "
      "$_.PackageFullName }}",
      core::escape_ps_single_quotes(name));
  auto result = run_powershell_script(run, script);
  if (!result) return std::unexpected(result.error());
  return {};
}

// Writes a missing "InstallLocation" into an existing per-user entry whose
// uninstaller is a Nullsoft program, which some of them need to find their files.
void repair_install_location(const std::string& registry_key, const std::string& silent) {
  std::size_t slash = registry_key.find('\\');
  if (slash != 4 || text::ascii_lower(registry_key.substr(0, 4)) != "hkcu") return;
  if (!registry_key.ends_with(kCurrentUserSuffix) || registry_key.size() <= 5 + kCurrentUserSuffix.size()) return;
  std::string middle = registry_key.substr(5, registry_key.size() - 5 - kCurrentUserSuffix.size());
  if (text::ascii_lower(middle).find("\\uninstall\\") == std::string::npos) return;
  auto split = split_command_line(silent);
  if (!split) return;
  auto head = read_regular_file(split->program, kNullsoftProbeBytes);
  if (!head || (head->find("Nullsoft Install System") == std::string::npos && head->find("NSIS") == std::string::npos))
    return;
  std::string folder = platform::utf8_sanitize(std::filesystem::path(split->program).parent_path().string());
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return;
  auto reg = platform::Registry::load();
  if (!reg) return;
  auto key = reg->open(RegHive::current_user, middle);
  if (!key) return;  // never creates an entry
  // A location already recorded is kept; only a blank or missing value is filled.
  if (!text::trim_unicode_ws(platform::reg_read_text(*key, "InstallLocation")).empty()) return;
  platform::reg_set_text(RegHive::current_user, middle, "InstallLocation", folder);
}

// Tries msiexec directly, then once more elevated through PowerShell. The first attempt's error is
// discarded, so a failure reported from here is the elevated one's. The code needs no escaping in
// the script, because find_product_code lets through only hexadecimal digits, dashes and the two
// braces.
StepResult remove_msi_product(const platform::ProcessRunner& run, const std::string& code) {
  auto result = run(std::string(kMsiexec), {"/x", code, "/qn", "/norestart"});
  if (result && is_success_exit_code(result->code)) return {};
  // Start-Process hands back the installer's exit code; 3010 and 1641 are turned into 0 because
  // run_powershell_script accepts nothing else. The list has to match is_success_exit_code.
  auto script = fmt::format(
      "$p = Start-Process -FilePath 'msiexec.exe' -ArgumentList '/x {} /qn /norestart' -Verb RunAs -Wait -PassThru; if "
      "($p.ExitCode -eq 0 -or $p.ExitCode -eq 3010 -or $p.ExitCode -eq 1641) {{ exit 0 }}; exit $p.ExitCode",
      code);
  auto elevated = run_powershell_script(run, script);
  if (!elevated) return std::unexpected(elevated.error());
  return {};
}

StepResult run_registry_uninstaller(const UninstallRequest& request, const std::string& silent,
                                    const platform::ProcessRunner& run) {
  // Comes before the launch, so that the location is already in the entry when the uninstaller
  // starts.
  repair_install_location(request.registry_key, silent);
  if (text::ascii_lower(silent).find("msiexec") != std::string::npos) {
    // An msiexec line without a well-formed product code falls through and runs like any other
    // command line. run_as_admin plays no part in the MSI route, which asks for elevation itself
    // when the plain attempt fails.
    if (auto code = find_product_code(silent)) return remove_msi_product(run, *code);
  }
  return request.run_as_admin ? run_uninstall_elevated(run, silent) : launch_uninstaller(run, silent);
}

}  // namespace

// Accepts only a direct child of one of kUninstallKeys. The hive label is compared exactly, the
// path without regard to case, and the returned path keeps the caller's spelling. A mismatch moves
// on to the next key, since both HKLM entries share a prefix: a WOW6432Node path fails on the
// first and matches the second.
std::optional<EntryKey> parse_entry_key(std::string_view text) {
  for (const auto& key : kUninstallKeys) {
    std::string prefix = std::string(key.label) + "\\";
    if (!text.starts_with(prefix)) continue;
    std::string_view rest = text.substr(prefix.size());
    if (rest.size() <= key.path.size() + 1 || rest[key.path.size()] != '\\') continue;
    if (platform::utf8_lower(rest.substr(0, key.path.size())) != platform::utf8_lower(key.path)) continue;
    std::string_view subkey = rest.substr(key.path.size() + 1);
    if (subkey.find('\\') != std::string_view::npos) continue;
    return EntryKey{key.hive, std::string(rest)};
  }
  return std::nullopt;
}

std::optional<std::string> find_product_code(std::string_view line) {
  std::size_t open = line.find('{');
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = line.find('}', open);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view code = line.substr(open, close - open + 1);
  // 38 is two braces, 32 digits and 4 dashes. Groups of 8-4-4-4-12 starting at index 1 put the
  // dashes at 9, 14, 19 and 24 (1 + 8 = 9, then 9 + 1 + 4 = 14).
  if (code.size() != 38) return std::nullopt;
  for (std::size_t i = 1; i < 37; ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? code[i] != '-' : !is_hex(code[i])) return std::nullopt;
  }
  return std::string(code);
}

bool is_safe_package_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxPackageName) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

Presence store_package_installed(const platform::ProcessRunner& run, const std::string& name) {
  if (auto reg = platform::Registry::load()) {
    if (auto repo = reg->open(RegHive::current_user, kPackageRepositoryKey)) {
      // The underscore ends the name part of the subkey, so "Foo.App" matches "Foo.App_1.0_x64"
      // but not "Foo.AppPlus_1.0_x64".
      for (const auto& sub : repo->subkeys)
        if (sub.starts_with(name + "_")) return Presence::present;
      // A repository key that opens settles the matter; PowerShell is not asked even when nothing
      // matched.
      return Presence::absent;
    }
  }
  if (!is_safe_package_name(name)) return Presence::unknown;
  auto script = fmt::format("if (Get-AppxPackage -Name '{}' -ErrorAction SilentlyContinue) {{ 'yes' }} else {{ 'no' }}",
                            core::escape_ps_single_quotes(name));
  auto result = run_powershell_script(run, script);
  if (!result) return Presence::unknown;
  return text::ascii_lower(*result) == "yes" ? Presence::present : Presence::absent;
}

bool uninstall_entry_exists(const std::string& registry_key, const std::string& name) {
  auto reg = platform::Registry::load();
  // Reporting absence here would let uninstall_app claim success without evidence.
  if (!reg) return true;
  for (auto [label, hive] : {std::pair{"HKLM\\", RegHive::local_machine}, std::pair{"HKCU\\", RegHive::current_user}}) {
    if (registry_key.starts_with(label)) return reg->open(hive, registry_key.substr(4)).has_value();
  }
  const std::string wanted = platform::utf8_lower(name);
  for (const auto& where : kUninstallKeys) {
    auto key = reg->open(where.hive, where.path);
    if (!key) continue;
    for (const auto& sub : key->subkeys) {
      auto entry = reg->open(where.hive, std::string(where.path) + "\\" + sub);
      if (entry && platform::utf8_lower(platform::reg_read_text(*entry, "DisplayName")) == wanted) return true;
    }
  }
  return false;
}

std::expected<void, std::string> uninstall_app(const UninstallRequest& request, const UninstallEnv& env) {
  // A failed step does not end the job: if the app turns out to be gone the result is still
  // success, and if not, the step's error goes into the final message.
  StepResult step;
  std::function<bool()> still_there;
  if (request.is_store_app) {
    step = remove_store_package(env.run, request.name);
  } else {
    bool gone = false;
    std::string silent = stored_command_line(request.registry_key, gone);
    if (gone) return {};
    if (!silent.empty()) silent = silent_uninstall_command(silent);
    if (silent.empty()) {
      // Only a confirmed package is removed here; unknown is treated like absent, unlike in the
      // wait below.
      if (store_package_installed(env.run, request.name) != Presence::present)
        return std::unexpected(std::string(kNoUninstallCommand));
      step = remove_store_package(env.run, request.name);
    } else {
      step = run_registry_uninstaller(request, silent, env.run);
      still_there = [&] { return uninstall_entry_exists(request.registry_key, request.name); };
    }
  }
  // Still unset only when a Store route was taken. Unknown counts as still installed, so a failed
  // query cannot end the wait as a success.
  if (!still_there)
    still_there = [&] { return store_package_installed(env.run, request.name) != Presence::absent; };
  // The first test comes without a pause, so 40 tests have 39 pauses: at most 39 x 0.5 s = 19.5 s
  // of sleeping, plus the time the tests take.
  for (int test = 0; test < kPresenceTests; ++test) {
    if (test > 0) env.sleep(kPresencePause);
    if (!still_there()) return {};
  }
  return std::unexpected(fmt::format(
      "Uninstaller finished, but the app is still installed{}. It may require administrator rights or user interaction.",
      step ? std::string() : fmt::format(" ({})", step.error())));
}

}  // namespace apps
