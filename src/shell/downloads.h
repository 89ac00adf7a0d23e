// Files the page builds in memory (exports, reports) reach the user's
// Downloads folder as web-view downloads of blob: addresses of the page's own
// origin; every other download is refused. Each one is written to a fresh
// temporary file there and linked in under its suggested name (numbered when
// taken) once complete. The page hears the outcome as the event
// "download-saved" {name, path} or "download-failed" {name, error}.
#pragma once

#include <webkit2/webkit2.h>

#include "ipc/host.h"

namespace shell {

void install_download_handling(WebKitWebContext* context, ipc::Host* host);

}  // namespace shell
