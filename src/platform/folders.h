// Where the user's folders are. Linux answers come from the XDG variables and
// the user database; every function resolves afresh on each call (nothing is
// cached), because tests and users may change the environment at run time.
#pragma once

#include <filesystem>
#include <optional>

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

// The XDG Downloads folder (user-dirs.dirs), else $HOME/Downloads.
std::optional<std::filesystem::path> downloads_dir();

// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

}  // namespace platform
