// A restore ended after each of its steps (by its own step hook, as the end
// of the process would end it: nothing taken back), then the Trash listed as
// the next start would: each item is exactly once in the Trash or at its
// destination, the old entry intact or replaced, nothing of the restore's
// left hidden. Across volumes the tests run again in a private mount
// namespace, where a bind mount makes a second volume (a rename across it
// fails with EXDEV) that can also go away and come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/context.h"
#include "engines/trash/restore.h"
#include "engines/trash/restore_journal.h"
#include "engines/trash/trash_list.h"
#include "support/driver_pipe.h"
#include "support/self_run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using trash::RestoreStep;

constexpr std::uint64_t kNow = 1700000000;
constexpr const char* kInNamespace = "VT_RESTORE_STEPS_IN_NAMESPACE";
constexpr std::string_view kHidden = ".vantorel-restore-";
// The restore's own folder beside the destination: a private folder's name.
constexpr std::string_view kOwnFolder = ".vt-";

// A name a restore gives what it sets aside or makes for itself.
bool ours(const std::string& name) { return name.starts_with(kHidden) || name.starts_with(kOwnFolder); }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Whether this run is the one in a private mount namespace, where it may mount.
bool in_namespace() { return std::getenv(kInNamespace) != nullptr; }

// Runs `test` of this binary again in a private mount namespace; its output
// when it failed, "" when it passed, nullopt when no namespace is allowed here.
std::optional<std::string> run_in_namespace(const std::string& test, const fs::path& out) {
  if (!sh("unshare -m --propagation private true")) return std::nullopt;
  const std::string cmd = "unshare -m --propagation private env " + std::string(kInNamespace) + "=1 " +
                          testsupport::self_run(test) + " >\"" + out.string() + "\" 2>&1";
  if (std::system(cmd.c_str()) == 0) return std::string();
  return read_file(out);
}

std::vector<std::string> hidden_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (ours(e.path().filename().string())) out.push_back(e.path().string());
  return out;
}

// An entry made by the tests: a file, or a folder of two files, whose
// content names it.
void make_entry(const fs::path& at, const std::string& tag, bool folder) {
  if (!folder) {
    std::ofstream(at, std::ios::binary) << tag;
    return;
  }
  fs::create_directories(at / "sub");
  std::ofstream(at / "top") << tag;
  std::ofstream(at / "sub/inner") << tag << "-inner";
}

bool is_entry(const fs::path& at, const std::string& tag, bool folder) {
  std::error_code ec;
  const auto kind = fs::symlink_status(at, ec).type();
  if (!folder) return kind == fs::file_type::regular && read_file(at) == tag;
  if (kind != fs::file_type::directory) return false;
  std::size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(at, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    ++n;
  return n == 3 && read_file(at / "top") == tag && read_file(at / "sub/inner") == tag + "-inner";
}

// A home, a trash and a destination folder; across volumes the destination
// lies on a bind mount of a folder beside it.
struct World {
  testsupport::TempDir dir;
  fs::path trash = dir.path() / "data/Trash";
  fs::path dest;  // where the restore's destination folder is seen
  fs::path real;  // the same folder seen without the mount (== dest on one volume)
  trash::RestoreContext ctx;

  explicit World(bool cross) {
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    fs::create_directories(dir.path() / "home");
    real = dir.path() / (cross ? "vol-real" : "dest");
    dest = dir.path() / "dest";
    fs::create_directories(real);
    fs::create_directories(dest);
    if (cross) mounted = sh("mount --bind \"" + real.string() + "\" \"" + dest.string() + "\"");
    ctx.trashes = {{trash, {}, true}};
    ctx.home = (dir.path() / "home").string();
    ctx.now_seconds = kNow;
  }
  ~World() {
    if (mounted) (void)sh("umount -l \"" + dest.string() + "\"");
  }
  bool mount_away() { return sh("umount \"" + dest.string() + "\""); }
  bool mount_back() { return sh("mount --bind \"" + real.string() + "\" \"" + dest.string() + "\""); }

  // The item N in the Trash, its record naming dest/L.
  fs::path add_item(const std::string& name, const std::string& tag, bool folder) const {
    make_entry(trash / "files" / name, tag, folder);
    std::ofstream(trash / "info" / (name + ".trashinfo"))
        << "[Trash Info]\nPath=" << (dest / name).string() << "\nDeletionDate=2024-02-26T08:41:29\n";
    return trash / "files" / name;
  }
  std::vector<trash::TrashItem> listing() const { return trash::list_items(ctx.trashes); }

  bool mounted = false;
};

struct Scenario {
  const char* label;
  bool cross;
  bool overwrite;
  bool folder;
};

const Scenario kScenarios[] = {
    {"one volume, a file", false, false, false},         {"one volume, a folder", false, false, true},
    {"one volume, overwrite a file", false, true, false}, {"one volume, overwrite a folder", false, true, true},
    {"across volumes, a file", true, false, false},       {"across volumes, a folder", true, false, true},
    {"across volumes, overwrite a file", true, true, false}, {"across volumes, overwrite a folder", true, true, true},
};

using Point = std::pair<RestoreStep, bool>;

// Every hook point a whole restore of the scenario passes, in order.
std::vector<Point> hook_points(const Scenario& s) {
  std::vector<RestoreStep> steps{RestoreStep::set_aside, RestoreStep::make_own, RestoreStep::move_in};
  if (s.cross) steps.push_back(RestoreStep::copy_in);
  for (auto st : {RestoreStep::place, RestoreStep::clear_old, RestoreStep::leave_trash}) steps.push_back(st);
  std::vector<Point> out;
  for (auto st : steps) {
    out.push_back({st, false});
    out.push_back({st, true});
  }
  return out;
}

std::string point_label(const Point& p) {
  return std::string(trash::kStepNames[static_cast<std::size_t>(p.first)]) + (p.second ? " ended" : " begun");
}

constexpr const char* kItem = "doc";

// A world for the scenario with its item in the Trash (and, to overwrite, an
// old entry at its destination); none when the second volume cannot be made.
std::unique_ptr<World> scenario_world(const Scenario& s) {
  auto w = std::make_unique<World>(s.cross);
  if (s.cross && !w->mounted) {
    ADD_FAILURE() << "the bind mount for a second volume could not be made";
    return nullptr;
  }
  (void)w->add_item(kItem, "new", s.folder);
  if (s.overwrite) make_entry(w->dest / kItem, "old", s.folder);
  return w;
}

// What must hold once a restore of the scenario's item ended somewhere and
// the Trash was listed (`listed`: the paths the listing gave): the item
// exactly once in the Trash or at its destination, the old entry intact or
// replaced, nothing of the restore's hidden. What is back in the Trash is
// then restored again by `restore_again` (its error; "" once done), once.
void check_listed(const World& w, const Scenario& s, const std::vector<std::string>& listed,
                  const std::function<std::string()>& restore_again) {
  const fs::path item = w.trash / "files" / kItem;
  const fs::path dest = w.dest / kItem;
  const bool in_trash = is_entry(item, "new", s.folder);
  const bool at_dest = is_entry(dest, "new", s.folder);
  EXPECT_NE(in_trash, at_dest) << "in the Trash: " << in_trash << ", at its place: " << at_dest;
  EXPECT_EQ(fs::exists(w.trash / "info" / (std::string(kItem) + ".trashinfo")), in_trash);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), item.string()), in_trash ? 1 : 0);
  if (s.overwrite && in_trash) {
    EXPECT_TRUE(is_entry(dest, "old", s.folder)) << "the old entry was not left whole";
  }
  std::set<std::string> visible;
  for (const auto& e : fs::directory_iterator(w.dest)) visible.insert(e.path().filename().string());
  EXPECT_EQ(visible, at_dest || s.overwrite ? std::set<std::string>{kItem} : std::set<std::string>{})
      << "something was left beside the destination";
  EXPECT_EQ(hidden_in(w.trash / "files"), std::vector<std::string>{});
  EXPECT_EQ(hidden_in(w.trash / "info"), std::vector<std::string>{});

  if (in_trash) {
    EXPECT_EQ(restore_again(), "");
    EXPECT_TRUE(is_entry(dest, "new", s.folder));
    EXPECT_FALSE(fs::exists(fs::symlink_status(item)));
    EXPECT_EQ(hidden_in(w.dest), std::vector<std::string>{});
  }
}

trash::RestoreRequest scenario_request(const World& w, const Scenario& s) {
  return {(w.trash / "files" / kItem).string(), (w.dest / kItem).string(), s.overwrite ? "overwrite" : ""};
}

// One scenario ended at `stop` (or run whole when no point matches), then
// listed; checks what must hold. Gives the hook points the run passed.
std::vector<Point> end_and_list(const Scenario& s, std::size_t stop) {
  auto w = scenario_world(s);
  if (!w) return {};
  std::vector<Point> passed;
  w->ctx.step_hook = [&](RestoreStep step, bool ended) {
    passed.push_back({step, ended});
    return passed.size() - 1 == stop;
  };
  auto done = trash::restore_item(scenario_request(*w, s), w->ctx);
  const bool ended = !done && done.error() == trash::kEndedByHook;
  if (!ended) {
    EXPECT_TRUE(done.has_value()) << (done ? std::string() : done.error());
  }
  w->ctx.step_hook = nullptr;
  std::vector<std::string> listed;
  for (const auto& row : w->listing()) listed.push_back(row.path);
  check_listed(*w, s, listed, [&] {
    auto again = trash::restore_item(scenario_request(*w, s), w->ctx);
    return again ? std::string() : again.error();
  });
  return passed;
}

void every_step_of_every_scenario(bool cross) {
  for (const auto& s : kScenarios) {
    if (s.cross != cross) continue;
    SCOPED_TRACE(s.label);
    const auto whole = hook_points(s);
    for (std::size_t stop = 0;; ++stop) {
      SCOPED_TRACE(stop < whole.size() ? "ended at " + point_label(whole[stop]) : std::string("run whole"));
      const auto passed = end_and_list(s, stop);
      if (stop >= whole.size()) {
        EXPECT_EQ(passed, whole) << "the restore did not take the steps its scenario has";
        break;
      }
      ASSERT_GT(passed.size(), stop);
      EXPECT_EQ(passed[stop], whole[stop]);
    }
  }
}

TEST(RestoreSteps, EndedAfterAnyStepTheNextListingLeavesEachItemOnce) {
  if (in_namespace()) return every_step_of_every_scenario(true);
  every_step_of_every_scenario(false);
  testsupport::TempDir out;
  auto failed = run_in_namespace("RestoreSteps.EndedAfterAnyStepTheNextListingLeavesEachItemOnce", out.path() / "out");
  if (!failed) GTEST_SKIP() << "across volumes: a private mount namespace (unshare -m) is not allowed here";
  EXPECT_EQ(*failed, "") << "across volumes";
}

// The same scenarios through the driver, ended at each hook point n as a
// kill there would end it (VANTOREL_DRIVER_RESTORE_STOP=n), then listed by
// the next driver: each build's driver, the sanitizer build's and the
// release build's when the tree has one.
struct Driver {
  const char* label;
  fs::path program;
};

const Driver kDrivers[] = {{"sanitizer", VANTOREL_DRIVER}, {"release", VANTOREL_RELEASE_DRIVER}};

std::string request_line(const nlohmann::json& args) {
  return nlohmann::json{{"id", 1}, {"cmd", "restore_trash"}, {"args", args}}.dump();
}

// The driver's restore of the scenario ended at hook point `n` (1-based; one
// past the last: run whole), then the Trash listed by a driver of its own.
void driver_end_and_list(const Driver& d, const Scenario& s, std::size_t n, bool whole) {
  auto w = scenario_world(s);
  if (!w) return;
  const auto req = scenario_request(*w, s);
  const nlohmann::json args{{"trashPath", req.trash_path}, {"originalPath", *req.original_path}, {"strategy", *req.strategy}};
  testsupport::DriverOptions options{.config_home = w->dir.path() / "config",
                                     .env = {{"HOME", *w->ctx.home}, {"XDG_DATA_HOME", (w->dir.path() / "data").string()}},
                                     .wrapper = {},
                                     .driver = d.program};
  auto stopping = options;
  stopping.env["VANTOREL_DRIVER_RESTORE_STOP"] = std::to_string(n);
  const auto run = testsupport::run_driver({request_line(args)}, stopping);
  std::vector<std::string> replies;
  for (const auto& line : run.lines)
    if (line.starts_with(R"({"id":1)")) replies.push_back(line);
  if (whole) {
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(replies.size(), 1u);
    for (const auto& line : replies) EXPECT_TRUE(nlohmann::json::parse(line)["reply"].value("success", false)) << line;
  } else {
    EXPECT_EQ(run.exit_code, cmds::kRestoreStopExit) << "the driver did not end at the hook point";
    EXPECT_EQ(replies, std::vector<std::string>{}) << "the driver answered a restore it was to end in";
  }

  testsupport::DriverSession next(options);
  const auto rows = next.call("list_trash");
  ASSERT_TRUE(rows.reply.value("success", false)) << rows.raw;
  std::vector<std::string> listed;
  for (const auto& row : rows.reply["data"]) listed.push_back(row["path"].get<std::string>());
  check_listed(*w, s, listed, [&] {
    auto again = next.call("restore_trash", args);
    return again.reply.value("success", false) ? std::string() : again.raw + again.reject.value_or("");
  });
  EXPECT_EQ(next.finish(), 0);
}

// Gives the drivers that are not built, each with the reason.
std::vector<std::string> every_step_through_the_drivers(bool cross) {
  std::vector<std::string> missing;
  for (const auto& d : kDrivers) {
    if (!fs::exists(d.program)) {
      missing.push_back(std::string(d.label) + " driver not built (" + d.program.string() + ")");
      continue;
    }
    SCOPED_TRACE(d.label);
    for (const auto& s : kScenarios) {
      if (s.cross != cross) continue;
      SCOPED_TRACE(s.label);
      const auto points = hook_points(s);
      for (std::size_t n = 1; n <= points.size() + 1; ++n) {
        const bool whole = n > points.size();
        SCOPED_TRACE(whole ? std::string("run whole") : "ended at " + point_label(points[n - 1]));
        driver_end_and_list(d, s, n, whole);
      }
    }
  }
  return missing;
}

TEST(RestoreSteps, ADriverEndedAtAnyStepLeavesEachItemOnceForTheNextListing) {
  const char* name = "RestoreSteps.ADriverEndedAtAnyStepLeavesEachItemOnceForTheNextListing";
  if (in_namespace()) return (void)every_step_through_the_drivers(true);
  const auto missing = every_step_through_the_drivers(false);
  testsupport::TempDir out;
  auto failed = run_in_namespace(name, out.path() / "out");
  if (failed) {
    EXPECT_EQ(*failed, "") << "across volumes";
  }
  std::string skipped;
  for (const auto& m : missing) skipped += m + "; ";
  if (!failed) skipped += "across volumes: a private mount namespace (unshare -m) is not allowed here";
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A journal's own leftovers: the file it is written to first, never
// renamed into place. Only these go; files that merely look like them
// stay, and a journal that is empty (damaged: a journal is flushed whole
// before its rename) is kept aside under a name that is not replayed.
TEST(RestoreSteps, TheListingRemovesWhatAJournalLeftAndNothingElse) {
  World w(false);
  const fs::path info = w.trash / "info";
  std::ofstream(info / ".vantorel-restore-1700000000-0.journal.new") << "[Vantorel Restore]\nStep=set_aside\nIte";
  std::ofstream(info / ".vantorel-restore-1700000000-1.journal");
  std::ofstream(info / ".vantorel-restore-1700000000-2.journal.new") << "[Vantorel Res";
  const std::pair<std::string, std::string> kept[] = {
      {".vantorel-restore-1700000000-3.journal.new", "my own notes"},
      {".vantorel-restore-x-0.journal.new", ""},
      {".vantorel-restore-1700000000-4.journal.new.txt", ""},
      {"notes.journal.new", ""},
  };
  for (const auto& [name, text] : kept) std::ofstream(info / name) << text;
  fs::create_directories(info / ".vantorel-restore-1700000000-5.journal.new");
  (void)w.listing();
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(info)) left.insert(e.path().filename().string());
  std::set<std::string> want{".vantorel-restore-1700000000-5.journal.new", ".vantorel-restore-1700000000-1.journal.unreadable"};
  for (const auto& [name, text] : kept) want.insert(name);
  EXPECT_EQ(left, want);
  for (const auto& [name, text] : kept) EXPECT_EQ(read_file(info / name), text);
}

// The destination's volume away when the Trash is listed: the journal stays,
// nothing is decided on a guess, and once the volume is back the restore is
// taken back or finished.
void volume_away_and_back() {
  struct Case {
    Point stop;
    bool lands;  // the item ends at its destination (else back in the Trash)
  };
  const Case cases[] = {
      {{RestoreStep::copy_in, true}, false},
      {{RestoreStep::place, false}, false},
      {{RestoreStep::place, true}, true},
      {{RestoreStep::clear_old, false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(point_label(c.stop));
    World w(true);
    ASSERT_TRUE(w.mounted);
    const fs::path item = w.add_item("box", "new", true);
    const fs::path dest = w.dest / "box";
    w.ctx.step_hook = [&](RestoreStep step, bool ended) { return Point{step, ended} == c.stop; };
    auto done = trash::restore_item({item.string(), dest.string(), ""}, w.ctx);
    ASSERT_FALSE(done.has_value());
    ASSERT_EQ(done.error(), trash::kEndedByHook);
    w.ctx.step_hook = nullptr;

    ASSERT_TRUE(w.mount_away());
    auto rows = w.listing();
    std::vector<std::string> journals;
    for (const auto& e : fs::directory_iterator(w.trash / "info"))
      if (trash::journal_name(e.path().filename().string(), false)) journals.push_back(e.path().string());
    EXPECT_EQ(journals.size(), 1u) << "the journal went while its volume was away";
    // Meanwhile an item that may not have left keeps one row, under its own
    // name and with the place it came from, that names an entry that is
    // there; one that had left the Trash has none.
    ASSERT_EQ(rows.size(), c.stop.first > RestoreStep::place ? 0u : 1u);
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].name, "box");
      EXPECT_EQ(rows[0].original_path, dest.string());
      EXPECT_TRUE(fs::exists(fs::symlink_status(rows[0].path))) << rows[0].path;
    }

    ASSERT_TRUE(w.mount_back());
    rows = w.listing();
    EXPECT_EQ(is_entry(item, "new", true), !c.lands);
    EXPECT_EQ(is_entry(dest, "new", true), c.lands);
    EXPECT_EQ(fs::exists(w.trash / "info/box.trashinfo"), !c.lands);
    EXPECT_EQ(hidden_in(w.real), std::vector<std::string>{}) << "the restore's own folder stayed hidden";
    EXPECT_EQ(hidden_in(w.trash / "files"), std::vector<std::string>{});
    EXPECT_EQ(hidden_in(w.trash / "info"), std::vector<std::string>{});
  }
}

TEST(RestoreSteps, AJournalWaitsForItsVolumeToComeBack) {
  if (in_namespace()) return volume_away_and_back();
  testsupport::TempDir out;
  auto failed = run_in_namespace("RestoreSteps.AJournalWaitsForItsVolumeToComeBack", out.path() / "out");
  if (!failed) GTEST_SKIP() << "a private mount namespace (unshare -m) is not allowed here";
  EXPECT_EQ(*failed, "");
}

// Once the item stands in place the restore has happened: what of the old
// entry cannot be removed (here a file made immutable after the checks)
// stays beside it under the name the reply gives.
TEST(RestoreSteps, WhatOfTheOldEntryCannotGoIsKeptInViewAndTheRestoreHolds) {
  World w(false);
  const fs::path item = w.add_item("doc", "new", true);
  const fs::path dest = w.dest / "doc";
  make_entry(dest, "old", true);
  std::string fixed;
  w.ctx.step_hook = [&](RestoreStep step, bool ended) {
    if (step != RestoreStep::place || !ended) return false;
    for (const auto& own : hidden_in(w.dest)) {
      fixed = own + "/item/sub/inner";
      if (!sh("chattr +i \"" + fixed + "\"")) fixed.clear();
    }
    return false;
  };
  auto done = trash::restore_item({item.string(), dest.string(), "overwrite"}, w.ctx);
  if (fixed.empty()) GTEST_SKIP() << "chattr +i needs CAP_LINUX_IMMUTABLE and a file system that keeps it";
  const fs::path kept = w.dest / "doc_1700000000";
  (void)sh("chattr -i \"" + (kept / "sub/inner").string() + "\"");
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->dest, dest.string());
  EXPECT_EQ(done->kept, kept.string());
  EXPECT_TRUE(is_entry(dest, "new", true));
  EXPECT_EQ(read_file(kept / "sub/inner"), "old-inner");
  EXPECT_FALSE(fs::exists(fs::symlink_status(item)));
  EXPECT_FALSE(fs::exists(w.trash / "info/doc.trashinfo"));
  EXPECT_EQ(hidden_in(w.dest), std::vector<std::string>{});
  EXPECT_EQ(hidden_in(w.trash / "info"), std::vector<std::string>{});
}

}  // namespace
