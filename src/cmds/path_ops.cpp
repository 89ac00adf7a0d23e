#include "cmds/path_ops.h"

#include "platform/env.h"
#include "platform/folders.h"

namespace cmds {

namespace {
constexpr std::string_view kNoHomeDirectory = "No home directory";
}  // namespace

void get_home_dir(const ipc::CommandContext&, ipc::Call call) {
  auto home = platform::home_dir();
  if (!home) return respond_reply(call, ipc::CommandReply::fail(std::string(kNoHomeDirectory)));
  respond_reply(call, ipc::CommandReply::ok(home->string()));
}

void get_downloads_dir(const ipc::CommandContext&, ipc::Call call) {
  auto dir = platform::downloads_dir();
  if (!dir) return respond_reply(call, ipc::CommandReply::fail(std::string(kNoHomeDirectory)));
  respond_reply(call, ipc::CommandReply::ok(platform::utf8_sanitize(dir->string())));
}

}  // namespace cmds
