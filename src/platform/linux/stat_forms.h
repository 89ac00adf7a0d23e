// The one reading of the kernel's stat and statx records into the
// platform's identity and stamp (file_identity.h): device numbers packed
// as major << 32 | minor, kinds from the mode. Linux layer only.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>

#include "platform/file_identity.h"

namespace platform::linux_stat {

inline std::uint64_t pack(std::uint32_t major_id, std::uint32_t minor_id) {
  return (std::uint64_t{major_id} << 32) | minor_id;
}

inline std::uint64_t device_of(const struct statx& sx) { return pack(sx.stx_dev_major, sx.stx_dev_minor); }
inline std::uint64_t device_of(const struct stat& st) { return pack(major(st.st_dev), minor(st.st_dev)); }

inline EntryKind kind_of_mode(unsigned mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

inline FileIdentity identity_of(const struct stat& st) {
  return {device_of(st), static_cast<std::uint64_t>(st.st_ino), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)};
}

// What a stamp asks statx for.
inline constexpr unsigned kStampMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO | STATX_BTIME;

inline FileStamp stamp_of(const struct statx& sx) {
  FileStamp out;
  out.kind = kind_of_mode(sx.stx_mode);
  out.size = sx.stx_size;
  if (sx.stx_mtime.tv_sec > 0) {
    out.mtime = static_cast<std::uint64_t>(sx.stx_mtime.tv_sec);
    out.mtime_nsec = sx.stx_mtime.tv_nsec;
  }
  if (sx.stx_ctime.tv_sec > 0) {
    out.ctime = static_cast<std::uint64_t>(sx.stx_ctime.tv_sec);
    out.ctime_nsec = sx.stx_ctime.tv_nsec;
  }
  if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec >= 0)
    out.birth_ns = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec;
  out.device = device_of(sx);
  out.inode = sx.stx_ino;
  return out;
}

// Whether `st` describes the entry `id` names.
inline bool is_entry(const struct stat& st, const FileIdentity& id) {
  return device_of(st) == id.device && static_cast<std::uint64_t>(st.st_ino) == id.inode;
}

}  // namespace platform::linux_stat
