/*
 * Checks the decisions around an update that can be made from text alone: which version a release
 * record names, which addresses are used, which install URL is accepted, and which asset supplies
 * the size and digest. Release records are passed in as JSON literals and URLs as strings, so no
 * server is needed. The URL and asset tests build on one shared download prefix, and the address
 * test pins that same prefix as the default.
 */
#include <gtest/gtest.h>

#include "core/text.h"
#include "engines/update/installer.h"
#include "engines/update/release.h"
#include "cmds/update_record.h"

namespace {

// The final slash matters: the install table cuts it off to show that the prefix without it is
// refused as an unknown URL.
const std::string kPrefix = "https://github.com/vantorel/vantorel/releases/download/";

// The rows are tied to 1.0.51, which counts as no update, as does a missing version. 1.0.2,
// V1.0.51 and even the empty version left by a lone v all count as available, so a present but
// empty tag differs from nullopt.
TEST(ReleaseTag, LeadingLowerCaseVsGoAndOnlyATextTagCounts) {
  struct Case {
    std::string body;
    std::optional<std::string> version;
    bool available;
  } cases[] = {
      {R"({"tag_name":"v1.0.51"})", "1.0.51", false},
      {R"({"tag_name":"vv1.0.51"})", "1.0.51", false},
      {R"({"tag_name":"V1.0.51"})", "V1.0.51", true},
      {R"({"tag_name":"v"})", "", true},
      {R"({"tag_name":"1.0.2"})", "1.0.2", true},
      {R"({"tag_name":1051})", std::nullopt, false},
      {R"([{"tag_name":"v2"}])", std::nullopt, false},
      {R"({"name":"v2"})", std::nullopt, false},
      {R"(not json)", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto version = cmds::tag_version(c.body);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(update::update_available(version), c.available);
  }
}

TEST(ReleaseAddresses, OnlyALoopbackPortReplacesTheHosts) {
  auto fixed = update::addresses_for(std::nullopt);
  EXPECT_EQ(fixed.endpoint, "https://api.github.com/repos/vantorel/vantorel/releases/latest");
  EXPECT_EQ(fixed.download_prefix, kPrefix);
  // Each entry misses the accepted form in one way: another loopback address, https, a real host
  // after an @, no port digits, or a host name. All must fall back to the fixed addresses.
  for (const char* refused : {"http://127.0.0.2:80", "https://127.0.0.1:80", "http://127.0.0.1:80@example.com",
                              "http://127.0.0.1:", "http://localhost:80"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(update::addresses_for(std::string_view(refused)).endpoint, fixed.endpoint);
  }
  // The trailing slash is absorbed, so the joined addresses have no double slash.
  auto local = update::addresses_for(std::string_view("http://127.0.0.1:8123/"));
  EXPECT_EQ(local.endpoint, "http://127.0.0.1:8123/repos/vantorel/vantorel/releases/latest");
  EXPECT_EQ(local.download_prefix, "http://127.0.0.1:8123/vantorel/vantorel/releases/download/");
}

// Two errors are told apart. A wrong prefix, a .. anywhere or an inner space makes the URL
// unknown; a URL that passes this but whose last part is no plain .exe or .msi name is not an
// installer. Case counts in both the scheme and the extension.
TEST(InstallUrl, RefusalsComeBeforeAnyNetwork) {
  const std::string unknown(update::kUnknownUrl), not_installer(update::kNotInstaller);
  struct Case {
    std::string url;
    std::string error;  // empty: accepted
    std::string name;
  } cases[] = {
      {"  " + kPrefix + "v1/Setup_1.2-x64.exe\n", "", "Setup_1.2-x64.exe"},
      {kPrefix + "v1/setup.msi", "", "setup.msi"},
      {"HTTPS://github.com/vantorel/vantorel/releases/download/v1/setup.exe", unknown, ""},
      {kPrefix + "v1/../setup.exe", unknown, ""},
      {kPrefix + "v1/set..up.exe", unknown, ""},
      {kPrefix + "v1/set up.exe", unknown, ""},
      {kPrefix.substr(0, kPrefix.size() - 1), unknown, ""},
      {kPrefix, not_installer, ""},
      {kPrefix + "v1/setup.EXE", not_installer, ""},
      {kPrefix + "v1/setup.exe?x=1", not_installer, ""},
      {kPrefix + "v1/setup.exe#top", not_installer, ""},
      {kPrefix + "v1/a%20b.exe", not_installer, ""},
      {kPrefix + "v1/.exe", "", ".exe"},
      {kPrefix + "v1/exe", not_installer, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto target = update::check_install_url(c.url, kPrefix);
    if (c.error.empty()) {
      ASSERT_TRUE(target) << target.error();
      EXPECT_EQ(target->file_name, c.name);
      // Outer white space is dropped from the stored URL too, not just ignored during the check.
      EXPECT_EQ(target->url, std::string(text::trim_unicode_ws(c.url)));
    } else {
      ASSERT_FALSE(target);
      EXPECT_EQ(target.error(), c.error);
    }
  }
}

TEST(ReleaseAsset, NeedsItsAddressSizeAndSha256Digest) {
  const std::string url = kPrefix + "v1/x.exe";
  const std::string hex(64, 'a');
  // Puts an unrelated asset first, so the search has to go past an entry that does not match.
  auto record = [&](const std::string& asset) { return R"({"assets":[{"browser_download_url":"other"},)" + asset + "]}"; };
  // The digest is given in upper case and expected in lower case, so later comparisons can be
  // plain text.
  auto found = cmds::find_asset(
      record(R"({"browser_download_url":")" + url + R"(","size":12,"digest":"sha256:)" + std::string(64, 'A') + R"("})"),
      url);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, 12u);
  EXPECT_EQ(found->sha256_hex, hex);
  // Each asset has one defect: no digest, no size, another hash, a short digest, a negative size,
  // or an address with an extra x, which shows that a matching beginning is not enough.
  for (const std::string& asset :
       {R"({"browser_download_url":")" + url + R"(","size":12})",
        R"({"browser_download_url":")" + url + R"(","digest":"sha256:)" + hex + R"("})",
        R"({"browser_download_url":")" + url + R"(","size":12,"digest":"sha1:)" + hex + R"("})",
        R"({"browser_download_url":")" + url + R"(","size":12,"digest":"sha256:abc"})",
        R"({"browser_download_url":")" + url + R"(","size":-1,"digest":"sha256:)" + hex + R"("})",
        R"({"browser_download_url":")" + url + R"(x","size":12,"digest":"sha256:)" + hex + R"("})"}) {
    SCOPED_TRACE(asset);
    EXPECT_FALSE(cmds::find_asset(record(asset), url));
  }
  // The standard SHA-256 test vector for abc, in lower-case hex.
  EXPECT_EQ(update::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
