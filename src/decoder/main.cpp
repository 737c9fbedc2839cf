// imagevcl-decoder: decodes pictures for the viewer, which starts it beside its own
// file at its first picture that is not PNG and kills it when a load is given up. Its
// stdin is its end of a socket pair (DecodeMessages.h), its stdout goes nowhere, its
// stderr is the viewer's.

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "decoder/DecodeServer.h"
#include "decoder/SharedPixelMemory.h"
#include "platform/codec/PixelBuffer.h"
#include "platform/codec/qt/QtReaderFormat.h"

namespace {

bool IsPacketSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_SEQPACKET;
}

}  // namespace

int main(int argc, char** argv) {
  // Killed when the viewer's thread that started it ends, which it does with the
  // viewer: no decode outlives the viewer, whatever way it ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  char* end = nullptr;
  const long parent =
      argc == 3 && std::string_view(argv[1]) == "--parent" ? std::strtol(argv[2], &end, 10) : 0;
  if (parent <= 0 || end == nullptr || *end != '\0' || !IsPacketSocket(STDIN_FILENO)) {
    std::fputs("imagevcl-decoder: decodes pictures for imagevcl, which starts it\n", stderr);
    return 2;
  }
  // The viewer ended before the tie above was made.
  if (getppid() != static_cast<pid_t>(parent)) return 0;

  // One heap arena for every thread: each arena beyond the first reserves 64 MiB of
  // address space, which the limit on it (AddressSpaceLimit.h) counts, and a library
  // that starts a thread a processor would spend the limit on arenas.
  mallopt(M_ARENA_MAX, 1);
  platform::codec::PixelBuffer::UseMemory(decoder::SharedPixelMemory::Memory());
  platform::codec::QtReaderFormat::Register();
  return decoder::Serve(STDIN_FILENO);
}
