// Where releases are published, and the check for the newest one.
// The two addresses are fixed for a build; VANTOREL_RELEASE_BASE replaces
// their scheme and host, and is honoured only when it names a port on the
// loopback address ("http://127.0.0.1:<port>"), so a test can serve them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace update {

inline constexpr std::string_view kReleaseHost = "https://api.github.com";
inline constexpr std::string_view kDownloadHost = "https://github.com";
inline constexpr std::string_view kEndpointPath = "/repos/vantorel/vantorel/releases/latest";
inline constexpr std::string_view kDownloadPath = "/vantorel/vantorel/releases/download/";
inline constexpr std::string_view kBaseVariable = "VANTOREL_RELEASE_BASE";
inline constexpr std::string_view kLocalBase = "http://127.0.0.1:";

inline constexpr std::chrono::seconds kCheckTimeout{5};
inline constexpr std::chrono::seconds kDownloadTimeout{300};
inline constexpr std::chrono::milliseconds kRetryPause{500};
inline constexpr int kCheckAttempts = 2;
inline constexpr std::size_t kMaxBody = 10 * 1024 * 1024;

struct ReleaseAddresses {
  std::string endpoint;         // the latest release's record
  std::string download_prefix;  // only addresses under it are downloaded
};

// The build's addresses, or those under `base` when it is a loopback base.
ReleaseAddresses addresses_for(std::optional<std::string_view> base);
// addresses_for the environment's VANTOREL_RELEASE_BASE.
ReleaseAddresses release_addresses();

// One GET of the endpoint, and a second one after kRetryPause when the
// first gets no answer or an error status; the record's body, or none. Blocks: blocking-pool threads only.
std::optional<std::string> fetch_release_record(const ReleaseAddresses& at);

// True when `latest` is a text that differs from the program's version in any byte.
bool update_available(const std::optional<std::string>& latest);

}  // namespace update
