// The one packing of a device number into 64 bits: major << 32 | minor. The
// scan's entries, the mount table, the pseudo file system check and the
// content reader all compare devices in this form, so it is made here only.
// Linux layer only.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>

namespace platform::linux_device {

inline std::uint64_t pack(std::uint32_t major_id, std::uint32_t minor_id) {
  return (std::uint64_t{major_id} << 32) | minor_id;
}

inline std::uint64_t of(const struct statx& sx) { return pack(sx.stx_dev_major, sx.stx_dev_minor); }

inline std::uint64_t of(const struct stat& st) { return pack(major(st.st_dev), minor(st.st_dev)); }

}  // namespace platform::linux_device
