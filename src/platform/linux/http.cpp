#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <type_traits>

#include <fmt/format.h>

#include "platform/shared_library.h"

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

// libcurl is loaded by the first request, not with the program: with it
// come a dozen libraries (TLS, directory access, logins), GnuTLS setting
// itself up as it is loaded, all mapped and relocated before main on every
// start, for the few runs that ask for an update.
struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

template <typename Fn>
bool take(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(library_function(library, name));
  return fn != nullptr;
}

// Loaded and set up once, for the life of the process; why not when it cannot be.
const std::expected<CurlLibrary, std::string>& curl_library() {
  static const std::expected<CurlLibrary, std::string> loaded = []() -> std::expected<CurlLibrary, std::string> {
    auto opened = open_library("libcurl.so.4");
    if (!opened) return std::unexpected(fmt::format("the HTTP library cannot be loaded: {}", opened.error()));
    void* library = *opened;
    CurlLibrary curl;
    const bool whole = take(library, "curl_global_init", curl.global_init) &&
                       take(library, "curl_easy_init", curl.easy_init) &&
                       take(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                       take(library, "curl_easy_setopt", curl.easy_setopt) &&
                       take(library, "curl_easy_perform", curl.easy_perform) &&
                       take(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                       take(library, "curl_easy_strerror", curl.easy_strerror);
    if (!whole) return std::unexpected(std::string("the HTTP library lacks a function it should have"));
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return curl;
  }();
  return loaded;
}

}  // namespace

std::expected<std::string, HttpFailure> http_get(const HttpGet& request) {
  const auto& library = curl_library();
  if (!library) return std::unexpected(HttpFailure{false, library.error()});
  const CurlLibrary& lib = *library;
  std::unique_ptr<CURL, decltype(lib.easy_cleanup)> curl(lib.easy_init(), lib.easy_cleanup);
  if (!curl) return std::unexpected(HttpFailure{false, "curl_easy_init failed"});
  Sink sink;
  sink.cap = request.max_body;
  CURL* h = curl.get();
  lib.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  lib.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
  lib.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  lib.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count() * 1000));
  lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  lib.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  lib.easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  CURLcode code = lib.easy_perform(h);
  if (sink.overlong) return std::unexpected(HttpFailure{true, fmt::format("body longer than {} bytes", request.max_body)});
  if (code != CURLE_OK) return std::unexpected(HttpFailure{false, lib.easy_strerror(code)});
  long status = 0;
  lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= kFirstErrorStatus) return std::unexpected(HttpFailure{false, fmt::format("HTTP status {}", status)});
  // Redirects with a Location were followed; one still standing had none to
  // follow, and its body is no answer to the request.
  if (status >= kFirstRedirectStatus)
    return std::unexpected(HttpFailure{false, fmt::format("HTTP status {} without a Location to follow", status)});
  return std::move(sink.body);
}

}  // namespace platform
