/*
 * Checks how values travel along event links: delivered to a receiver with the link's index,
 * passed on when the receiver turns its record into a forward, or pulled back through the read
 * functions. Recorder logs what reaches it, and Source answers a read with a fixed record.
 * Delivery depends on process-wide dispatch, so tests that expect a call hold a LiveDispatch for
 * that scope. Chained records here are mostly locals joined by address, so they must outlive the
 * reads that walk them.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "Receivers.h"

namespace {

TData Int(int32_t v) {
  TData d;
  DataSetInt(d, v);
  return d;
}
TData Str(const TText& s) {
  TData d;
  DataSetStr(d, s);
  return d;
}

TEST(Links, ZeroedLinkIsUnconnected) {
  Recorder r;
  TEventLink zero;
  EXPECT_FALSE(zero.Connected());
  TEventLink link = MakeLink<&Recorder::Receive>(9, r);
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(link.Receiver, &r);
  EXPECT_EQ(link.Index, 9);
  TEventLink low = link;  // a code address below 65536 counts as unset
  // 0xFFFF is 65535, the last value under that bound. Nothing is fired through this link, so the
  // made-up address is not called.
  low.Handler = reinterpret_cast<THandler>(uintptr_t{0xFFFF});
  EXPECT_FALSE(low.Connected());
}

TEST(Links, NothingIsDeliveredWhileIdle) {
  Recorder r;
  const TEventLink link = MakeLink<&Recorder::Receive>(0, r);
  FireEventInt(link, 1);  // before StartDispatch
  {
    // Its destructor stops dispatch at the closing brace, which is what makes the text fired below
    // arrive too late.
    LiveDispatch live;
    FireEventInt(link, 2);
    FireEventInt(TEventLink{}, 3);  // unconnected
  }
  FireEventStr(link, "after");  // after StopDispatch
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].number, 2);
}

TEST(Links, FireVariantsCarryTheirKind) {
  LiveDispatch live;
  Recorder r;
  const TEventLink link = MakeLink<&Recorder::Receive>(4, r);
  FireEventInt(link, -3);
  FireEventStr(link, "txt");
  // A null event is still a delivery: the receiver is called with KindNone, which is why four
  // calls are expected.
  FireEventNull(link);
  TData d = Int(8);
  FireEventData(link, d);
  ASSERT_EQ(r.calls.size(), 4u);
  EXPECT_EQ(r.calls[0].kind, KindInt);
  EXPECT_EQ(r.calls[0].number, -3);
  EXPECT_EQ(r.calls[1].kind, KindStr);
  EXPECT_EQ(r.calls[1].text, "txt");
  EXPECT_EQ(r.calls[2].kind, KindNone);
  EXPECT_EQ(r.calls[3].number, 8);
  for (const auto& c : r.calls) EXPECT_EQ(c.index, 4);
}

TEST(Links, ForwardReachesTheNextReceiverWithItsOwnIndex) {
  LiveDispatch live;
  Recorder first, second;
  const TEventLink out = MakeLink<&Recorder::Receive>(7, second);
  first.forwardTo = &out;
  first.forwardText = "result";
  TData d = Int(5);
  // The first receiver rewrites d as a forward of "result" to out. FireEvent then delivers that
  // same record to the second receiver, with index 7 from out instead of 1.
  FireEvent(MakeLink<&Recorder::Receive>(1, first), d);
  ASSERT_EQ(second.calls.size(), 1u);
  EXPECT_EQ(second.calls[0].kind, KindStr);
  EXPECT_EQ(second.calls[0].text, "result");
  EXPECT_EQ(second.calls[0].index, 7);
  // The record is passed by reference, so the caller sees the forwarded text, with ForwardFlag
  // already removed from the kind.
  EXPECT_EQ(d.Kind, KindStr);
}

TEST(Links, ForwardThroughUnconnectedLinkLeavesTheText) {
  LiveDispatch live;
  Recorder first;
  const TEventLink out;  // nobody listens
  first.forwardTo = &out;
  first.forwardText = "kept";
  TData d = Int(5);
  // The forward has nowhere to go, yet the flag must still be cleared, or the caller would be left
  // with a kind that converts to an empty text.
  FireEvent(MakeLink<&Recorder::Receive>(0, first), d);
  EXPECT_EQ(d.Kind, KindStr);
  EXPECT_EQ(d.StrValue, "kept");
}

TEST(Links, ForwardChainKeepsConstantDepth) {
  // A long chain of forwarding receivers would overflow the stack if each hop nested.
  LiveDispatch live;
  constexpr int kHops = 200000;
  // Both vectors get their full size up front because links and hops point into each other;
  // growing either one later would leave dangling addresses.
  std::vector<TEventLink> links(kHops);
  struct Hop {
    const TEventLink* next;
    int* count;
    void Receive(TData& d, uint16_t) {
      ++*count;
      if (next) DataSetForward(d, next, "x");
    }
  };
  int count = 0;
  std::vector<Hop> hops(kHops);
  for (int i = 0; i < kHops; ++i) {
    // The last hop gets a null next, so it leaves the record without a forward and the chain ends
    // after exactly kHops calls.
    hops[i] = {i + 1 < kHops ? &links[i + 1] : nullptr, &count};
    links[i] = MakeLink<&Hop::Receive>(0, hops[i]);
  }
  FireEventInt(links[0], 1);
  EXPECT_EQ(count, kHops);
}

TEST(Links, FireEventDataGivesEachReceiverAnIdenticalCopy) {
  LiveDispatch live;
  Recorder first, second;
  // The first receiver overwrites its record with "scribbled"; if the copies shared anything, the
  // second receiver or the original would show it.
  first.scribble = true;
  TData original = Str("same");
  FireEventData(MakeLink<&Recorder::Receive>(0, first), original);
  FireEventData(MakeLink<&Recorder::Receive>(0, second), original);
  EXPECT_EQ(second.calls.at(0).text, "same");
  EXPECT_EQ(original.StrValue, "same");
  EXPECT_EQ(original.Kind, KindStr);
}

// Each read returns the front value with its Next cut and moves the following one into incoming:
// "a", then "b", then KindNone for good. The link is unconnected, so no dispatch is needed.
TEST(ReadData, ConsumesTheIncomingChainOneValueAtATime) {
  TData b = Str("b");
  TData incoming = Str("a");
  incoming.Next = &b;
  const TEventLink none;
  TData r1 = ReadData(incoming, none, nullptr);
  EXPECT_EQ(DataToString(r1), "a");
  EXPECT_EQ(r1.Next, nullptr);
  EXPECT_EQ(DataToString(incoming), "b");
  TData r2 = ReadData(incoming, none, nullptr);
  EXPECT_EQ(DataToString(r2), "b");
  EXPECT_EQ(incoming.Kind, KindNone);
  TData r3 = ReadData(incoming, none, nullptr);
  EXPECT_EQ(r3.Kind, KindNone);
}

// Several texts along one event, each whole: a receiver sees them all, and the reading
// operations take them one at a time, as they take any chain.
TEST(TextChain, CarriesEachTextWholeAlongOneEvent) {
  LiveDispatch live;
  const std::vector<TText> texts = {"a\r\nb", "", "c"};
  TTextChain chain(texts);
  Recorder r;
  // FireEvent hands over the chain's own record and FireEventData a copy. Neither may use up the
  // chain, since the reads below start again from its first text.
  FireEvent(MakeLink<&Recorder::Receive>(4, r), chain.First());
  FireEventData(MakeLink<&Recorder::Receive>(5, r), chain.First());
  ASSERT_EQ(r.calls.size(), 2u);
  for (const Recorder::Call& call : r.calls) {
    EXPECT_EQ(call.kind, KindStr);
    EXPECT_EQ(call.text, "a\r\nb");
    EXPECT_EQ(call.chain, texts);
  }
  // The empty text in the middle counts as a value, not as the end: three reads give three texts,
  // and only then is the record KindNone.
  for (const TText& text : texts) EXPECT_EQ(ReadString(chain.First(), TEventLink{}, ""), text);
  EXPECT_EQ(chain.First().Kind, KindNone);

  TTextChain empty({});
  EXPECT_EQ(empty.First().Kind, KindNone);
  EXPECT_TRUE(DataChainToStrings(empty.First()).empty());
  TData number = Int(7);
  EXPECT_EQ(DataChainToStrings(number), std::vector<TText>{"7"});
}

// The order of choice is the connected link, then the default, then the incoming value. Only the
// last of these consumes incoming.
TEST(ReadData, DefaultsAndFallback) {
  LiveDispatch live;
  TData incoming = Int(3);
  const TData noneDefault;
  const TData intDefault = Int(99);
  // A default of KindNone is ignored: the incoming value is used.
  EXPECT_EQ(DataToInteger(ReadData(incoming, TEventLink{}, &noneDefault)), 3);
  incoming = Int(3);
  EXPECT_EQ(DataToInteger(ReadData(incoming, TEventLink{}, &intDefault)), 99);
  EXPECT_EQ(DataToInteger(incoming), 3);  // a used default leaves the incoming value

  Source fallback;
  // With this answer a connected source behaves as if it were not there, so the default 99 is
  // used.
  fallback.answer.Kind = KindFallback;
  EXPECT_EQ(DataToInteger(ReadData(incoming, MakeLink<&Source::Get>(0, fallback), &intDefault)),
            99);

  Source empty;  // connected but leaves the record empty: no fall-back
  EXPECT_EQ(ReadData(incoming, MakeLink<&Source::Get>(0, empty), &intDefault).Kind, KindNone);

  Source answers;
  answers.answer = Int(12);
  TData other;
  // The answer carries a chain of its own, and the read must cut it so that the caller gets a
  // single value.
  answers.answer.Next = &other;
  TData got = ReadData(incoming, MakeLink<&Source::Get>(0, answers), &intDefault);
  EXPECT_EQ(DataToInteger(got), 12);
  EXPECT_EQ(got.Next, nullptr);
}

TEST(ReadData, IdleSlotGivesNoneThroughConnectedLink) {
  Source answers;
  answers.answer = Int(12);
  TData incoming = Int(3);
  const TData def = Int(99);
  // An idle dispatch is not a fall-back: the getter is not run, and the result is KindNone instead
  // of the default 99.
  EXPECT_EQ(ReadData(incoming, MakeLink<&Source::Get>(0, answers), &def).Kind, KindNone);
  EXPECT_EQ(answers.reads, 0);
  EXPECT_EQ(ReadString(incoming, MakeLink<&Source::Get>(0, answers), "d"), "");
  EXPECT_EQ(ReadInteger(MakeLink<&Source::Get>(0, answers)), 0);
}

// Nothing can write the shared empty value; an empty record read from stays empty.
TEST(ReadData, EmptyDataCannotBeWrittenAndAnEmptyValueStaysEmpty) {
  static_assert(std::is_const_v<decltype(EmptyData)>);
  // Reading modifies the incoming record, so the constant is copied first and the copy is read.
  TData none = EmptyData;
  EXPECT_EQ(ReadData(none, TEventLink{}, nullptr).Kind, KindNone);
  EXPECT_EQ(ReadString(none, TEventLink{}, ""), "");
  EXPECT_EQ(none.Kind, KindNone);
  EXPECT_EQ(none.Next, nullptr);
  EXPECT_EQ(EmptyData.Kind, KindNone);
  EXPECT_EQ(EmptyData.StrValue, "");
}

TEST(ReadString, SourcesDefaultsAndChain) {
  LiveDispatch live;
  Source empty;
  TData incoming = Str("in");
  // A connected source that leaves the record empty gives "" even with a default.
  EXPECT_EQ(ReadString(incoming, MakeLink<&Source::Get>(0, empty), "def"), "");
  // Unconnected with a default: the default, incoming untouched.
  EXPECT_EQ(ReadString(incoming, TEventLink{}, "def"), "def");
  EXPECT_EQ(incoming.StrValue, "in");
  EXPECT_EQ(incoming.Kind, KindStr);
  // Fallback answer: falls through to the incoming value, which is consumed.
  Source fallback;
  fallback.answer.Kind = KindFallback;
  // Chained behind "in" to show that the fall-back read advances: the next read gives "2",
  // converted from the integer, and the one after finds nothing.
  TData second = Int(2);
  incoming.Next = &second;
  EXPECT_EQ(ReadString(incoming, MakeLink<&Source::Get>(0, fallback), ""), "in");
  EXPECT_EQ(ReadString(incoming, TEventLink{}, ""), "2");
  EXPECT_EQ(incoming.Kind, KindNone);
  EXPECT_EQ(ReadString(incoming, TEventLink{}, ""), "");
  // A source's answer is converted to text.
  Source answers;
  answers.answer = Int(640);
  EXPECT_EQ(ReadString(incoming, MakeLink<&Source::Get>(0, answers), ""), "640");
}

TEST(ReadString, NoneIncomingKeepsItsNext) {
  TData later = Str("later");
  TData incoming;
  // An empty record at the front is not skipped: the read gives "" and leaves Next alone, so
  // "later" is neither returned nor lost.
  incoming.Next = &later;
  EXPECT_EQ(ReadString(incoming, TEventLink{}, ""), "");
  EXPECT_EQ(incoming.Next, &later);
}

TEST(ReadInteger, UnconnectedAndFallbackGiveZero) {
  LiveDispatch live;
  EXPECT_EQ(ReadInteger(TEventLink{}), 0);
  Source fallback;
  fallback.answer.Kind = KindFallback;
  // A payload under KindFallback must not leak out: the result is 0, not 5.
  fallback.answer.IntValue = 5;
  EXPECT_EQ(ReadInteger(MakeLink<&Source::Get>(0, fallback)), 0);
  Source answers;
  answers.answer = Str("77");
  EXPECT_EQ(ReadInteger(MakeLink<&Source::Get>(0, answers)), 77);
}

}  // namespace
