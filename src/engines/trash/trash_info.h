// The freedesktop ".trashinfo" record: reading it, writing its fields, and
// turning its local deletion date into the listing's UTC text. Pure.
#pragma once

#include <string>
#include <string_view>

namespace trash {

struct TrashInfo {
  std::string path;           // Path=, percent-decoded; "" when missing or malformed
  std::string deletion_date;  // DeletionDate= as written, "" when missing
};

// Reads the "[Trash Info]" group of a key file (nothing when the text is no
// key file); a key written twice counts by its first line. A relative Path=
// is joined to `top`; with no top (the home trash) it counts as malformed. A
// Path= with a bad escape or a NUL byte is malformed.
TrashInfo parse_trash_info(std::string_view text, std::string_view top);

// "YYYY-MM-DDThh:mm:ss" read as local time, given as "YYYY-MM-DD HH:MM:SS"
// in UTC; "" when malformed or not after 1970-01-01 00:00:00 UTC.
std::string deletion_date_utc(std::string_view local);

// Whole seconds since 1970 written as "YYYY-MM-DD HH:MM:SS" (UTC), "" for 0.
std::string utc_text(std::uint64_t seconds);

}  // namespace trash
