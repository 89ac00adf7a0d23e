// The holding and judging half of the one module (entries.h), for its own
// acts: a path reached and held once, then judged on what is held.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/acts/entries.h"

namespace entries {

// The entry at `path`, exactly as sent, held and judged: the path's form,
// the protected folders by their text, the delete guard (home, root, the
// entry as it is now: core/path_guard.h), a trash the user may not use on
// the way; then, on what is held, the protected folders by identity and
// the Trash's own folders and records. Errors: those texts, kPathChanged
// when the path leads elsewhere by the time it is held.
std::expected<platform::HeldEntry, std::string> hold(std::string_view path, const Guards& guards);

// The refusal of what the held entry is or lies in, judged on identities:
// a protected folder, or a trash's own folders and records; `shown` names
// it in the text.
std::optional<std::string> judge(const platform::HeldEntry& held, std::string_view shown, const Guards& guards);

// The trash whose files/ folder holds the held entry at any depth (it is
// in the Trash already), or null.
const platform::TrashPlace* trash_holding(const platform::HeldEntry& held,
                                          const std::vector<platform::TrashPlace>& places);

}  // namespace entries
