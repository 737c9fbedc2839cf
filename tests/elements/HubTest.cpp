#include <gtest/gtest.h>

#include "../unit/Receivers.h"
#include "elements/zvFormatStr.h"
#include "elements/zvHub.h"

namespace {

TEST(Hub, EachOutputGetsTheRecordAsItArrived) {
  LiveDispatch live;
  TZVHub hub;
  hub.InCount = 1;
  hub.SetOutCount(2);
  // The zoom line: the first receiver consumes its copy into a text.
  Recorder zoom;
  TZVFormatStr fmt;
  fmt.SetArgCount(2);
  fmt.Mask = "Zoom from type Center-%1%%";
  Recorder label;
  fmt.onString = MakeLink<&Recorder::Receive>(0, label);
  hub.onEvent[0] = MakeLink<&TZVFormatStr::doString>(0, fmt);
  hub.onEvent[1] = MakeLink<&Recorder::Receive>(4, zoom);

  TData in;
  DataSetInt(in, 150);
  FireEvent(MakeLink<&TZVHub::doEvent>(0, hub), in);
  ASSERT_EQ(label.calls.size(), 1u);
  EXPECT_EQ(label.calls[0].text, "Zoom from type Center-150%");
  ASSERT_EQ(zoom.calls.size(), 1u);
  EXPECT_EQ(zoom.calls[0].kind, KindInt);
  EXPECT_EQ(zoom.calls[0].number, 150);
  EXPECT_EQ(in.Kind, KindInt);  // the hub's own record is untouched
}

TEST(Hub, OutCountZeroSendsNothing) {
  LiveDispatch live;
  TZVHub hub;
  Recorder r;
  hub.SetOutCount(1);
  hub.onEvent[0] = MakeLink<&Recorder::Receive>(0, r);
  hub.SetOutCount(0);
  FireEventInt(MakeLink<&TZVHub::doEvent>(0, hub), 1);
  EXPECT_TRUE(r.calls.empty());
}

TEST(Hub, CountAbove255KeepsAllEntriesButSendsTheLowByte) {
  LiveDispatch live;
  TZVHub hub;
  hub.SetOutCount(258);
  EXPECT_EQ(hub.onEvent.size(), 258u);
  EXPECT_EQ(hub.OutCount(), 2);
  std::vector<Recorder> rs(258);
  for (size_t i = 0; i < 258; ++i) hub.onEvent[i] = MakeLink<&Recorder::Receive>(0, rs[i]);
  FireEventInt(MakeLink<&TZVHub::doEvent>(0, hub), 9);
  EXPECT_EQ(rs[0].calls.size(), 1u);
  EXPECT_EQ(rs[1].calls.size(), 1u);
  EXPECT_TRUE(rs[2].calls.empty());
  EXPECT_TRUE(rs[257].calls.empty());
}

// onEvent is public: a receiver that leaves fewer outputs than OutCount says ends
// the fan-out at the last output there is, read anew after each one.
TEST(Hub, OutputsThatNoLongerExistAreNotFired) {
  LiveDispatch live;
  TZVHub hub;
  hub.SetOutCount(3);
  struct Shrinker {
    TZVHub* hub;
    int calls = 0;
    void Receive(TData&, uint16_t) {
      ++calls;
      std::vector<TEventLink>(1, hub->onEvent[0]).swap(hub->onEvent);  // fresh storage
    }
  } shrinker{&hub};
  Recorder later[2];
  hub.onEvent[0] = MakeLink<&Shrinker::Receive>(0, shrinker);
  hub.onEvent[1] = MakeLink<&Recorder::Receive>(0, later[0]);
  hub.onEvent[2] = MakeLink<&Recorder::Receive>(0, later[1]);
  FireEventInt(MakeLink<&TZVHub::doEvent>(0, hub), 5);
  EXPECT_EQ(shrinker.calls, 1);
  EXPECT_TRUE(later[0].calls.empty());
  EXPECT_TRUE(later[1].calls.empty());
}

TEST(Hub, ResizeKeepsExistingLinks) {
  TZVHub hub;
  Recorder r;
  hub.SetOutCount(1);
  hub.onEvent[0] = MakeLink<&Recorder::Receive>(0, r);
  hub.SetOutCount(3);
  EXPECT_TRUE(hub.onEvent[0].Connected());
  EXPECT_FALSE(hub.onEvent[2].Connected());
}

}  // namespace
