#include "platform/process/Datagram.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform::process {

bool SendRecord(int socket, const void* record, size_t size, int fd) {
  iovec part{const_cast<void*>(record), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  for (;;) {
    // No SIGPIPE when the peer is gone: the answer is false.
    const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(size)) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

Received ReceiveRecord(int socket, void* record, size_t size, UniqueFd* fd) {
  *fd = UniqueFd();
  iovec part{record, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Room for a few descriptors, so that more than one is seen (and closed), not cut off.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return Received::kEnd;
  if (got < 0) return errno == ECONNRESET ? Received::kEnd : Received::kBroken;

  int descriptors = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int received;
      std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
      UniqueFd owned(received);
      if (descriptors++ == 0) *fd = std::move(owned);
    }
  }
  const bool whole = static_cast<size_t>(got) == size && (message.msg_flags & MSG_TRUNC) == 0 &&
                     (message.msg_flags & MSG_CTRUNC) == 0 && descriptors <= 1;
  if (!whole) {
    *fd = UniqueFd();
    return Received::kBroken;
  }
  return Received::kRecord;
}

}  // namespace platform::process
