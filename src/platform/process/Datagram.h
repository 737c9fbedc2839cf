#pragma once
// One record a message on a SOCK_SEQPACKET socket between this program and a child
// program of its own, with at most one descriptor beside it.

#include <cstddef>

#include "platform/process/UniqueFd.h"

namespace platform::process {

// Sends one record with `fd` beside it (none when -1). False when the peer is gone.
bool SendRecord(int socket, const void* record, size_t size, int fd = -1);

enum class Received {
  kRecord,  // exactly the record's size, with at most one descriptor
  kEnd,     // the peer's end closed: it ended
  kBroken,  // anything else (a record of another size, more descriptors than one)
};
// Receives one record of `size` bytes into `record`, and the descriptor beside it into
// `fd` (closed when this process starts a program; invalid when none came).
Received ReceiveRecord(int socket, void* record, size_t size, UniqueFd* fd);

template <class Record>
bool Send(int socket, const Record& record, int fd = -1) {
  return SendRecord(socket, &record, sizeof record, fd);
}

template <class Record>
Received Receive(int socket, Record& record, UniqueFd* fd) {
  return ReceiveRecord(socket, &record, sizeof record, fd);
}

}  // namespace platform::process
