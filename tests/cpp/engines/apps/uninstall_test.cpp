/*
 * Runs uninstall_app from a registry key to its final message. A Job supplies a registry file in a
 * temporary folder, a fake process runner and a sleep function that only records, so the long wait
 * for an entry to vanish takes no time. Success depends on the entry or package being gone, not on
 * the exit code alone; tests therefore use on_start to rewrite the registry while the
 * "uninstaller" runs. The seed has to be written before run() is called.
 */
#include <gtest/gtest.h>

#include "engines/apps/fake_runner.h"
#include "engines/apps/registry_seed.h"
#include "engines/apps/uninstall.h"
#include "support/temp_dir.h"

namespace {

using testsupport::kHklm64;
using testsupport::kHkcu;
using nlohmann::json;

// A failed job's message is this text, then a reason in parentheses if there is one, then kHint.
const std::string kStill = "Uninstaller finished, but the app is still installed";
const std::string kHint = ". It may require administrator rights or user interaction.";
// A well-formed product code: 38 bytes with braces, groups of 8-4-4-4-12 hexadecimal digits, here
// in mixed case because both cases are accepted.
const std::string kCode = "{12345678-9ABC-DEF0-1234-56789abcdef0}";

// config is declared before xdg, whose initializer needs its path. The fake and the recorded
// sleeps belong to the Job, so a test can inspect them after run().
struct Job {
  testsupport::TempDir config;
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
  testsupport::FakeRunner fake;
  std::vector<std::chrono::milliseconds> sleeps;

  std::string run(const std::string& name, const std::string& key, bool store = false, bool admin = false) {
    // The sleep function returns at once and notes the requested time; it refers to this Job and
    // is used only during the call below.
    apps::UninstallEnv env{fake.runner(), [this](std::chrono::milliseconds d) { sleeps.push_back(d); }};
    auto r = apps::uninstall_app({name, key, store, admin}, env);
    return r ? "ok" : r.error();
  }
  std::vector<std::string> programs() const {
    std::vector<std::string> out;
    for (const auto& s : fake.started()) out.push_back(s.program);
    return out;
  }
};

std::string app_key(const std::string& sub) { return std::string("HKLM\\") + kHklm64 + "\\" + sub; }

// The entry is never removed, so even 3010 and 1641, which count as success, end in a failure.
// They add no reason, while code 5 puts its message in parentheses.
TEST(UninstallJob, ExitCodesWhileTheEntryStays) {
  const std::pair<std::int32_t, std::string> cases[] = {
      {3010, kStill + kHint},
      {1641, kStill + kHint},
      {5, kStill + " (Uninstaller exited with code 5)" + kHint},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    Job j;
    testsupport::RegistrySeed().entry("HKLM", kHklm64, "App", {{"DisplayName", "App"}, {"UninstallString", "/opt/app/un /S"}})
        .write(j.config);
    j.fake.exits("cmd.exe", code);
    EXPECT_EQ(j.run("App", app_key("App")), text);
    // The job gives up after 39 pauses of 500 ms, 19.5 seconds in real use.
    EXPECT_EQ(j.sleeps, std::vector<std::chrono::milliseconds>(39, std::chrono::milliseconds(500)));
    EXPECT_EQ(j.fake.started().at(0).args, (std::vector<std::string>{"/C", "/opt/app/un /S"}));
  }
}

TEST(UninstallJob, CommandLinesComeFromTheEntryNotTheCaller) {
  Job j;
  testsupport::RegistrySeed seed;
  // The quiet line holds only blanks and is passed over; the normal line is used with its outer
  // blanks trimmed.
  seed.entry("HKLM", kHklm64, "App", {{"DisplayName", "App"}, {"QuietUninstallString", "   "},
                                       {"UninstallString", "  /opt/app/un --quiet "}});
  seed.write(j.config);
  // The uninstaller removes its own entry: the first presence test finds it gone.
  j.fake.exits("cmd.exe", 0);
  j.fake.on_start([&](const std::string&) { testsupport::RegistrySeed().write(j.config); });
  EXPECT_EQ(j.run("App", app_key("App")), "ok");
  EXPECT_TRUE(j.sleeps.empty());
  EXPECT_EQ(j.fake.started().at(0).args, (std::vector<std::string>{"/C", "/opt/app/un --quiet"}));
}

// Only hive, known Uninstall root and a single subkey form a valid key. A hive in lower case, a
// foreign root, a deeper path and ".." are refused, so a caller cannot point the job at a command
// stored elsewhere.
TEST(UninstallJob, KeysOfAnyOtherFormRunNothing) {
  const std::string cases[] = {
      "",
      "hklm\\" + std::string(kHklm64) + "\\App",
      "HKLM\\SOFTWARE\\Evil\\App",
      app_key("App\\Deeper"),
      "HKCU\\" + std::string(kHklm64) + "\\..\\App",
  };
  for (const auto& key : cases) {
    SCOPED_TRACE(key);
    Job j;
    // A real entry with a command is present, so a key that was matched too loosely would start
    // cmd.exe and fail the test.
    testsupport::RegistrySeed().entry("HKLM", kHklm64, "App", {{"DisplayName", "App"}, {"UninstallString", "/opt/x /S"}})
        .write(j.config);
    EXPECT_EQ(j.run("App", key), "No uninstall command is available for this app.");
    EXPECT_EQ(j.programs(), std::vector<std::string>{"powershell.exe"});  // the Store query, which cannot start here
    EXPECT_TRUE(j.sleeps.empty());
  }
}

// With no entry there is nothing to run: the job reports success and starts no process.
TEST(UninstallJob, AMissingEntryIsAlreadyGone) {
  Job j;
  testsupport::RegistrySeed().write(j.config);
  EXPECT_EQ(j.run("App", app_key("App")), "ok");
  EXPECT_TRUE(j.fake.started().empty());
}

TEST(UninstallJob, WindowsInstallerThenElevatedScript) {
  Job j;
  // The stored line uses /I, which would install or repair; only the product code is taken from
  // it, and the job builds its own /x line.
  testsupport::RegistrySeed().entry("HKLM", kHklm64, "M", {{"DisplayName", "M"}, {"UninstallString", "MsiExec.exe /I" + kCode}})
      .write(j.config);
  j.fake.exits("msiexec.exe", 1603).exits("powershell.exe", 0);
  // The entry survives msiexec.exe and goes only when PowerShell starts, so the job can succeed
  // only through its second, elevated attempt.
  j.fake.on_start([&](const std::string& p) {
    if (p == "powershell.exe") testsupport::RegistrySeed().write(j.config);
  });
  EXPECT_EQ(j.run("M", app_key("M")), "ok");
  ASSERT_EQ(j.programs(), (std::vector<std::string>{"msiexec.exe", "powershell.exe"}));
  EXPECT_EQ(j.fake.started()[0].args, (std::vector<std::string>{"/x", kCode, "/qn", "/norestart"}));
  // Argument 5 is the script, the one after -Command.
  EXPECT_EQ(j.fake.started()[1].args.at(5),
            "$p = Start-Process -FilePath 'msiexec.exe' -ArgumentList '/x " + kCode +
                " /qn /norestart' -Verb RunAs -Wait -PassThru; if ($p.ExitCode -eq 0 -or $p.ExitCode -eq 3010 -or "
                "$p.ExitCode -eq 1641) { exit 0 }; exit $p.ExitCode");
}

// A code that is not exactly of the expected form is not passed to msiexec.exe by the job; the
// line runs unchanged in kind through cmd.exe. The last two samples keep the length of 38 bytes,
// so a check of the length alone would let them through.
TEST(UninstallJob, ProductCodesOfAnotherFormRunAsAnyUninstaller) {
  const std::string cases[] = {
      "MsiExec.exe /X{12345678-9ABC-DEF0-1234-56789abcdef}",    // 37 bytes
      "MsiExec.exe /X{12345678-9ABC-DEF0-1234-56789abcdef0a}",  // 39 bytes
      "MsiExec.exe /X{12345678-9ABC-DEF0-1234056789abcdef0}",   // three hyphens
      "MsiExec.exe /X{12345678-9ABC-DEF0-1234-56789abcdefg}",   // not hexadecimal
  };
  for (const auto& line : cases) {
    SCOPED_TRACE(line);
    Job j;
    testsupport::RegistrySeed().entry("HKLM", kHklm64, "M", {{"DisplayName", "M"}, {"UninstallString", line}}).write(j.config);
    j.fake.exits("cmd.exe", 0);
    j.fake.on_start([&](const std::string&) { testsupport::RegistrySeed().write(j.config); });
    EXPECT_EQ(j.run("M", app_key("M")), "ok");
    EXPECT_EQ(j.programs(), std::vector<std::string>{"cmd.exe"});
  }
}

TEST(UninstallJob, StorePackages) {
  Job j;
  testsupport::RegistrySeed seed;
  seed.key("HKCU", std::string(testsupport::kRepository) + "\\Contoso.Notes_1.0_x64__id");
  seed.write(j.config);
  j.fake.exits("powershell.exe", 0);
  // Removes the package but leaves the repository key, so the registry can still answer that the
  // package is gone.
  j.fake.on_start([&](const std::string&) { testsupport::RegistrySeed().key("HKCU", testsupport::kRepository).write(j.config); });
  EXPECT_EQ(j.run("Contoso.Notes", "", true), "ok");
  EXPECT_NE(j.fake.started().at(0).args.at(5).find("Get-AppxPackage -Name 'Contoso.Notes'"), std::string::npos);

  // A name that could leave its quotes never reaches a script; the unanswerable test counts as present.
  Job k;
  // From here on k's folder is the one in force, since its variable was set after j's.
  testsupport::RegistrySeed().write(k.config);
  EXPECT_EQ(k.run("x'; Remove-Item C:\\ -Recurse; '", "", true), kStill + " (Refusing invalid package name)" + kHint);
  EXPECT_TRUE(k.fake.started().empty());
  // The refusal does not end the job early; it still waits out all the pauses before it reports.
  EXPECT_EQ(k.sleeps.size(), 39u);
}

TEST(UninstallJob, EmptyLinesFallBackToAnInstalledPackage) {
  Job j;
  testsupport::RegistrySeed seed;
  // The entry has no command line, but a package with the entry's display name is in the
  // repository, so the job removes that package through PowerShell. Its error text becomes the
  // reason in the message.
  seed.entry("HKLM", kHklm64, "N", {{"DisplayName", "Notes"}}).key("HKCU", std::string(testsupport::kRepository) + "\\Notes_2_x64");
  seed.write(j.config);
  j.fake.exits("powershell.exe", 1, "", "Store app is not installed");
  EXPECT_EQ(j.run("Notes", app_key("N")), kStill + " (Store app is not installed)" + kHint);
  EXPECT_EQ(j.programs(), std::vector<std::string>{"powershell.exe"});
}

TEST(UninstallJob, AnUnreadableRegistryCountsAsPresent) {
  Job j;
  testsupport::RegistrySeed().entry("HKLM", kHklm64, "A", {{"DisplayName", "A"}, {"UninstallString", "/opt/a /S"}})
      .write(j.config);
  j.fake.exits("cmd.exe", 0);
  // Breaks the file during the run. A registry that cannot be read says nothing about the entry,
  // so the job must not report success even though the exit code was 0.
  j.fake.on_start([&](const std::string&) { j.config.write("vantorel/registry.json", "[oops"); });
  EXPECT_EQ(j.run("A", app_key("A")), kStill + kHint);
}

TEST(UninstallJob, InstallLocationRepairOpensOnlyAnExistingEntry) {
  Job j;
  // The marker text makes this an NSIS uninstaller, which is why /S is expected at the end of the
  // line below.
  auto uninst = j.config.write("nsis app/uninst", "..Nullsoft Install System..");
  // The key without the " (current user)" suffix. It exists but has no InstallLocation; the job
  // fills that in with the uninstaller's folder before the start.
  const std::string entry = std::string(kHkcu) + "\\Foo";
  testsupport::RegistrySeed seed;
  seed.entry("HKCU", kHkcu, "Foo (current user)",
             {{"DisplayName", "Foo"}, {"UninstallString", "\"" + uninst.string() + "\""}})
      .key("HKCU", entry);
  seed.write(j.config);
  j.fake.exits("cmd.exe", 0);
  std::string seen_location;
  // The location has to be read here, while the uninstaller "runs", because the next write empties
  // the registry and so ends the job with success.
  j.fake.on_start([&](const std::string&) {
    auto reg = platform::Registry::load();
    seen_location = platform::reg_read_text(*reg->open(platform::RegHive::current_user, entry), "InstallLocation");
    testsupport::RegistrySeed().write(j.config);
  });
  EXPECT_EQ(j.run("Foo", "HKCU\\" + entry + " (current user)"), "ok");
  EXPECT_EQ(seen_location, (j.config.path() / "nsis app").string());
  EXPECT_EQ(j.fake.started().at(0).args.at(1), "\"" + uninst.string() + "\" /S");

  // Without the entry nothing is created.
  Job k;
  auto un2 = k.config.write("n/uninst", "NSIS");
  testsupport::RegistrySeed().entry("HKCU", kHkcu, "Bar (current user)", {{"DisplayName", "Bar"}, {"UninstallString", un2.string()}})
      .write(k.config);
  k.fake.exits("cmd.exe", 0);
  // Starts as true so that the test also fails if the uninstaller is never started and the
  // function below never runs.
  bool created = true;
  k.fake.on_start([&](const std::string&) {
    created = platform::Registry::load()->open(platform::RegHive::current_user, std::string(kHkcu) + "\\Bar").has_value();
  });
  // The result does not matter here; only the state of the registry at the start is tested.
  k.run("Bar", "HKCU\\" + std::string(kHkcu) + "\\Bar (current user)");
  EXPECT_FALSE(created);
}

}  // namespace
