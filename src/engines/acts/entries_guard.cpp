// The guards of the one module (entries.h): what a held entry is judged
// against before any act.
#include "engines/acts/entries_guard.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "platform/file_identity.h"
#include "platform/trash_places.h"
#include "platform/utf8.h"

namespace entries {
namespace fs = std::filesystem;

namespace {

// The folders of one trash, by identity.
struct TrashIds {
  // A folder that could not be identified carries the identity of base here, so each field names a
  // folder that was really found.
  platform::FileIdentity base, files, info;
};

std::optional<platform::FileIdentity> id_of(const fs::path& path) {
  auto id = platform::file_identity(path, false);
  if (!id) return std::nullopt;
  return *id;
}

std::vector<TrashIds> trash_ids(const std::vector<platform::TrashPlace>& places) {
  std::vector<TrashIds> out;
  for (const auto& place : places) {
    auto base = id_of(place.base);
    if (!base) continue;
    // Only a place without a base is skipped; with base found but info missing, the info test
    // simply compares against base.
    out.push_back({*base, id_of(place.base / "files").value_or(*base), id_of(place.base / "info").value_or(*base)});
  }
  return out;
}

bool holds(const std::vector<platform::FileIdentity>& chain, const platform::FileIdentity& id) {
  return std::find(chain.begin(), chain.end(), id) != chain.end();
}

// Components of a path for the protected-folder test: "." and ".." resolved,
// repeated and trailing separators dropped, lower-cased.
std::vector<std::string> folded_components(const fs::path& p) {
  std::vector<std::string> parts;
  // "/Home/Me/x/../Docs/" gives "/", "home", "me", "docs": the root stays a component of its own,
  // so a relative path never matches an absolute one.
  for (const auto& part : fs::path(platform::utf8_lower(p.string())).lexically_normal()) {
    // A trailing separator shows up as an empty last component, and a path that normalizes to the
    // current folder as a lone ".".
    if (part.empty() || part == ".") continue;
    parts.push_back(part.string());
  }
  return parts;
}

// Compares whole components, so "/home/me" covers itself and "/home/me/docs" but not "/home/mel".
// The size test comes first because std::equal would otherwise read past the end of a shorter
// path.
bool is_prefix(const std::vector<std::string>& entry, const std::vector<std::string>& path) {
  return entry.size() <= path.size() && std::equal(entry.begin(), entry.end(), path.begin());
}

// The spellings a path is judged by: as written, and with links resolved where they exist.
std::vector<std::vector<std::string>> spellings(std::string_view text) {
  fs::path p{std::string(text)};
  std::vector<std::vector<std::string>> out{folded_components(p)};
  std::error_code ec;
  // Resolves the part that exists and appends the rest, so a path whose end is missing still gets
  // its links resolved. On an error the written form alone is judged.
  fs::path real = fs::weakly_canonical(p, ec);
  if (!ec && !real.empty()) out.push_back(folded_components(real));
  return out;
}

}  // namespace

std::optional<std::string> unusable_trash_refusal(std::string_view sent,
                                                  const std::vector<platform::TrashPlace>& candidates) {
  const fs::path path = fs::path(std::string(sent)).lexically_normal();
  for (const auto& place : candidates) {
    const auto base = place.base.lexically_normal();
    auto rel = path.lexically_relative(base);
    // For a base "/h/T", "/h/T/files/a" gives "files/a" and the base itself ".", and both go on to
    // the test; "/h/x" gives "../x" and is skipped. The result is empty when one path is relative
    // and the other absolute.
    if (rel.empty() || *rel.begin() == "..") continue;
    auto held = platform::open_trash(place, false);
    if (!held && platform::unusable_trash_error(held.error())) return fmt::format(fmt::runtime(kTrashOwnFolders), sent);
  }
  return std::nullopt;
}

// Identified on the first call and kept, so later changes on disk are not seen. An entry that
// cannot be identified is left out here and is guarded only by its spelling, in protected_refusal.
const std::vector<ProtectedFolder>& Guards::protected_folders() const {
  if (!folders_) {
    folders_.emplace();
    for (const auto& entry : entries_)
      if (auto id = platform::file_identity(entry, true)) folders_->push_back({*id, entry});
  }
  return *folders_;
}

const std::vector<platform::TrashPlace>& Guards::trashes() const {
  if (!trashes_) trashes_ = platform::user_trashes();
  return *trashes_;
}

Guards guards_of(const std::vector<std::string>& protected_entries) { return Guards(protected_entries); }

// Refuses when any spelling of the path equals or lies below any spelling of an entry, so a link
// on either side does not hide the match. A folder above an entry is not refused here.
std::optional<std::string> protected_refusal(std::string_view path, const std::vector<std::string>& entries) {
  auto path_forms = spellings(path);
  for (const auto& entry : entries) {
    for (const auto& entry_form : spellings(entry)) {
      // A form without components, as "." gives, would be a prefix of every path and refuse them
      // all.
      if (entry_form.empty()) continue;
      for (const auto& path_form : path_forms)
        if (is_prefix(entry_form, path_form)) return fmt::format(fmt::runtime(kProtectedFolder), path, entry);
    }
  }
  return std::nullopt;
}

bool holds_a_trash(const platform::FileIdentity& folder, const std::vector<platform::TrashPlace>& places) {
  for (const auto& place : places) {
    auto trash = platform::open_trash(place, false);
    if (!trash) continue;
    if (holds(platform::folder_chain(trash->base), folder)) return true;
  }
  return false;
}

std::string trash_busy_text(const platform::TrashPlace& place) {
  return fmt::format(fmt::runtime(kTrashBusy), place.base.string());
}

// Matches at any depth below files/, since the whole chain of parents is searched. The result
// points into `places` and lasts only as long as that vector is left unchanged.
const platform::TrashPlace* trash_holding(const platform::HeldEntry& held, const std::vector<platform::TrashPlace>& places) {
  const auto chain = platform::folder_chain(held.parent);
  for (const auto& place : places)
    if (auto files = id_of(place.base / "files"); files && holds(chain, *files)) return &place;
  return nullptr;
}

std::optional<std::string> judge(const platform::HeldEntry& held, std::string_view shown, const Guards& guards) {
  auto chain = platform::folder_chain(held.parent);
  // A held folder joins its own chain, so a protected folder is refused itself and not just what
  // lies in it.
  if (held.identity.is_dir) chain.insert(chain.begin(), held.identity);
  for (const auto& folder : guards.protected_folders())
    if (holds(chain, folder.id)) return fmt::format(fmt::runtime(kProtectedFolder), shown, folder.entry);
  const platform::FileIdentity& self = held.identity;
  // The insertion above shifts the parent: for a folder the chain is [self, parent, ...], for a
  // file [parent, ...].
  const std::size_t parent_at = held.identity.is_dir ? 1u : 0u;
  const platform::FileIdentity parent = chain.size() > parent_at ? chain[parent_at] : platform::FileIdentity{};
  for (const auto& ids : trash_ids(guards.trashes())) {
    // Items in files/ may go; the trash, files/, info/ and what info/ holds may not.
    if (self == ids.base || self == ids.files || self == ids.info || parent == ids.base || holds(chain, ids.info))
      return fmt::format(fmt::runtime(kTrashOwnFolders), shown);
  }
  // Nor a folder that holds a trash in use, at any depth.
  if (held.identity.is_dir && holds_a_trash(self, guards.trashes()))
    return fmt::format(fmt::runtime(kTrashOwnFolders), shown);
  return std::nullopt;
}

// Judges the text first, then holds the entry and judges it again by identity, because the name
// may lead elsewhere by the time it is opened. Callers must act on the entry returned, not on the
// path.
std::expected<platform::HeldEntry, std::string> hold(std::string_view path, const Guards& guards) {
  if (auto refusal = guard::path_form_refusal(path)) return std::unexpected(*refusal);
  if (auto refusal = protected_refusal(path, guards.protected_entries())) return std::unexpected(*refusal);
  auto target = guard::check_delete_allowed(path);
  if (!target) return std::unexpected(target.error());
  if (auto refusal = unusable_trash_refusal(path, platform::candidate_trashes())) return std::unexpected(*refusal);
  auto held = guard::hold_target(*target);
  if (!held) return std::unexpected(std::string(kPathChanged));
  if (auto refused = judge(*held, target->path, guards)) return std::unexpected(*refused);
  return std::move(*held);
}

}  // namespace entries
