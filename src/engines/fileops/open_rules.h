// The rules of the opening commands: which addresses may be opened, which
// folder a terminal starts in and with what program and arguments. Plain
// text work; starting anything is the caller's business. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fileops {

inline constexpr std::string_view kBlockedUrlScheme = "Blocked URL scheme";
// What open_url answers when no program could be started for the address.
inline constexpr std::string_view kNoProgramToOpen = "No program to open {}";
inline constexpr std::string_view kUnsafeForCmd = "Path contains characters unsafe for cmd.exe";
inline constexpr std::string_view kPowerShellChoice = "powershell";
inline constexpr std::string_view kTerminalChoiceKey = "terminal_choice";

// The address trimmed of white space when, without regard to ASCII case, it
// begins with "https://", "http://" or "mailto:"; none otherwise.
std::optional<std::string> allowed_url(std::string_view url);

// True when `folder` holds one of ! " % & ( ) , ; < > ^ ` |.
bool unsafe_for_cmd(std::string_view folder);

struct TerminalLaunch {
  std::string program;
  std::vector<std::string> args;
  std::string working_dir;
};

// "powershell" (exactly): powershell.exe -NoExit -Command
// "Set-Location -LiteralPath '<folder>'"; any other choice: the desktop's
// x-terminal-emulator with no arguments, started in the folder.
TerminalLaunch terminal_launch(std::string_view choice, const std::string& folder);

}  // namespace fileops
