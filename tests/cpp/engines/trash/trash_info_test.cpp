/*
 * Checks how a trash record is read and how its times are written: record text becomes a path and
 * a date, and a local date or a count of seconds becomes UTC text. Each test is a table of input
 * and expected result, in which a value that is missing or refused shows as an empty string. The
 * date test changes the process-wide TZ, so the zone has to be reloaded after every change.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "engines/trash/trash_info.h"
#include "support/temp_dir.h"

namespace {

TEST(TrashInfo, ReadsPathAndDateOfTheTrashInfoGroup) {
  struct Case {
    std::string text, top, path, date;
  };
  // Escapes are decoded once: %25c becomes %c and is not read again as an escape. A relative path
  // needs a top folder, so docs/x under /mnt/vol gives /mnt/vol/docs/x.
  const Case cases[] = {
      {"[Trash Info]\nPath=/home/u/a%20b%25c%C3%A9.txt\nDeletionDate=2024-02-26T08:41:29\n", "",
       "/home/u/a b%cé.txt", "2024-02-26T08:41:29"},
      {"[Trash Info]\r\nPath=docs/x\r\nDeletionDate=2024-01-01T00:00:00\r\n", "/mnt/vol", "/mnt/vol/docs/x",
       "2024-01-01T00:00:00"},
      {"[Trash Info]\nPath=docs/x\n", "", "", ""},                          // relative in the home trash
      {"[Trash Info]\nPath=/a%2\n", "", "", ""},                            // broken escape
      {"[Trash Info]\nPath=/a%zz\n", "", "", ""},
      {"[Trash Info]\nPath=/a%00b\n", "", "", ""},                          // NUL byte
      {"[Other]\nPath=/not/this\n[Trash Info]\nPath=/this\n", "", "/this", ""},
      {"Path=/outside/a/group\n", "", "", ""},
      // A key written twice counts by its first line, whatever follows it.
      {"[Trash Info]\nPath=/first\nDeletionDate=2024-01-01T00:00:00\nPath=/second\nDeletionDate=2025-01-01T00:00:00\n",
       "", "/first", "2024-01-01T00:00:00"},
      {"[Trash Info]\r\nPath=/first\r\nPath=/second\r\n", "", "/first", ""},
      {"[Trash Info]\nPath=/a%2\nPath=/fine\n", "", "", ""},           // a broken first one is not replaced
      {"[Trash Info]\nPathname=/not\n#Path=/not\nPath=/this\n", "", "/this", ""},
      {"[Trash Info]\n[Other]\nPath=/not/this\n", "", "", ""},
      {"[Trash Info]\nDeletionDate=2024-01-01T00:00:00\n[Trash Info]\nPath=/merged\n", "", "/merged",
       "2024-01-01T00:00:00"},
      {"[Trash Info]\nnot a key file line\nPath=/x\n", "", "", ""},  // not a key file: nothing
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto info = trash::parse_trash_info(c.text, c.top);
    EXPECT_EQ(info.path, c.path);
    EXPECT_EQ(info.deletion_date, c.date);
  }
}

TEST(TrashInfo, TurnsTheLocalDeletionDateIntoUtcText) {
  // Second zero of 1970 gives empty text, just like a malformed date, while one second later is a
  // real time.
  const std::pair<std::string, std::string> in_utc[] = {
      {"2024-02-26T08:41:29", "2024-02-26 08:41:29"},
      {"1970-01-01T00:00:01", "1970-01-01 00:00:01"},
      {"1970-01-01T00:00:00", ""},
      {"2024-02-26 08:41:29", ""},
      {"2024-13-01T00:00:00", ""},
      {"garbage", ""},
      {"", ""},
  };
  {
    testsupport::ScopedEnv tz("TZ", "UTC");
    // The C library takes up a changed TZ reliably only through tzset.
    tzset();
    for (const auto& [local, utc] : in_utc) {
      SCOPED_TRACE(local);
      EXPECT_EQ(trash::deletion_date_utc(local), utc);
    }
  }
  {
    // Central European winter time is one hour ahead of UTC.
    testsupport::ScopedEnv tz("TZ", "CET-1");
    // A POSIX zone string gives the offset to add to local time to reach UTC, hence the minus:
    // 09:41:29 less one hour is 08:41:29.
    tzset();
    EXPECT_EQ(trash::deletion_date_utc("2024-02-26T09:41:29"), "2024-02-26 08:41:29");
  }
  // Runs once both ScopedEnv blocks have closed, so CET-1 does not linger in the C library for
  // later tests.
  tzset();
}

TEST(TrashInfo, WritesSecondsSince1970AsUtcText) {
  // 86399 is 24 * 3600 - 1, the last second of the first day. Years above 9999 keep all their
  // digits.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, ""},
      {1, "1970-01-01 00:00:01"},
      {86399, "1970-01-01 23:59:59"},
      {951868799, "2000-02-29 23:59:59"},
      {1709164800, "2024-02-29 00:00:00"},
      {253402300800, "10000-01-01 00:00:00"},
      {1030000000000, "34609-05-27 07:06:40"},  // past the largest std::chrono::year
      {UINT64_MAX / 10000000, "60425-05-28 05:36:10"},
  };
  for (const auto& [seconds, text] : cases) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(trash::utc_text(seconds), text);
  }
}

}  // namespace
