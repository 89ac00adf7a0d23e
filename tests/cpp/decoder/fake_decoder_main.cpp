// vt-fake-decoder: a decoder that keeps the wire (platform/picture_wire.h)
// but misbehaves as a decoder taken over by a file might, for the pool's
// tests. Put beside a driver under the decoder's name; what it does comes
// from the file "fake-decoder-mode" beside it (a decoder is given none of
// its program's environment):
//   extra  answers each request with a 5 x 5 grey picture, then sends an
//          extra 7 x 3 picture nobody asked for (its serial one past the
//          request's, as a guess at the next);
//   exit   says it cannot start and exits with 1 before answering anything.
//   flood  writes kFloodLines lines of kFloodLineBytes bytes each on its log
//          as fast as it is read, then answers as "extra" does, without
//          the extra picture;
//   repeat writes the same line twice on its log, then one with its own
//          process id, and answers as "flood" does.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/picture_wire.h"

namespace {

namespace wire = platform::picture_wire;

constexpr int kFloodLines = 20000;
constexpr std::size_t kFloodLineBytes = 100;

void flood() {
  for (int i = 0; i < kFloodLines; ++i) {
    std::string line = "vantorel-decoder: flood line " + std::to_string(i) + " ";
    line.resize(kFloodLineBytes - 1, 'x');
    line += '\n';
    if (::write(STDERR_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
  }
}

bool send_all(const void* data, std::size_t size) {
  return ::send(STDIN_FILENO, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

bool send_picture(std::uint64_t serial, std::uint32_t width, std::uint32_t height) {
  wire::ReplyHead head;
  head.status = wire::Status::picture;
  head.serial = serial;
  head.width = width;
  head.height = height;
  const std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 128);
  return send_all(&head, sizeof head) && send_all(pixels.data(), pixels.size());
}

}  // namespace

int main(int, char** argv) {
  std::ifstream mode(std::filesystem::path(argv[0]).parent_path() / "fake-decoder-mode");
  std::string how;
  std::getline(mode, how);
  if (how == "exit") {
    const char line[] = "vantorel-decoder: cannot start (a fake that never does)\n";
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line, sizeof line - 1);
    return 1;
  }
  if (how == "flood") flood();
  if (how == "repeat") {
    const std::string line = "vantorel-decoder: the same words at every start\n";
    const std::string own = "vantorel-decoder: started as " + std::to_string(::getpid()) + "\n";
    for (const std::string* said : {&line, &line, &own})
      if (::write(STDERR_FILENO, said->data(), said->size()) != static_cast<ssize_t>(said->size())) return 0;
  }
  const wire::Hello hello;
  if (!send_all(&hello, sizeof hello)) return 0;
  for (;;) {
    wire::Request request;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(STDIN_FILENO, &message, MSG_WAITALL) != static_cast<ssize_t>(sizeof request)) return 0;
    if (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr && c->cmsg_type == SCM_RIGHTS) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      ::close(fd);
    }
    if (!send_picture(request.serial, 5, 5)) return 0;
    if (how == "extra" && !send_picture(request.serial + 1, 7, 3)) return 0;
  }
}
