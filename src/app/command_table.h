// The command table: matches a call's name against the application's
// commands and hands the call to its command. Runs on the first thread, one
// call at a time in arrival order; keeps no state between calls.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ipc/call.h"
#include "cmds/context.h"

namespace app {

using CommandFn = void (*)(const cmds::CommandContext&, ipc::Call);

struct CommandEntry {
  std::string_view name;
  CommandFn fn;  // null while the command is not built yet: it then matches nothing
};

// All the names, in the order the router compares them (by length).
std::span<const CommandEntry> command_table();

// The command of `name`, or null when no built command has that name.
CommandFn find_command(std::string_view name);

// Hands the call to its command and gives true; gives false and leaves the
// call unanswered in `call` when the name matches no command. Names match
// exactly: byte for byte, case-sensitive, whole.
bool route_command(const cmds::CommandContext& ctx, ipc::Call& call);

// route_command, and the shell's answer to an unknown name: "Command {} not found".
void dispatch_call(const cmds::CommandContext& ctx, ipc::Call call);

// The scan of a folder given on the command line, started before the page
// asks for it (see cmds::start_launch_scan).
void start_launch_scan(const cmds::CommandContext& ctx, const std::string& path);

}  // namespace app
