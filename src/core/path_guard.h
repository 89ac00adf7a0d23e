// The checks between a path text from the page and the file system.
//
// validate_user_path: before a command opens, shows or walks a path.
// check_delete_allowed + verify_path_identity: the two halves of the delete
// guard; the first refuses paths that must never be deleted and records the
// identity of the entry, the second proves just before removal that the path
// still leads to that same entry. Any thread; no shared state.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/held_path.h"

namespace guard {

inline constexpr std::string_view kEmptyPath = "Empty path";
inline constexpr std::string_view kNulByte = "Path contains NUL byte";
inline constexpr std::string_view kControlChars = "Path contains control characters";
inline constexpr std::string_view kNotAbsolute = "Only absolute paths are allowed";
inline constexpr std::string_view kDoesNotExist = "Path does not exist";
inline constexpr std::string_view kRefuseHome = "Refusing to delete the home directory";
inline constexpr std::string_view kRefuseRoot = "Refusing to delete a filesystem root";
inline constexpr std::string_view kPathChanged = "Path changed while preparing deletion";
inline constexpr std::string_view kMustBeAbsolute = "Path must be absolute: {}";
inline constexpr std::string_view kDotComponent = "Path must not contain . or ..: {}";

// The path exactly as given (never trimmed: a name may begin or end with
// blanks), or the first failing test's text.
std::expected<std::string, std::string> validate_user_path(std::string_view path);

struct DeleteTarget {
  std::string path;                          // canonical path the deletion acts on
  std::optional<std::uint64_t> device;       // device of the entry (st_dev)
  std::optional<std::uint64_t> inode;        // inode of the entry (st_ino)
  bool is_dir = false;
  bool is_link = false;
};

// "Path must be absolute: {path}" for a path that is not empty and
// does not start with "/": the commands that delete, move or restore refuse
// it before any system call, since it would be resolved against the working
// folder, which the user never chose.
std::optional<std::string> relative_path_refusal(std::string_view path);

// The refusal of a path whose form the commands that delete, move or restore
// never act on, before any system call: "Path must be absolute: {path}"
// (relative_path_refusal), then "Path must not contain . or ..: {path}" for
// a "." or ".." component. The system resolves ".." after the link before
// it, so the text alone cannot tell which entry such a path names: the page
// only ever sends paths without them.
std::optional<std::string> path_form_refusal(std::string_view path);

// The identity record of the entry the path names, or the refusal text:
// "Empty path", the path_form_refusal texts (before any system call),
// "Refusing to delete the home directory", "Refusing to delete a filesystem
// root", "Cannot inspect {path}: {os error}", and "Path must not contain .
// or ..: {path}" for a path ending in "/" whose entry is no folder (the
// system refuses "a.txt/"; a link named so would mean its target). The
// folders on the way are resolved by the system; a final symbolic link is
// the entry itself, never its target, so deleting a link never touches what
// it points to.
std::expected<DeleteTarget, std::string> check_delete_allowed(std::string_view path);

// The recorded entry, reached once from "/" without following any link
// (held_path.h) and proven to be the one recorded: its parent is held for
// the act that follows. Error: the errno of the reach, or ESTALE when the
// path now leads to another entry.
std::expected<platform::HeldEntry, int> hold_target(const DeleteTarget& target);

// True when the record's path still leads to the recorded entry.
bool verify_path_identity(const DeleteTarget& target);

// Component-wise equality: repeated and trailing separators and "." ignored,
// ".." a component of its own, letter case significant.
bool paths_equal(std::string_view a, std::string_view b);

}  // namespace guard
