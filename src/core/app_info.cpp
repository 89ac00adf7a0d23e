/*
 * Each path is joined anew on every call from a base folder the platform layer reports, with the
 * working folder standing in when there is none.
 */
#include "core/app_info.h"

#include "platform/folders.h"

namespace core {

std::filesystem::path app_data_dir() {
  auto base = platform::config_dir();
  return (base ? *base : std::filesystem::path(".")) / "vantorel";
}

std::filesystem::path settings_file_path() { return app_data_dir() / "settings.json"; }

std::filesystem::path log_dir() {
  // Without a data folder the logs belong in ./vantorel/logs.
  auto base = platform::data_dir();
  return (base ? *base : std::filesystem::path(".")) / "vantorel" / "logs";
}

std::filesystem::path download_staging_dir() {
  auto base = platform::cache_dir();
  return (base ? *base : std::filesystem::path(".")) / "vantorel" / "downloads";
}

}  // namespace core
