#include "cmds/path_ops.h"

#include "engines/fileops/downloads.h"
#include "platform/folders.h"

namespace cmds {

void get_home_dir(const cmds::CommandContext&, ipc::Call call) {
  auto home = platform::home_dir();
  if (!home) return respond_reply(call, ipc::CommandReply::fail(std::string(platform::kNoHomeFolder)));
  respond_reply(call, ipc::CommandReply::ok(home->string()));
}

// The folder the page scans as the user's Downloads: a missing one is a
// failure the page tells, never a path that the scan then refuses.
void get_downloads_dir(const cmds::CommandContext&, ipc::Call call) {
  auto dir = fileops::present_downloads_folder();
  if (!dir) return respond_reply(call, ipc::CommandReply::fail(dir.error()));
  // The exact bytes: the reply writer gives a byte that is not UTF-8 its wire form.
  respond_reply(call, ipc::CommandReply::ok(*dir));
}

}  // namespace cmds
