#include "shell/downloads.h"

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "shell/model/assets.h"
#include "platform/downloads.h"
#include "platform/folders.h"

namespace shell {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The web view writes a download into a file of the program's own folder
// (its path handed over as a URI, which carries text, so a Downloads folder
// whose name is not UTF-8 could not be named to it); the finished file then
// moves into the Downloads folder by its bytes.
struct DownloadState {
  ipc::Host* host = nullptr;
  std::string name;
  fs::path temp;       // the staged file the web view writes
  fs::path downloads;  // the folder it moves into when finished
  bool done = false;   // failed or refused: "finished" has nothing left to do
};

constexpr std::string_view kStagingNotUtf8 = "the program's cache folder {} has a name that is not UTF-8";

constexpr const char* kStateKey = "vantorel-download";

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

void report_failure(DownloadState* st, const std::string& error) {
  st->done = true;
  if (!st->temp.empty()) {
    std::error_code ec;
    fs::remove(st->temp, ec);
    st->temp.clear();
  }
  spdlog::warn("download of {} failed: {}", st->name, error);
  st->host->emit_event("download-failed", json{{"name", st->name}, {"error", error}});
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  DownloadState* st = state_of(download);
  if (!st) return FALSE;
  st->name = platform::plain_file_name(suggested ? suggested : "");
  auto dir = platform::downloads_dir();
  if (!dir) {
    report_failure(st, dir.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  st->downloads = *dir;
  auto temp = platform::create_temp_file_in(core::download_staging_dir());
  if (temp && !g_utf8_validate(temp->c_str(), -1, nullptr)) {
    std::error_code ec;
    fs::remove(*temp, ec);
    temp = std::unexpected(fmt::format(fmt::runtime(kStagingNotUtf8), temp->parent_path().string()));
  }
  if (!temp) {
    report_failure(st, temp.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  st->temp = *temp;
  gchar* uri = g_filename_to_uri(temp->c_str(), nullptr, nullptr);
  // The staged file is ours (made just now with O_EXCL); the web view writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState* st = state_of(download);
  if (!st || st->done) return;
  report_failure(st, error && error->message ? error->message : "download failed");
}

void on_finished(WebKitDownload* download, gpointer) {
  DownloadState* st = state_of(download);
  if (!st || st->done || st->temp.empty()) return;
  st->done = true;
  auto saved = platform::move_in_under_free_name(st->temp, st->downloads, st->name);
  st->temp.clear();
  if (!saved) {
    st->done = false;
    report_failure(st, saved.error());
    return;
  }
  spdlog::info("saved download {}", saved->string());
  st->host->emit_event("download-saved", json{{"name", st->name}, {"path", saved->string()}});
}

bool from_own_page(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri && std::string_view(uri).starts_with("blob:" + std::string(assets::kOrigin) + "/");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer host) {
  if (!from_own_page(download)) {
    spdlog::warn("refused a download that is not the page's own");
    webkit_download_cancel(download);
    return;
  }
  auto* st = new DownloadState{static_cast<ipc::Host*>(host), "download", {}, {}, false};
  g_object_set_data_full(G_OBJECT(download), kStateKey, st, [](gpointer p) {
    auto* s = static_cast<DownloadState*>(p);
    if (!s->temp.empty()) {
      std::error_code ec;
      fs::remove(s->temp, ec);
    }
    delete s;
  });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void install_download_handling(WebKitWebContext* context, ipc::Host* host) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), host);
}

}  // namespace shell
