// The program's name, version and where it keeps its files.
#pragma once

#include <filesystem>
#include <string_view>

namespace app {

inline constexpr std::string_view kProductName = "Vantorel";
inline constexpr std::string_view kVersion = "1.0.51";
// Product name and version, as the window title and the tray tooltip show it.
inline constexpr std::string_view kTitle = "Vantorel 1.0.51";

// The application-data folder: the user's config folder joined with
// "vantorel", or "./vantorel" when no config folder can be resolved.
std::filesystem::path app_data_dir();

// app_data_dir() / "settings.json".
std::filesystem::path settings_file_path();

// The folder of the log files: the user's data folder joined with "vantorel/logs".
std::filesystem::path log_dir();

}  // namespace app
