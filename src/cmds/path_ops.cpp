#include "cmds/path_ops.h"

#include "platform/folders.h"

namespace cmds {

void get_home_dir(const cmds::CommandContext&, ipc::Call call) {
  auto home = platform::home_dir();
  if (!home) return respond_reply(call, ipc::CommandReply::fail(std::string(platform::kNoHomeFolder)));
  respond_reply(call, ipc::CommandReply::ok(home->string()));
}

void get_downloads_dir(const cmds::CommandContext&, ipc::Call call) {
  auto dir = platform::downloads_dir();
  if (!dir) return respond_reply(call, ipc::CommandReply::fail(dir.error()));
  // The exact bytes: the reply writer gives a byte that is not UTF-8 its wire form.
  respond_reply(call, ipc::CommandReply::ok(dir->string()));
}

}  // namespace cmds
