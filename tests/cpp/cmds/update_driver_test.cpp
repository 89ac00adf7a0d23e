// The update commands through the headless driver against a release service
// that the test serves on 127.0.0.1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/version.h"
#include "engines/update/installer.h"
#include "support/driver_pipe.h"
#include "support/http_server.h"
#include "support/child_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Both are paths below the test server's base address, which the driver gets through
// VANTOREL_RELEASE_BASE; asset names are appended to kDownload.
const std::string kEndpoint = "/repos/vantorel/vantorel/releases/latest";
const std::string kDownload = "/vantorel/vantorel/releases/download/v9/";

// Cuts the reply out of its envelope as raw text, so comparisons cover key order and spacing too.
// A line without a reply comes back whole and so shows up in the failed comparison.
std::string reply_raw(const std::string& line) {
  const std::string marker = R"(,"reply":)";
  auto at = line.find(marker);
  // The last -1 drops the envelope's closing brace: {"id":1,"reply":{}} has 19 characters with the
  // 9-character marker at 7, so 19 - 7 - 9 - 1 = 2 characters remain, {}.
  return at == std::string::npos ? line : line.substr(at + marker.size(), line.size() - at - marker.size() - 1);
}

// Runs one driver with its own config folder, so cases share no stored state. An empty result
// means the driver printed no line, which fails the caller's comparison instead of indexing an
// empty list.
std::string check_once(testsupport::HttpServer& server) {
  testsupport::TempDir config;
  testsupport::ScopedEnv base("VANTOREL_RELEASE_BASE", server.base());
  auto run = testsupport::run_driver({R"({"id":1,"cmd":"check_for_updates"})"}, config.path());
  return run.lines.empty() ? "" : reply_raw(run.lines[0]);
}

TEST(UpdateDriver, CheckReadsTheTagAndRetriesOnce) {
  const std::string version(core::kVersionText);
  // A 200 answer is final even when it has no tag or its body exceeds 10 MiB: one request, and
  // `latest` is null. A 500 or a redirect without a Location is asked for twice. A lowercase "v"
  // is cut from the tag, while "V2" is reported with its capital and still counts as newer.
  struct Case {
    testsupport::HttpServer::Answer answer;
    std::string raw;
    int requests;
  } cases[] = {
      {{200, R"({"tag_name":"v)" + version + R"("})"}, R"({"success":true,"data":{"latest":")" + version + R"(","update_available":false,"version":")" + version + R"("}})", 1},
      {{200, R"({"tag_name":"V2"})"}, R"({"success":true,"data":{"latest":"V2","update_available":true,"version":")" + version + R"("}})", 1},
      {{200, R"({"name":"x"})"}, R"({"success":true,"data":{"latest":null,"update_available":false,"version":")" + version + R"("}})", 1},
      {{500, R"({"tag_name":"v2"})"}, R"({"success":true,"data":{"latest":null,"update_available":false,"version":")" + version + R"("}})", 2},
      // A redirect without a Location leads nowhere: its body is no release record.
      {{302, R"({"tag_name":"v9"})"}, R"({"success":true,"data":{"latest":null,"update_available":false,"version":")" + version + R"("}})", 2},
      {{301, R"({"tag_name":"v9"})"}, R"({"success":true,"data":{"latest":null,"update_available":false,"version":")" + version + R"("}})", 2},
      {{200, R"({"tag_name":"v2","pad":")" + std::string(10 * 1024 * 1024, 'x') + "\"}"},
       R"({"success":true,"data":{"latest":null,"update_available":false,"version":")" + version + R"("}})", 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.raw);
    // A server per case keeps the request count from including the requests of earlier cases.
    testsupport::HttpServer fresh;
    fresh.answer(kEndpoint, c.answer);
    EXPECT_EQ(check_once(fresh), c.raw);
    EXPECT_EQ(fresh.requests(kEndpoint), c.requests);
  }
}

// The driver with its input held open, so only an exit request can end it.
class OpenDriver {
 public:
  OpenDriver(const fs::path& dir, const std::string& base) {
    int in[2];
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // hide the end of input from it. The copy made on descriptor 0 by dup2 does not carry the flag
    // and survives the exec.
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // Output goes to files, so a test can read it while the driver still runs and no full pipe can
    // block the driver.
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "tmp");
    auto set = testsupport::user_folders_under(dir);
    set["VANTOREL_RELEASE_BASE"] = base;
    testsupport::ChildEnv env(set);
    char exe[] = VANTOREL_DRIVER;
    char* argv[] = {exe, nullptr};
    // posix_spawn returns the error number itself, so any nonzero result is a failure.
    if (posix_spawn(&pid_, exe, &actions, nullptr, argv, env.envp()) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    // Holding this end open until the destructor means the driver sees no end of input, so an exit
    // seen by wait_exit is not caused by closed input.
    in_ = in[1];
  }
  ~OpenDriver() {
    // wait_exit sets pid_ to -1 once it has reaped the child. Without this test, kill(-1, SIGKILL)
    // would signal every process the user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) ::close(in_);
  }

  void send(const std::string& line) {
    std::string text = line + "\n";
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on into its
    // own checks.
    ASSERT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The exit code once it ended within `limit`; -1 when it still runs.
  int wait_exit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child is reaped here and its number may be reused, so the destructor must no longer
        // signal it.
        pid_ = -1;
        // Death by signal maps to 128 plus the signal, for example 137 for SIGKILL (9), so a crash
        // cannot pass for exit code 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
};

// A file that does not exist yet reads as an empty string, which lets the polling loops call this
// before the driver has written anything.
std::string read_file(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Release {
  std::string script;
  std::string url;
  json asset;
};

// Serves a shell script under an .exe name and builds the asset record from the same bytes, so
// size and digest match until a test alters them. The caller still has to publish the record at
// kEndpoint.
Release installer_release(testsupport::HttpServer& server, const fs::path& marker) {
  Release r;
  r.script = "#!/bin/sh\necho started > '" + marker.string() + "'\n";
  r.url = server.base() + kDownload + "x.exe";
  r.asset = {{"browser_download_url", r.url}, {"size", r.script.size()}, {"digest", "sha256:" + update::sha256_hex(r.script)}};
  server.answer(kDownload + "x.exe", {200, r.script});
  return r;
}

TEST(UpdateDriver, VerifiedInstallerStartsAndTheProgramExits) {
  testsupport::TempDir dir;
  testsupport::HttpServer server;
  auto release = installer_release(server, dir.path() / "marker");
  server.answer(kEndpoint, {200, json{{"tag_name", "v9"}, {"assets", json::array({release.asset})}}.dump()});
  OpenDriver driver(dir.path(), server.base());
  const auto sent = Clock::now();
  // The blanks around the address are deliberate: the command must accept it despite them.
  driver.send(json{{"id", 1}, {"cmd", "install_update"}, {"args", {{"url", " " + release.url + " "}}}}.dump());
  EXPECT_EQ(driver.wait_exit(std::chrono::seconds(20)), 0);
  // The clock started before the command was sent, so the 1500 ms minimum covers download and
  // checking as well as any delay before the exit.
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(1500));
  EXPECT_EQ(read_file(dir.path() / "out.txt"), R"({"id":1,"reply":{"success":true,"data":{"started":true}}})" "\n");
  // The installer is a process of its own and may write its marker after the driver has ended, so
  // allow it up to 100 * 20 ms = 2 s.
  for (int i = 0; i < 100 && !fs::exists(dir.path() / "marker"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_file(dir.path() / "marker"), "started\n");
  EXPECT_EQ(server.requests(kDownload + "x.exe"), 1);
}

TEST(UpdateDriver, InstallerThatDoesNotMatchItsRecordIsRefused) {
  testsupport::HttpServer server;
  testsupport::TempDir scratch;
  auto release = installer_release(server, scratch.path() / "marker");
  // Each copy differs from the valid record in one field, so each refusal can be traced to that
  // field alone.
  json wrong_digest = release.asset, wrong_size = release.asset, other_asset = release.asset;
  wrong_digest["digest"] = "sha256:" + update::sha256_hex("other");
  wrong_size["size"] = release.script.size() + 1;
  other_asset["browser_download_url"] = release.url + "x";
  for (const json& asset : {wrong_digest, wrong_size, other_asset}) {
    SCOPED_TRACE(asset.dump());
    testsupport::TempDir dir;
    server.answer(kEndpoint, {200, json{{"tag_name", "v9"}, {"assets", json::array({asset})}}.dump()});
    OpenDriver driver(dir.path(), server.base());
    driver.send(json{{"id", 1}, {"cmd", "install_update"}, {"args", {{"url", release.url}}}}.dump());
    // The refusal is logged; the program keeps running and nothing is written.
    for (int i = 0; i < 250 && read_file(dir.path() / "err.txt").find("refused") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(read_file(dir.path() / "err.txt").find("update: refused"), std::string::npos);
    // Here -1 is the wanted result: still running after 300 ms. The wait also gives a wrongly
    // started installer time to leave its marker before the last check.
    EXPECT_EQ(driver.wait_exit(std::chrono::milliseconds(300)), -1);
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
    EXPECT_FALSE(fs::exists(scratch.path() / "marker"));
  }
}

TEST(UpdateDriver, RefusedAddressesTouchNoNetwork) {
  testsupport::TempDir config;
  testsupport::HttpServer server;
  testsupport::ScopedEnv base("VANTOREL_RELEASE_BASE", server.base());
  const std::string good = server.base() + kDownload;
  std::vector<std::string> requests;
  int id = 0;
  // The first three fail the address check: a capital in the owner, a "..", a blank. The last two
  // pass it and fail on the ending, which must be exactly ".exe" in lowercase with no query after
  // it.
  for (const std::string& url : {server.base() + "/Vantorel/vantorel/releases/download/v9/x.exe", good + "../x.exe",
                                 good + "a b.exe", good + "x.EXE", good + "x.exe?y"}) {
    requests.push_back(json{{"id", ++id}, {"cmd", "install_update"}, {"args", {{"url", url}}}}.dump());
  }
  // An address that is not a string is answered with a "reject" instead of a reply, hence the
  // separate check on the sixth line.
  requests.push_back(R"({"id":9,"cmd":"install_update","args":{"url":7}})");
  auto run = testsupport::run_driver(requests, config.path());
  // This has to stop the test on a mismatch, because the checks below index the lines directly.
  ASSERT_EQ(run.lines.size(), 6u);
  const std::string unknown = R"({"success":false,"error":"Refusing unknown update URL"})";
  const std::string not_installer = R"({"success":false,"error":"Refusing non-installer update file"})";
  const std::string expected[] = {unknown, unknown, unknown, not_installer, not_installer};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reply_raw(run.lines[i]), expected[i]);
  EXPECT_NE(run.lines[5].find(R"("reject":)"), std::string::npos);
  EXPECT_EQ(server.requests(kEndpoint), 0);
}

}  // namespace
