// vantorel-decoder: the one process that decodes pictures and icon files.
// The program starts a few of these beside itself (platform/linux/
// picture_apart.cpp), with its own process id as the one argument, and
// hands each request over the socket on standard input, with the file's
// descriptor. Before the first byte of a request is read the process locks
// itself down (sandbox.h); what it answers is a bounded block of pixels
// (serve.h). A file that crashes it, or swells or stalls it past a limit,
// ends only this process, which the program replaces.
#include <sys/types.h>

#include <charconv>
#include <string_view>

#include "decoder/sandbox.h"
#include "decoder/serve.h"

int main(int argc, char** argv) {
  pid_t parent = 0;
  const std::string_view given = argc == 2 ? argv[1] : "";
  if (std::from_chars(given.data(), given.data() + given.size(), parent).ptr != given.data() + given.size() || parent <= 0) {
    decoder::say("started without the process id of its program; no picture is decoded");
    return 2;
  }
  if (!decoder::start_up(parent)) return 1;
  return decoder::serve();
}
