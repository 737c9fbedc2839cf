#pragma once
// A transfer's limits: how long it may wait, how much it may take, how far it may be
// sent on.

#include <cstdint>

namespace platform::net {

struct TransferSettings {
  int stallTimeoutMs = 30000;            // no byte for this long, from the start on: failed
  int connectTimeoutMs = 30000;          // name, connection and TLS handshake
  int overallTimeoutMs = 120000;         // the whole load, redirects included
  int64_t sizeCap = int64_t{256} << 20;  // body as received and as decoded; larger fails
  int maxRedirects = 10;
};

}  // namespace platform::net
