#include "engines/update/release.h"

#include <algorithm>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "platform/env.h"
#include "platform/http.h"

namespace update {

namespace {

// Digits only after the loopback prefix: "http://127.0.0.1:80@elsewhere" would
// name another host.
bool is_loopback_base(std::string_view base) {
  if (!base.starts_with(kLocalBase)) return false;
  std::string_view port = base.substr(kLocalBase.size());
  if (port.ends_with('/')) port.remove_suffix(1);
  return !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ReleaseAddresses addresses_for(std::optional<std::string_view> base) {
  if (base && is_loopback_base(*base)) {
    std::string root(*base);
    if (root.ends_with('/')) root.pop_back();
    return {root + std::string(kEndpointPath), root + std::string(kDownloadPath)};
  }
  return {std::string(kReleaseHost) + std::string(kEndpointPath), std::string(kDownloadHost) + std::string(kDownloadPath)};
}

ReleaseAddresses release_addresses() {
  auto base = platform::get_env(kBaseVariable);
  return addresses_for(base ? std::optional<std::string_view>(*base) : std::nullopt);
}

std::optional<std::string> fetch_release_record(const ReleaseAddresses& at) {
  platform::HttpGet get{at.endpoint, kCheckTimeout, kMaxBody, std::string(core::kProductName)};
  for (int attempt = 1; attempt <= kCheckAttempts; ++attempt) {
    if (attempt > 1) std::this_thread::sleep_for(kRetryPause);
    auto body = platform::http_get(get);
    if (body) return std::move(*body);
    spdlog::info("update check: attempt {} failed: {}", attempt, body.error().text);
    // An answer too long to read is not retried: the service did answer.
    if (body.error().overlong) break;
  }
  return std::nullopt;
}

bool update_available(const std::optional<std::string>& latest) { return latest && *latest != core::kVersion; }

}  // namespace update
