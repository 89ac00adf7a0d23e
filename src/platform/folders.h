// Where the user's folders are. Linux answers come from the XDG variables and
// the user database; every function resolves afresh on each call (nothing is
// cached), because tests and users may change the environment at run time.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// $XDG_CONFIG_HOME, else $HOME/.config; none when neither can be resolved.
std::optional<std::filesystem::path> config_dir();

// $XDG_CACHE_HOME, else $HOME/.cache; none when neither can be resolved.
std::optional<std::filesystem::path> cache_dir();

// $XDG_DATA_HOME, else $HOME/.local/share; none when neither can be resolved.
std::optional<std::filesystem::path> data_dir();

// $XDG_RUNTIME_DIR when set and present; none otherwise.
std::optional<std::filesystem::path> runtime_dir();

// $HOME, else the user database entry of the current user.
std::optional<std::filesystem::path> home_dir();

inline constexpr std::string_view kNoHomeFolder = "No home directory";
inline constexpr std::string_view kNoDownloadsFolder =
    "No Downloads folder: the desktop's download folder is the home folder or the root";

// The desktop's download folder: XDG_DOWNLOAD_DIR of user-dirs.dirs read by
// GLib's rules (the last line setting it counts), else $HOME/Downloads, as
// text. kNoHomeFolder without a home; kNoDownloadsFolder when that folder
// is the home folder itself or the root, by its text or by the folder the
// system resolves it to (a setting of "$HOME" is how the desktop says there
// is no such folder; ~/Downloads may be a link to the home folder).
std::expected<std::filesystem::path, std::string> downloads_dir();

// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

}  // namespace platform
