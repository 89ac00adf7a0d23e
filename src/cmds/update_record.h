// Reading the release record (the JSON text the release service answers
// with): the version it names and the asset an address points at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engines/update/installer.h"

namespace cmds {

// The version named by a release record's "tag_name", leading "v"s removed;
// none when the text is not a JSON object with a text "tag_name".
std::optional<std::string> tag_version(std::string_view body);

// The asset of `record` whose "browser_download_url" equals `url`, with a
// "size" and a "digest" of "sha256:" and 64 hex digits; none otherwise.
std::optional<update::Asset> find_asset(std::string_view record, std::string_view url);

}  // namespace cmds
