/*
 * Takes an installer's web address through to a running installer. check_install_url turns the
 * address into an InstallTarget, which start_installer_thread moves into a detached thread running
 * download_and_run_installer. That thread downloads the file, compares its size and SHA-256 with
 * the release record, writes it to disk, starts it and then asks the program to exit. Once the
 * thread runs, a failure ends the attempt with a log line and reaches no caller.
 */
#include "engines/update/installer.h"

#include <algorithm>
#include <thread>

#include <openssl/evp.h>
#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "core/text.h"
#include "platform/detached_thread.h"
#include "platform/http.h"
#include "platform/private_files.h"
#include "platform/shared_library.h"

namespace update {

namespace {

constexpr std::string_view kInstallerSuffixes[] = {".exe", ".msi"};
// 256 KiB is apart from the download's size: the body is held in a heap string, not on this stack.
constexpr std::size_t kThreadStack = 256 * 1024;

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// OpenSSL's digests are loaded by the first installer checked, not with the
// program: the library is large, and mapping and relocating it before main
// at every start served only the few runs that install an update.
struct Digests {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
};

// The static's initializer runs once, even with concurrent callers. A failed load is kept as null
// too, so it is not tried again before the program restarts.
const Digests* digests() {
  static const Digests* const loaded = []() -> const Digests* {
    auto library = platform::open_library("libcrypto.so.3");
    if (!library) {
      spdlog::warn("update: the digest library cannot be loaded: {}", library.error());
      return nullptr;
    }
    static Digests found;
    found.digest = reinterpret_cast<decltype(&EVP_Digest)>(platform::library_function(*library, "EVP_Digest"));
    found.sha256 = reinterpret_cast<decltype(&EVP_sha256)>(platform::library_function(*library, "EVP_sha256"));
    if (!found.digest || !found.sha256) {
      spdlog::warn("update: the digest library lacks EVP_Digest or EVP_sha256");
      return nullptr;
    }
    return &found;
  }();
  return loaded;
}

}  // namespace

// The name is what follows the last '/': an address ending in "/v2/app-1.2.exe" gives
// "app-1.2.exe". It later becomes part of a local file name, hence the narrow character set.
// Suffixes are matched by case, so "app.EXE" is refused, as is "app.exe?x=1", which does not end
// in a suffix.
std::expected<InstallTarget, std::string> check_install_url(std::string_view url, std::string_view download_prefix) {
  const std::string_view address = text::trim_unicode_ws(url);
  if (!address.starts_with(download_prefix) || address.find("..") != std::string_view::npos ||
      address.find(' ') != std::string_view::npos)
    return std::unexpected(std::string(kUnknownUrl));
  const std::string_view name = address.substr(address.rfind('/') + 1);
  const bool installer = std::any_of(std::begin(kInstallerSuffixes), std::end(kInstallerSuffixes),
                                     [&](std::string_view s) { return name.size() >= s.size() && name.ends_with(s); });
  if (!installer || !std::all_of(name.begin(), name.end(), name_char)) return std::unexpected(std::string(kNotInstaller));
  return InstallTarget{std::string(address), std::string(name)};
}

// Gives "" when the library is missing or the digest fails, so callers must not take an empty
// result for a digest.
std::string sha256_hex(std::string_view bytes) {
  const Digests* lib = digests();
  if (!lib) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (lib->digest(bytes.data(), bytes.size(), digest, &length, lib->sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xa7 gives "a7". The letters are lower case, and the comparison with
    // the record's digest is exact.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xf]);
  }
  return out;
}

void download_and_run_installer(const InstallTarget& target, const ReleaseAddresses& at, const AssetReader& find_asset,
                                const std::function<void()>& request_exit) {
  auto record = fetch_release_record(at);
  if (!record) return spdlog::warn("update: refused {}: the release record could not be read", target.url);
  auto asset = find_asset(*record, target.url);
  if (!asset) return spdlog::warn("update: refused {}: no asset with a size and a SHA-256 digest", target.url);
  auto body = platform::http_get({target.url, kDownloadTimeout, kMaxBody, std::string(core::kProductName)});
  if (!body) return spdlog::warn("update: download of {} failed: {}", target.url, body.error().text);
  if (body->empty()) return spdlog::warn("update: download of {} was empty", target.url);
  // The size is compared first, so a body of the wrong length is refused without being hashed.
  if (body->size() != asset->size || sha256_hex(*body) != asset->sha256_hex)
    return spdlog::warn("update: refused {}: size or SHA-256 differs from the release record", target.url);
  auto file = platform::write_private_file(kFilePrefix, std::string(kFilePrefix) + target.file_name, *body);
  if (!file) return spdlog::warn("update: could not write the installer: {}", file.error());
  if (!platform::start_in_new_session(*file)) return spdlog::warn("update: could not start {}", file->string());
  spdlog::info("update: started {}", file->string());
  std::this_thread::sleep_for(kExitDelay);
  // Called on the detached thread, and only after the installer has started; every earlier return
  // leaves the program running.
  request_exit();
}

// The arguments are moved into the thread's closure because the work outlives this call. The
// result tells of starting the thread, not of the download.
std::expected<void, std::string> start_installer_thread(InstallTarget target, ReleaseAddresses at,
                                                        AssetReader find_asset, std::function<void()> request_exit) {
  return platform::spawn_detached_thread(
      "vt-update", kThreadStack,
      [target = std::move(target), at = std::move(at), find_asset = std::move(find_asset),
       request_exit = std::move(request_exit)] { download_and_run_installer(target, at, find_asset, request_exit); });
}

}  // namespace update
