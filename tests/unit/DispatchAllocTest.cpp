// Its own program: it replaces the global allocation functions to count them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/Share.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

// Each relay passes the integer on to the next, as elements chained by links do.
struct Relay {
  TEventLink out;
  int32_t last = 0;
  void Receive(TData& d, uint16_t) {
    last = DataToInteger(d);
    FireEventInt(out, last + 1);
  }
};

TEST(DispatchAllocations, IntegerEventAlongAChainAllocatesNothing) {
  Relay relays[8];
  for (int i = 0; i + 1 < 8; ++i) relays[i].out = MakeLink<&Relay::Receive>(0, relays[i + 1]);
  const TEventLink first = MakeLink<&Relay::Receive>(0, relays[0]);
  StartDispatch();
  const long before = allocations.load();
  for (int i = 0; i < 1000; ++i) FireEventInt(first, i);
  const long after = allocations.load();
  StopDispatch();
  EXPECT_EQ(after - before, 0);
  EXPECT_EQ(relays[7].last, 999 + 7);
}

}  // namespace
