// Serving the page from the asset table: which file answers a request, its
// content type, and the content security policy completed per document.
// The table itself (compressed bytes and digests, generated at build time)
// is handed in, so this logic builds and tests without it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assets {

inline constexpr std::string_view kScheme = "vantorel";
inline constexpr std::string_view kOrigin = "vantorel://localhost";
inline constexpr std::string_view kEntryUri = "vantorel://localhost/index.html";

// Written by the build into documents; replaced by a fresh nonce per answer.
inline constexpr std::string_view kScriptNoncePlaceholder = "__VANTOREL_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__VANTOREL_STYLE_NONCE__";

// The policy as configured; each HTML answer gets it completed.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' data: blob:; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; connect-src 'self' http://127.0.0.1:* ws://127.0.0.1:* https://api.github.com; "
    "font-src 'self' data:";

struct Catalog {
  // The plain bytes of the asset with this key ("/index.html"); none when the
  // key is missing or its stream does not decompress.
  std::function<std::optional<std::string>(std::string_view key)> read;
  // "'sha256-...'" of every script asset, sorted.
  std::vector<std::string> script_digests;
  // Per HTML document key, the digests of its inline scripts in document order.
  std::map<std::string, std::vector<std::string>, std::less<>> inline_digests;
};

struct Response {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type first
};

using NonceSource = std::function<std::string()>;

// A random decimal number, fresh on every call.
std::string random_nonce();

// The request's path without origin, query, fragment and one trailing "/",
// percent-decoded, without its leading "/"; "index.html" when empty.
std::string request_path(std::string_view uri);

// "image/png" or "image/jpeg" by signature, else by the path's extension.
std::string content_type(std::string_view path, std::string_view body);

// The configured policy completed for one document; replaces the document's
// placeholders by fresh nonces as it goes.
std::string complete_policy(std::string_view policy, std::string& document,
                            const std::vector<std::string>& digests, const NonceSource& nonce);

// The answer to one request of the page's origin.
Response serve_page_request(std::string_view uri, const Catalog& catalog, const NonceSource& nonce = random_nonce);

}  // namespace assets
