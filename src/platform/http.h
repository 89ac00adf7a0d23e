// One HTTPS GET with a global time-out and a cap on the body, over libcurl.
// Certificates are checked; redirects are followed (at most 10, and only to
// https addresses); a status from 400 up is a failure, and so is a redirect
// (3xx) that is left standing because it names no Location. Blocks for up to the
// time-out: never on the window's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace platform {

struct HttpGet {
  std::string url;  // https, or http to the loopback address (the local test server)
  std::chrono::seconds timeout{5};  // name look-up to the end of the body
  std::size_t max_body = 0;         // a longer body fails the request
  std::string user_agent;
};

struct HttpFailure {
  bool overlong = false;  // the answer came, but its body passed max_body
  std::string text;       // why, for the log only
};

// The body on success.
std::expected<std::string, HttpFailure> http_get(const HttpGet& request);

}  // namespace platform
