/*
 * Runs assets::serve_page_request against an in-memory Catalog and checks the status, body and
 * headers that come back. The catalog's read callback turns a key such as "/about.html" into bytes
 * or nullopt, its digest tables feed the Content-Security-Policy header, and an optional third
 * argument supplies nonces. The tests share only a constant file map, so each one can change its
 * own Catalog without affecting the others.
 */
#include "shell/model/assets.h"

#include <gtest/gtest.h>

namespace {

using assets::Catalog;

std::string header(const assets::Response& r, std::string_view name) {
  for (const auto& [key, value] : r.headers)
    if (key == name) return value;
  return "<none>";
}

Catalog sample_catalog() {
  // Static storage lets the read callback use the map without capturing it, so the callback stays
  // valid after this function returns. The transparent std::less<> lets find take a string_view
  // without building a string.
  static const std::map<std::string, std::string, std::less<>> files = {
      {"/index.html", "<html><script>warn()</script>ENTRY</html>"},
      {"/core.bundle.js", "bundle"},
      {"/i18n/en.js", "EN"},
      {"/about.html", "ABOUT"},
      {"/docs/index.html", "DOCS"},
      {"/broken.js", ""},  // stands for a stream that does not decompress
      {"/logo.png", "\x89PNG\r\n\x1a\nrest"},
      {"/photo.ico", "\xFF\xD8\xFF\xE0jpeg"},
      {"/styled.html", "<style nonce=\"__VANTOREL_STYLE_NONCE__\"></style><script nonce=\"__VANTOREL_SCRIPT_NONCE__\">"},
  };
  Catalog catalog;
  catalog.read = [](std::string_view key) -> std::optional<std::string> {
    auto it = files.find(key);
    // An empty entry reads as nullopt, exactly like an absent key; this is how "/broken.js" can be
    // listed and still fail to read.
    if (it == files.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
  catalog.script_digests = {"'sha256-AAA='", "'sha256-BBB='"};
  catalog.inline_digests["/index.html"] = {"'sha256-III='"};
  return catalog;
}

TEST(Assets, LookupOrder) {
  Catalog catalog = sample_catalog();
  struct Case {
    const char* uri;
    const char* body;
  };
  // The rows trace how a URI becomes a key: query and fragment are cut, a trailing slash is
  // dropped and %65 decodes to "e". A path with no file of its own can match with ".html" added
  // (/about) or as a folder's index.html (/docs). Matching is case-sensitive, so /I18N/EN.JS
  // misses, and a miss answers with the entry document and status 200, not an error.
  const Case cases[] = {
      {"vantorel://localhost", "<html><script>warn()</script>ENTRY</html>"},
      {"vantorel://localhost/", "<html><script>warn()</script>ENTRY</html>"},
      {"vantorel://localhost/i18n/en.js?v=2#top", "EN"},
      {"vantorel://localhost/i18n/en.js/", "EN"},
      {"vantorel://localhost/i18n/%65n.js", "EN"},
      {"vantorel://localhost/about", "ABOUT"},
      {"vantorel://localhost/docs", "DOCS"},
      {"vantorel://localhost/docs/", "DOCS"},
      {"vantorel://localhost/I18N/EN.JS", "<html><script>warn()</script>ENTRY</html>"},
      {"vantorel://localhost/broken.js", "<html><script>warn()</script>ENTRY</html>"},
      {"vantorel://localhost/nothing/here", "<html><script>warn()</script>ENTRY</html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto r = assets::serve_page_request(c.uri, catalog, [] { return std::string("1"); });
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "vantorel://localhost");
  }
}

TEST(Assets, ContentTypes) {
  Catalog catalog = sample_catalog();
  struct Case {
    const char* uri;
    const char* type;
  };
  // The /icons/icon.ico and /data.json rows have no file in the catalog either, so both get the
  // entry document. The first still takes its type from the extension, while the .json request is
  // labelled text/html.
  const Case cases[] = {
      {"vantorel://localhost/", "text/html"},
      {"vantorel://localhost/core.bundle.js", "text/javascript"},
      {"vantorel://localhost/logo.png", "image/png"},
      {"vantorel://localhost/photo.ico", "image/jpeg"},  // signature wins over the extension
      {"vantorel://localhost/missing.css", "text/css"},  // fallback document, type of the request
      {"vantorel://localhost/icons/icon.ico", "image/vnd.microsoft.icon"},
      {"vantorel://localhost/data.json", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(header(assets::serve_page_request(c.uri, catalog), "Content-Type"), c.type);
  }
}

TEST(Assets, PolicyOnlyOnDocumentsWithTheirDigests) {
  Catalog catalog = sample_catalog();
  auto page = assets::serve_page_request("vantorel://localhost/index.html", catalog);
  // The whole header is compared, so source order counts: the shared script digests come first,
  // then those filed under this page's key. No nonce source appears, since this body holds no
  // placeholder.
  EXPECT_EQ(header(page, "Content-Security-Policy"),
            "default-src 'self' data: blob:; script-src 'self' 'sha256-AAA=' 'sha256-BBB=' 'sha256-III='; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
            "connect-src 'self' http://127.0.0.1:* ws://127.0.0.1:* https://api.github.com; font-src 'self' data:");
  auto about = assets::serve_page_request("vantorel://localhost/about", catalog);
  // The "; " straight after 'sha256-BBB=' shows that the list ends there, so the digest filed for
  // /index.html does not leak into another page's policy.
  EXPECT_NE(header(about, "Content-Security-Policy").find("script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "),
            std::string::npos);
  auto script = assets::serve_page_request("vantorel://localhost/core.bundle.js", catalog);
  EXPECT_EQ(header(script, "Content-Security-Policy"), "<none>");
}

TEST(Assets, NoncesReplacePlaceholdersFreshPerAnswer) {
  Catalog catalog = sample_catalog();
  int counter = 0;
  auto nonce = [&] { return std::to_string(++counter); };
  auto r = assets::serve_page_request("vantorel://localhost/styled.html", catalog, nonce);
  // The script nonce is drawn first and the style nonce second, so the counter gives 1 to the
  // script and 2 to the style, although the style tag comes first in the body.
  EXPECT_EQ(r.body, "<style nonce=\"2\"></style><script nonce=\"1\">");
  std::string policy = header(r, "Content-Security-Policy");
  EXPECT_NE(policy.find("script-src 'self' 'nonce-1' 'sha256-AAA='"), std::string::npos) << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-2';"), std::string::npos) << policy;
  // Without a generator argument the built-in one is used; its values can't be predicted here, so
  // the test only requires two answers to differ.
  auto again = assets::serve_page_request("vantorel://localhost/styled.html", catalog);
  auto third = assets::serve_page_request("vantorel://localhost/styled.html", catalog);
  EXPECT_NE(again.body, third.body);
}

TEST(Assets, MissingEntryDocumentIsAnError) {
  Catalog empty;
  empty.read = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  // When even the entry document cannot be read there is nothing to fall back to, so the status
  // becomes 500. The message names the requested path without its leading slash or query: "/x/y?z"
  // gives "x/y".
  auto r = assets::serve_page_request("vantorel://localhost/x/y?z", empty);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: x/y");
}

}  // namespace
