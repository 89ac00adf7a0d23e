// The font files the decoder's SVG text may be drawn in: every file
// fontconfig lists, readable after the lock-down, and no other file. The
// kernel's Landlock confines the process to reading those files alone
// (one read-only rule for each, made on the file held once it was found a
// regular file that begins as a font, reached without a magic link and,
// through a link, only in a font folder or among the system's files: a
// list older than its folders opens nothing else); the
// filter (sandbox.h) then lets the process open a file for reading only,
// which Landlock refuses for any file but a font. On a kernel without
// Landlock nothing is opened after the lock-down, and text is drawn only
// in the fonts the warm-up opened (warm_up.h). Decoder process only,
// before the lock-down, while it runs one thread.
#pragma once

#include <cstddef>

namespace decoder {

// Font files given a rule at most: each is a small record in the kernel,
// made from a descriptor opened and closed at once (none is kept). A
// listed path that leads to no font file is left out, and said on the log.
inline constexpr std::size_t kMostFontFiles = 10000;

// Confines the process to reading the font files fontconfig lists (at most
// kMostFontFiles of them). True when it did: only then may the filter let
// files be opened. False, said on the log, when the kernel has no Landlock,
// the process runs more than this thread (a rule binds only the threads
// started after it), or a step failed; the process is then confined by the
// filter alone.
bool confine_to_font_files();

}  // namespace decoder
