#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace platform {

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kFirstRedirectStatus = 300;
constexpr long kFirstErrorStatus = 400;

struct Sink {
  std::string body;
  std::size_t cap = 0;
  bool overlong = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  if (sink->body.size() + bytes > sink->cap) {
    sink->overlong = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body.append(data, bytes);
  return bytes;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<std::string, HttpFailure> http_get(const HttpGet& request) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(HttpFailure{false, "curl_easy_init failed"});
  Sink sink;
  sink.cap = request.max_body;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count() * 1000));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  CURLcode code = curl_easy_perform(h);
  if (sink.overlong) return std::unexpected(HttpFailure{true, fmt::format("body longer than {} bytes", request.max_body)});
  if (code != CURLE_OK) return std::unexpected(HttpFailure{false, curl_easy_strerror(code)});
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= kFirstErrorStatus) return std::unexpected(HttpFailure{false, fmt::format("HTTP status {}", status)});
  // Redirects with a Location were followed; one still standing had none to
  // follow, and its body is no answer to the request.
  if (status >= kFirstRedirectStatus)
    return std::unexpected(HttpFailure{false, fmt::format("HTTP status {} without a Location to follow", status)});
  return std::move(sink.body);
}

}  // namespace platform
