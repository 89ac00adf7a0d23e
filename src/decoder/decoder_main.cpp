// vantorel-decoder: the one process that decodes pictures and icon files.
// The program starts a few of these beside itself (platform/linux/
// picture_apart.cpp) and hands each request over the socket on standard
// input, with the file's descriptor. Before the first byte of a request is
// read the process locks itself down (sandbox.h); what it answers is a
// bounded block of pixels (serve.h). A file that crashes it, or swells or
// stalls it past a limit, ends only this process, which the program
// replaces.
#include "decoder/sandbox.h"
#include "decoder/serve.h"

int main() {
  if (!decoder::start_up()) return 1;
  return decoder::serve();
}
