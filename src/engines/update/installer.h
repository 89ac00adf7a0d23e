// The installer hand-over: an address from the page is checked in the
// router's call; a thread of its own then downloads the file, verifies it
// against the release record, writes it where no other user can swap it,
// starts it, and only then asks the program to end so the installer can
// replace it. Every failure of the thread is logged and leaves the program
// running.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engines/update/release.h"

namespace update {

inline constexpr std::string_view kUnknownUrl = "Refusing unknown update URL";
inline constexpr std::string_view kNotInstaller = "Refusing non-installer update file";
inline constexpr std::string_view kFilePrefix = "vantorel-update-";
inline constexpr std::chrono::milliseconds kExitDelay{1500};

struct InstallTarget {
  std::string url;        // trimmed
  std::string file_name;  // the text after its last "/"
};

// The address trimmed of Unicode white space; kUnknownUrl unless it begins
// with `download_prefix` (byte for byte) and holds no ".." and no blank;
// kNotInstaller unless the file name is made of [A-Za-z0-9._-] and ends in
// ".exe" or ".msi".
std::expected<InstallTarget, std::string> check_install_url(std::string_view url, std::string_view download_prefix);

// The release asset an address points at, as the record describes it.
struct Asset {
  std::uint64_t size = 0;
  std::string sha256_hex;  // lower case
};

// Reads the asset an address points at out of the release record's text;
// none when the record does not describe it. The commands hand it in, as they
// read every JSON text (cmds/update_record.h).
using AssetReader = std::function<std::optional<Asset>(std::string_view record, std::string_view url)>;

// Lower-case hex SHA-256 of `bytes`; empty when no digest can be made
// (OpenSSL cannot be loaded), which matches no release record.
std::string sha256_hex(std::string_view bytes);

// The thread's body: record, download, verification, write, start, pause,
// then `request_exit` (only when the installer started). Blocks for minutes
// at most; runs on the hand-over's own thread.
void download_and_run_installer(const InstallTarget& target, const ReleaseAddresses& at, const AssetReader& find_asset,
                                const std::function<void()>& request_exit);

// Starts download_and_run_installer on a new detached thread that owns its
// arguments. Error: the thread could not be started.
std::expected<void, std::string> start_installer_thread(InstallTarget target, ReleaseAddresses at,
                                                        AssetReader find_asset, std::function<void()> request_exit);

}  // namespace update
