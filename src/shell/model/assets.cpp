#include "shell/model/assets.h"

#include <random>

#include <spdlog/spdlog.h>

#include "platform/text_fields.h"
#include "platform/uri_text.h"

namespace assets {

namespace {

// Replaces each placeholder by its own nonce and gives the sources to add.
std::vector<std::string> take_nonces(std::string& document, std::string_view placeholder, const NonceSource& nonce) {
  std::vector<std::string> sources;
  for (std::size_t at = document.find(placeholder); at != std::string::npos;
       at = document.find(placeholder, at)) {
    std::string value = nonce();
    document.replace(at, placeholder.size(), value);
    at += value.size();
    sources.push_back("'nonce-" + value + "'");
  }
  return sources;
}

bool ends_with_html(std::string_view key) { return key.ends_with(".html"); }

}  // namespace

std::string random_nonce() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::to_string(engine());
}

std::string request_path(std::string_view uri) {
  std::string_view rest = uri;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.ends_with('/')) rest.remove_suffix(1);
  std::string path = platform::uri_unescape_lenient(rest);
  if (path.empty()) return "index.html";
  return path.starts_with('/') ? path.substr(1) : path;
}

std::string content_type(std::string_view path, std::string_view body) {
  if (body.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (body.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  auto dot = name.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (ext == "js") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  return "text/html";
}

std::string complete_policy(std::string_view policy, std::string& document, const std::vector<std::string>& digests,
                            const NonceSource& nonce) {
  std::vector<std::string> script_nonces = take_nonces(document, kScriptNoncePlaceholder, nonce);
  std::vector<std::string> style_nonces = take_nonces(document, kStyleNoncePlaceholder, nonce);
  std::string out;
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    const std::vector<std::string_view> fields = platform::split_blanks(policy.substr(start, end - start));
    std::vector<std::string> words(fields.begin(), fields.end());
    start = end + 1;
    if (words.empty()) continue;
    if (words[0] == "script-src") {
      words.insert(words.end(), script_nonces.begin(), script_nonces.end());
      words.insert(words.end(), digests.begin(), digests.end());
    } else if (words[0] == "style-src") {
      words.insert(words.end(), style_nonces.begin(), style_nonces.end());
    }
    if (!out.empty()) out += "; ";
    for (std::size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
  }
  return out;
}

Response serve_page_request(std::string_view uri, const Catalog& catalog, const NonceSource& nonce) {
  std::string path = request_path(uri);
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  std::optional<std::string> body;
  std::string found;
  for (std::size_t i = 0; i < std::size(candidates) && !body; ++i) {
    body = catalog.read(candidates[i]);
    if (body) {
      found = candidates[i];
    } else if (i == 0) {
      spdlog::debug("Asset `{}` not found; fallback to {}.html", path, path);
    } else if (i == 1) {
      spdlog::debug("Asset `{}` not found; fallback to {}/index.html", path, path);
    } else if (i == 2) {
      spdlog::debug("Asset `{}` not found; fallback to index.html", path);
    }
  }
  Response response;
  if (!body) {
    response.status = 500;
    response.body = "asset not found: " + path;
    response.headers = {{"Content-Type", "text/plain"}};
    return response;
  }
  response.headers.emplace_back("Content-Type", content_type(path, *body));
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kOrigin));
  if (ends_with_html(found)) {
    std::vector<std::string> digests = catalog.script_digests;
    if (auto it = catalog.inline_digests.find(found); it != catalog.inline_digests.end())
      digests.insert(digests.end(), it->second.begin(), it->second.end());
    response.headers.emplace_back("Content-Security-Policy",
                                  complete_policy(kContentSecurityPolicy, *body, digests, nonce));
  }
  response.body = std::move(*body);
  return response;
}

}  // namespace assets
