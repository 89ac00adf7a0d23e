// The program's name, version and where it keeps its files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/version.h"

namespace core {

inline constexpr std::string_view kProductName = "Vantorel";
// The version comes from project(VERSION) in the top CMakeLists.txt.
inline constexpr std::string_view kVersion = kVersionText;
// Product name and version, as the window title and the tray tooltip show it.
inline std::string title() { return std::string(kProductName) + " " + std::string(kVersion); }

// The application-data folder: the user's config folder joined with
// "vantorel", or "./vantorel" when no config folder can be resolved.
std::filesystem::path app_data_dir();

// app_data_dir() / "settings.json".
std::filesystem::path settings_file_path();

// The folder of the log files: the user's data folder joined with "vantorel/logs".
std::filesystem::path log_dir();

// Where a file the page hands over is written before it moves into the
// user's Downloads folder: the user's cache folder joined with
// "vantorel/downloads" ("./vantorel/downloads" without one).
std::filesystem::path download_staging_dir();

}  // namespace core
