// Where the file system has no RENAME_NOREPLACE (NFS, many FUSE file
// systems answer EINVAL), a move must still never replace what another
// program puts at the new name meanwhile. A child process stands for such
// a file system: a seccomp filter answers EINVAL to every renameat2 with
// flags. While it moves an entry to the Trash, another program's file is
// linked at the name in the Trash at the worst instant: the moment the
// move's own rename or link to that name is about to run (the filter
// hands each such call to this process first, which links the file and
// lets the call go on). That file must stay, and the entry still go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engines/acts/entries.h"
#include "engines/trash/restore.h"
#include "engines/trash/trash_list.h"
#include "platform/act_journal.h"
#include "platform/held_path.h"
#include "platform/remover.h"
#include "support/fuse_volume.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

int race_tries() {
  for (const char* name : {"VT_RACE_TRIES", "VT_ACT_RACE_TRIES"})
    if (const char* env = std::getenv(name)) return std::atoi(env);
  return 200;
}

// From here on, renameat2 with any flag fails with EINVAL in this process,
// as on a file system that has none, and every renameat and linkat waits
// for the listener this gives (-1 on failure) to let it go on.
int without_rename_flags() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 2, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
}

// The path text at `address` in the memory of `pid`.
std::string text_in(pid_t pid, std::uint64_t address) {
  std::ifstream mem("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  mem.seekg(static_cast<std::streamoff>(address));
  std::string out;
  std::getline(mem, out, '\0');
  return out;
}

// Lets each renameat and linkat of the child go on, until it ends; before
// the first whose new name is `name` in a folder called "files", links
// `theirs` there. True when it did.
bool link_before_the_call(pid_t child, int listener, const std::string& name, const fs::path& files, const fs::path& theirs) {
  bool linked = false;
  for (;;) {
    pollfd fd{listener, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0 || (fd.revents & (POLLHUP | POLLERR))) return linked;
    seccomp_notif req{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) return linked;
    // renameat(olddirfd, old, newdirfd, new), linkat(olddirfd, old, newdirfd, new, flags): the new name is the 4th.
    const fs::path to = text_in(child, req.data.args[3]);
    if (!linked && to.filename() == name) linked = ::link(theirs.c_str(), (files / name).c_str()) == 0;
    seccomp_notif_resp resp{};
    resp.id = req.id;
    resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    (void)::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
  }
}

std::uint64_t links_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_nlink : 0;
}

// Runs `act` in a child that first puts itself under `filter` (which gives
// its seccomp listener, -1 on failure), while `watch(child, listener)`
// answers the child's calls from here. Gives the child's exit code (0 when
// `act` held, 2 when nothing could be held, 3 when the filter failed) and
// what the watch gave.
template <typename Watch>
auto run_watched(int (*filter)(), const fs::path& b, bool (*act)(const platform::HeldEntry&), Watch watch) {
  using Seen = decltype(watch(pid_t{}, 0));
  struct Result {
    int code = -1;
    Seen seen{};
  } result;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return result;
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    ::close(pipe_fds[0]);
    const int listener = filter();
    (void)!::write(pipe_fds[1], &listener, sizeof listener);
    if (listener < 0) ::_exit(3);
    auto held = platform::reach_entry(b.string());
    if (!held) ::_exit(2);
    ::_exit(act(*held) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  int child_listener = -1;
  (void)!::read(pipe_fds[0], &child_listener, sizeof child_listener);
  ::close(pipe_fds[0]);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  const int listener = child_listener < 0 || pidfd < 0 ? -1 : static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, child_listener, 0));
  if (listener >= 0) result.seen = watch(child, listener);
  if (listener >= 0) ::close(listener);
  if (pidfd >= 0) ::close(pidfd);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A temporary home whose data and config folders are its own, with an
// empty Trash.
struct TrashHome {
  TempDir dir;
  fs::path top = fs::canonical(dir.path());
  ScopedEnv data{"XDG_DATA_HOME", (top / "data").string()};
  ScopedEnv config{"XDG_CONFIG_HOME", (top / "config").string()};
  fs::path trash = top / "data/Trash";
  TrashHome() {
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
  }
};

bool to_trash(const platform::HeldEntry& held) { return static_cast<bool>(entries::move_held_to_trash(held)); }
bool removed(const platform::HeldEntry& held) { return static_cast<bool>(entries::remove(held)); }

TEST(NoRenameFlags, AMoveToTheTrashNeverReplacesWhatAppearsAtItsNewName) {
  TrashHome home;
  const fs::path& top = home.top;
  const fs::path& trash = home.trash;
  const int tries = race_tries() / 10;
  int raced = 0, replaced = 0, moved = 0;
  for (int k = 0; k < tries; ++k) {
    const std::string name = "b" + std::to_string(k);
    const fs::path b = top / "src" / name;
    const fs::path theirs = top / ("theirs-" + std::to_string(k));
    fs::create_directories(b.parent_path());
    std::ofstream(b) << "B";
    std::ofstream(theirs) << "C";
    const auto run = run_watched(without_rename_flags, b, to_trash, [&](pid_t child, int listener) {
      return link_before_the_call(child, listener, name, trash / "files", theirs);
    });
    ASSERT_NE(run.code, 3) << "no seccomp listener here";
    ASSERT_GE(run.code, 0) << "the child did not end by itself";
    const bool linked = run.seen;
    raced += linked;
    moved += run.code == 0 && !fs::exists(b);
    // Theirs keeps both its names: the link in the Trash was never replaced.
    if (linked && links_of(theirs) != 2) ++replaced;
  }
  std::cout << "[ race ] a move to the Trash without RENAME_NOREPLACE: of " << tries << " tries " << raced
            << " met a link at the name just before the call, " << moved << " moved, " << replaced << " replaced\n";
  EXPECT_EQ(replaced, 0) << "another program's file at the new name was replaced";
  EXPECT_EQ(raced, tries) << "the link did not come before every call: this run proves less";
  EXPECT_EQ(moved, tries) << "a move that found its name taken did not take another";
}


// From here on, every mkdirat, renameat, renameat2 and linkat of this
// process waits for the listener this gives (-1 on failure).
int calls_handed_over() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mkdirat, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
}

// Answers the child's calls as a file system that takes names of at most
// `max` bytes: a new name longer than that fails with ENAMETOOLONG. Gives
// how many were refused.
int as_short_names(pid_t child, int listener, std::size_t max) {
  int refused = 0;
  for (;;) {
    pollfd fd{listener, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0 || (fd.revents & (POLLHUP | POLLERR))) return refused;
    seccomp_notif req{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) return refused;
    const std::uint64_t at = req.data.nr == __NR_mkdirat ? req.data.args[1] : req.data.args[3];
    const bool too_long = fs::path(text_in(child, at)).filename().string().size() > max;
    seccomp_notif_resp resp{};
    resp.id = req.id;
    if (too_long) {
      resp.error = -ENAMETOOLONG;
      ++refused;
    } else {
      resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    }
    (void)::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
  }
}

// Some FUSE and older file systems take names of 30 bytes at most: a
// removal there works whole, with no name of its own too long, and never
// empties a folder only to fail after.
TEST(ShortNames, ARemovalWorksWhereNamesHaveThirtyBytesAtMost) {
  TempDir dir;
  const fs::path top = fs::canonical(dir.path());
  ScopedEnv config("XDG_CONFIG_HOME", (top / "config").string());
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "a file");
    const fs::path b = top / "vol" / "b";
    if (folder) {
      fs::create_directories(b / "sub");
      std::ofstream(b / "one") << "1";
      std::ofstream(b / "sub/two") << "2";
    } else {
      fs::create_directories(b.parent_path());
      std::ofstream(b) << "B";
    }
    const auto run = run_watched(calls_handed_over, b, removed,
                                 [](pid_t child, int listener) { return as_short_names(child, listener, 30); });
    ASSERT_NE(run.code, 3) << "no seccomp listener here";
    EXPECT_EQ(run.seen, 0) << "a name of the removal's own is longer than 30 bytes";
    EXPECT_EQ(run.code, 0) << "the removal failed";
    EXPECT_FALSE(fs::exists(fs::symlink_status(b)));
    EXPECT_TRUE(fs::is_empty(top / "vol"));
    fs::remove_all(top / "vol");
  }
}

// From here on, renameat2 with any flag fails with EINVAL in this process,
// as on a file system that has none, and every openat waits for the
// listener this gives (-1 on failure) to let it go on.
int opens_handed_over_without_rename_flags() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 6, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
}

// Lets each openat of the child go on, until it ends; before the first that
// opens a private folder of the program's (a name beginning ".vt-"),
// exchanges `theirs` (a folder of another program, in the same folder)
// with it. True when it did.
bool swap_before_the_open(pid_t child, int listener, const fs::path& theirs) {
  bool swapped = false;
  for (;;) {
    pollfd fd{listener, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0 || (fd.revents & (POLLHUP | POLLERR))) return swapped;
    seccomp_notif req{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) return swapped;
    // openat(dirfd, path, flags): the name is the 2nd.
    const std::string name = text_in(child, req.data.args[1]);
    if (!swapped && name.starts_with(".vt-") && name.find('/') == std::string::npos) {
      std::error_code ec;
      const fs::path at = fs::read_symlink("/proc/" + std::to_string(child) + "/fd/" + std::to_string(static_cast<int>(req.data.args[0])), ec);
      if (!ec) swapped = ::renameat2(AT_FDCWD, theirs.c_str(), AT_FDCWD, (at / name).c_str(), RENAME_EXCHANGE) == 0;
    }
    seccomp_notif_resp resp{};
    resp.id = req.id;
    resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    (void)::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
  }
}

// Where the file system has no RENAME_NOREPLACE, the removal takes its entry
// into its private folder with a plain rename. Another program that puts
// a folder of its own, holding a file under the name the entry would take
// there, in place of that private folder the instant before the removal
// opens it: the removal never takes that folder for its own, the other
// program's file is never replaced, and the entry is still removed.
TEST(NoRenameFlags, ARemovalNeverTakesAnotherFolderForItsOwn) {
  TempDir dir;
  const fs::path top = fs::canonical(dir.path());
  ScopedEnv config("XDG_CONFIG_HOME", (top / "config").string());
  const fs::path b = top / "vol" / "b";
  const fs::path theirs = top / "vol" / "theirs";
  const fs::path kept = top / "kept";
  fs::create_directories(theirs);
  std::ofstream(b) << "B";
  std::ofstream(kept) << "theirs";
  ASSERT_EQ(::link(kept.c_str(), (theirs / std::string(platform::kPrivateInner)).c_str()), 0);
  const auto run = run_watched(opens_handed_over_without_rename_flags, b, removed,
                               [&](pid_t child, int listener) { return swap_before_the_open(child, listener, theirs); });
  ASSERT_NE(run.code, 3) << "no seccomp listener here";
  ASSERT_TRUE(run.seen) << "the other folder never met the removal's: this run proves nothing";
  EXPECT_EQ(links_of(kept), 2u) << "the other program's file was replaced";
  EXPECT_EQ(run.code, 0) << "the removal failed";
  EXPECT_FALSE(fs::exists(fs::symlink_status(b)));
  // What the removal left for the next start is put right, and the other
  // program's folder, under whatever name, keeps what it holds.
  entries::finish_interrupted_acts();
  int holding = 0;
  for (const auto& e : fs::directory_iterator(top / "vol"))
    if (e.is_directory() && fs::exists(e.path() / std::string(platform::kPrivateInner))) ++holding;
  EXPECT_EQ(holding, 1);
  EXPECT_EQ(links_of(kept), 2u);
}

// From here on, renameat2 with any flag fails with EINVAL in this process,
// and, with `no_links`, linkat with EPERM: a file system with neither
// (exFAT or FAT through FUSE, SMB without Unix extensions). 0 once set.
int without_flags_or_links(bool no_links) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 2),
      BPF_STMT(BPF_JMP | BPF_JA, no_links ? 0u : 4u),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog));
}

// Runs `act` on `b` in a child under without_flags_or_links(`no_links`),
// ended at the act's point `end_at` when given: its exit code (0 when the
// act held, 1 when it failed, 2 when nothing could be held, 3 when the
// filter failed, 9 when it was ended at the point).
int run_without(bool no_links, const fs::path& b, bool (*act)(const platform::HeldEntry&), bool end_at_link) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (end_at_link)
      platform::set_act_point_hook([](std::string_view point) {
        if (point == "linked") ::_exit(9);
      });
    if (without_flags_or_links(no_links) != 0) ::_exit(3);
    auto held = platform::reach_entry(b.string());
    if (!held) ::_exit(2);
    ::_exit(act(*held) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names in `dir` that begin ".vt-".
int ours_in(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().starts_with(".vt-");
  return n;
}

// A file system with neither RENAME_NOREPLACE nor hard links: a move to
// the Trash that cannot be made safely is refused with the file where it
// was, whole, and nothing of ours left beside it, now or after the next
// start's repair. A folder still moves (a folder renamed over an empty one
// made for it).
TEST(NoRenameFlags, WithoutHardLinksARefusedMoveLeavesTheFileAtItsPlace) {
  TrashHome home;
  const fs::path& top = home.top;
  const fs::path& trash = home.trash;
  fs::create_directories(top / "src/folder");
  std::ofstream(top / "src/b") << "B";
  const int code = run_without(true, top / "src/b", to_trash, false);
  ASSERT_NE(code, 3) << "no seccomp filter here";
  EXPECT_EQ(code, 1) << "the move did not answer a refusal";
  EXPECT_EQ(testsupport::slurp(top / "src/b"), "B");
  EXPECT_EQ(ours_in(top / "src"), 0);
  EXPECT_TRUE(fs::is_empty(trash / "files"));
  EXPECT_TRUE(fs::is_empty(trash / "info"));
  entries::finish_interrupted_acts();
  EXPECT_EQ(testsupport::slurp(top / "src/b"), "B");
  EXPECT_EQ(ours_in(top / "src"), 0);
  EXPECT_EQ(run_without(true, top / "src/folder", to_trash, false), 0) << "a folder did not move";
  EXPECT_TRUE(fs::is_directory(trash / "files/folder"));
  EXPECT_EQ(ours_in(top / "src"), 0);
}

// Without RENAME_NOREPLACE a file moves to the Trash by a link at its new
// name and the unlink of its name in our private folder. A process ended
// between the two leaves one file under two names: the next start's repair
// leaves it in one place, once.
TEST(NoRenameFlags, AKillBetweenTheLinkAndTheUnlinkLeavesOneCopyInOnePlace) {
  TrashHome home;
  const fs::path& top = home.top;
  const fs::path& trash = home.trash;
  fs::create_directories(top / "src");
  std::ofstream(top / "src/b") << "B";
  ASSERT_EQ(run_without(false, top / "src/b", to_trash, true), 9) << "the move never reached its link";
  entries::finish_interrupted_acts();
  const bool in_trash = fs::exists(trash / "files/b"), at_place = fs::exists(top / "src/b");
  EXPECT_NE(in_trash, at_place) << "in the Trash: " << in_trash << ", at its place: " << at_place;
  EXPECT_EQ(links_of(in_trash ? trash / "files/b" : top / "src/b"), 1u);
  EXPECT_EQ(fs::exists(trash / "info/b.trashinfo"), in_trash);
  EXPECT_EQ(ours_in(top / "src"), 0);
}

// Restores `item` of the home Trash of `home` to `original` (as the page
// sends it) in a child under without_flags_or_links(`no_links`): its exit
// code (0 when the restore answered success, 1 when it failed, 3 when the
// filter failed); the reply's error goes to the test's output.
int restore_without(bool no_links, const TrashHome& home, const fs::path& item, const fs::path& original) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (without_flags_or_links(no_links) != 0) ::_exit(3);
    trash::RestoreContext ctx;
    ctx.trashes = {{home.trash, {}, true}};
    ctx.home = (home.top / "home").string();
    ctx.now_seconds = 1700000000;
    auto done = trash::restore_item({item.string(), original.string(), std::nullopt}, ctx);
    if (!done) std::cerr << "restore of " << item << ": " << done.error() << "\n";
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the desktop writes for an item it puts in the Trash.
void desktop_record(const fs::path& trash, const std::string& name, const fs::path& original) {
  std::ofstream(trash / "info" / (name + ".trashinfo"))
      << "[Trash Info]\nPath=" << original.string() << "\nDeletionDate=2026-01-02T03:04:05\n";
}

// On a file system with neither RENAME_NOREPLACE nor hard links, every item
// of the user's Trash restores: a file and a folder the desktop put there,
// a folder this program moved there, and a file whose place is taken again
// (beside it under a new name, what took the place untouched). Each leaves
// the Trash with its record, and nothing of ours stays anywhere, now or
// after the next start's repair.
TEST(NoRenameFlags, WithoutHardLinksEveryItemOfTheTrashRestores) {
  TrashHome home;
  const fs::path& top = home.top;
  const fs::path& trash = home.trash;
  fs::create_directories(top / "home");
  fs::create_directories(top / "src/folder/sub");
  std::ofstream(top / "src/folder/sub/two") << "2";
  ASSERT_EQ(run_without(true, top / "src/folder", to_trash, false), 0) << "the folder did not move to the Trash";
  fs::create_directories(trash / "files/album/inner");
  std::ofstream(trash / "files/album/inner/photo") << "photo";
  desktop_record(trash, "album", top / "src/album");
  std::ofstream(trash / "files/note.txt") << "note";
  desktop_record(trash, "note.txt", top / "src/note.txt");
  std::ofstream(trash / "files/taken.txt") << "old";
  desktop_record(trash, "taken.txt", top / "src/taken.txt");
  std::ofstream(top / "src/taken.txt") << "new";

  struct Case {
    std::string item;
    fs::path lands;
    std::string file;  // a file of the item, relative to where it lands, and its content
    std::string content;
  };
  const Case cases[] = {
      {"folder", top / "src/folder", "sub/two", "2"},
      {"album", top / "src/album", "inner/photo", "photo"},
      {"note.txt", top / "src/note.txt", "", "note"},
      {"taken.txt", top / "src/taken_1700000000.txt", "", "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const fs::path original = c.item == "taken.txt" ? top / "src/taken.txt" : c.lands;
    const int code = restore_without(true, home, trash / "files" / c.item, original);
    ASSERT_NE(code, 3) << "no seccomp filter here";
    EXPECT_EQ(code, 0) << "the restore did not answer success";
    EXPECT_EQ(testsupport::slurp(c.file.empty() ? c.lands : c.lands / c.file), c.content);
    EXPECT_FALSE(fs::exists(fs::symlink_status(trash / "files" / c.item)));
    EXPECT_FALSE(fs::exists(trash / "info" / (c.item + ".trashinfo")));
  }
  EXPECT_EQ(testsupport::slurp(top / "src/taken.txt"), "new");
  const auto nothing_of_ours = [&] {
    EXPECT_EQ(ours_in(top / "src"), 0);
    EXPECT_TRUE(fs::is_empty(trash / "files"));
    EXPECT_TRUE(fs::is_empty(trash / "info"));
  };
  nothing_of_ours();
  entries::finish_interrupted_acts();
  trash::repair_interrupted_restores({trash, {}, true});
  nothing_of_ours();
}

// Names of ours in `dir`: private folders, a restore's aside names and
// journals.
std::vector<std::string> ours_named_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".vt-") || name.starts_with(".vantorel-")) out.push_back(it->path().string());
  }
  return out;
}

// The instants a child has passed, and the one it ends at (exit code 9).
int g_seen = 0;
int g_end_at = 0;
void count_instant() {
  if (++g_seen == g_end_at) ::_exit(9);
}

// Where a sweep of restore kills runs: the folder the item comes from
// (`top`/src), the Trash it lies in, and the user's home and config.
struct KillPlace {
  fs::path top;
  platform::TrashPlace trash;
  fs::path home;
};

// One restore of an item of `at`'s Trash (a file, or a folder with
// `folder`) back to `at`.top/src/b, in a child under
// without_flags_or_links(true), ended at each of its instants in turn (each
// point where an act of it stands between two calls, and each step begun
// or ended) as a kill would end it, until a run ends by itself. After each,
// the next start must leave the item once, whole, either at its place (no
// row) or in the Trash with its record (one row); nothing of ours, no
// journal and no empty placeholder anywhere; and what is back in the Trash
// must then restore to its own place. Adds to `kills` and `faults`.
void sweep_restore_kills(const KillPlace& at, bool folder, int& kills, std::vector<std::string>& faults) {
  const fs::path trash = at.trash.base;
  const fs::path item = trash / "files/b";
  const fs::path place = at.top / "src/b";
  const auto whole = [&](const fs::path& p) {
    return folder ? testsupport::slurp(p / "sub/two") == "2"
                  : fs::is_regular_file(fs::symlink_status(p)) && testsupport::slurp(p) == "B";
  };
  const auto context = [&] {
    trash::RestoreContext ctx;
    ctx.trashes = {at.trash};
    ctx.home = at.home.string();
    ctx.now_seconds = 1700000000;
    return ctx;
  };
  for (int stop = 1;; ++stop) {
    fs::remove_all(at.top / "src");
    fs::remove_all(trash);
    fs::create_directories(at.top / "src");
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    fs::permissions(trash, fs::perms::owner_all);
    if (folder) {
      fs::create_directories(item / "sub");
      std::ofstream(item / "sub/two") << "2";
    } else {
      std::ofstream(item) << "B";
    }
    desktop_record(trash, "b", place);
    const pid_t child = ::fork();
    if (child < 0) return faults.push_back("no child");
    if (child == 0) {
      g_end_at = stop;
      platform::set_act_point_hook([](std::string_view) { count_instant(); });
      if (without_flags_or_links(true) != 0) ::_exit(3);
      auto ctx = context();
      ctx.step_hook = [](trash::RestoreStep, bool) {
        count_instant();
        return false;
      };
      auto done = trash::restore_item({item.string(), place.string(), std::nullopt}, ctx);
      if (!done) std::cerr << "restore: " << done.error() << "\n";
      ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 3) return faults.push_back("no seccomp filter here");
    const std::string where = std::string(folder ? "a folder" : "a file") + " ended at instant " + std::to_string(stop) + ": ";
    if (code != 9 && code != 0) faults.push_back(where + "the restore failed");
    kills += code == 9;
    // The next start.
    entries::finish_interrupted_acts();
    trash::repair_interrupted_restores(at.trash);
    int rows = 0;
    for (const auto& row : trash::list_items({at.trash})) rows += row.path == item.string();
    const bool in_trash = whole(item), at_place = whole(place);
    if (in_trash == at_place)
      faults.push_back(where + "in the Trash " + std::to_string(in_trash) + ", at its place " + std::to_string(at_place));
    if (rows != (in_trash ? 1 : 0)) faults.push_back(where + std::to_string(rows) + " rows");
    if (fs::exists(trash / "info/b.trashinfo") != in_trash) faults.push_back(where + "the record does not go with the item");
    if (in_trash && fs::exists(fs::symlink_status(place))) faults.push_back(where + "a placeholder stays at the item's place");
    for (const fs::path& dir : {at.top / "src", trash / "files", trash / "info"})
      for (const auto& name : ours_named_in(dir)) faults.push_back(where + "left " + name);
    const fs::path acts = at.home.parent_path() / "config/vantorel/acts";
    if (fs::exists(acts) && !fs::is_empty(acts)) faults.push_back(where + "a journal left");
    // Restored again (here, where the file system has its flags: the
    // instants are the child's), it lands at its own place.
    if (in_trash && code == 9) {
      auto again = trash::restore_item({item.string(), place.string(), std::nullopt}, context());
      if (!again || !whole(place)) faults.push_back(where + "the item did not restore to its place afterwards");
    }
    if (code != 9) break;
  }
}

// A restore without rename flags or links killed anywhere, on this
// machine's own volume (the file system's calls imitated).
TEST(NoRenameFlags, WithoutHardLinksARestoreKilledAnywhereLeavesNothingForTheNextStart) {
  TrashHome home;
  const KillPlace at{home.top, {home.trash, {}, true}, home.top / "home"};
  fs::create_directories(at.home);
  int kills = 0;
  std::vector<std::string> faults;
  for (const bool folder : {false, true}) sweep_restore_kills(at, folder, kills, faults);
  std::cout << "[ kill ] a restore without rename flags or links: " << kills << " kills, " << faults.size() << " faults\n";
  EXPECT_GT(kills, 0);
  EXPECT_EQ(faults, std::vector<std::string>{});
}

// The same on the FUSE volumes users plug in, which have no rename flags
// of their own (links refused too, as above), with the item in the
// volume's Trash: a folder on a bindfs view, a file on ntfs-3g, each
// volume mounted once for its whole sweep.
TEST(NoRenameFlags, WithoutHardLinksARestoreKilledAnywhereOnFuseVolumesLeavesNothing) {
  struct Case {
    testsupport::FuseVolume::Kind kind;
    bool folder;
  };
  std::vector<std::string> skipped;
  for (const Case c : {Case{testsupport::FuseVolume::Kind::Bind, true}, Case{testsupport::FuseVolume::Kind::Ntfs, false}}) {
    const std::string name = testsupport::kind_name(c.kind);
    SCOPED_TRACE(name);
    auto vol = testsupport::FuseVolume::make(c.kind);
    if (!vol) {
      skipped.push_back(name + ": " + vol.error());
      continue;
    }
    TempDir dir;
    const fs::path own = fs::canonical(dir.path());
    ScopedEnv config("XDG_CONFIG_HOME", (own / "config").string());
    ScopedEnv data("XDG_DATA_HOME", (own / "data").string());
    const fs::path root = (*vol)->root();
    const KillPlace at{root, {root / (".Trash-" + std::to_string(::getuid())), root, false}, own / "home"};
    fs::create_directories(at.home);
    int kills = 0;
    std::vector<std::string> faults;
    sweep_restore_kills(at, c.folder, kills, faults);
    std::cout << "[ kill ] a restore on " << name << " without links: " << kills << " kills, " << faults.size() << " faults\n";
    EXPECT_GT(kills, 0);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
  if (!skipped.empty()) {
    std::string why;
    for (const auto& s : skipped) why += s + "; ";
    GTEST_SKIP() << why;
  }
}

}  // namespace
