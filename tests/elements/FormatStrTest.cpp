#include <gtest/gtest.h>

#include "../unit/Receivers.h"
#include "elements/zvFormatStr.h"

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

// Runs the element the way every link reaches it, through the dispatcher, with the
// given values as the event's chain, and returns what onString received.
struct Harness {
  TZVFormatStr fmt;
  Recorder out;
  LiveDispatch live;

  Harness(const TText& mask, int32_t argCount) {
    fmt.SetArgCount(argCount);
    fmt.Mask = mask;
    fmt.onString = MakeLink<&Recorder::Receive>(0, out);
  }
  TText Build(std::vector<TData> values, uint16_t index = 0) {
    for (size_t i = 0; i + 1 < values.size(); ++i) values[i].Next = &values[i + 1];
    TData incoming = values.empty() ? TData{} : values[0];
    out.calls.clear();
    FireEvent(MakeLink<&TZVFormatStr::doString>(index, fmt), incoming);
    return out.calls.empty() ? TText("<nothing sent>") : out.calls.back().text;
  }
};

TEST(FormatStr, WorkedExamples) {
  Harness zoom("Zoom from type Center-%1%%", 2);
  EXPECT_EQ(zoom.Build({Int(150)}), "Zoom from type Center-150%");

  Harness info("INFO:   Width-%1  Height-%2  Count-%3 ", 3);
  Source w, h, c;
  w.answer = Int(640);
  h.answer = Int(480);
  c.answer = Int(1);
  info.fmt.Arg[0] = MakeLink<&Source::Get>(0, w);
  info.fmt.Arg[1] = MakeLink<&Source::Get>(1, h);
  info.fmt.Arg[2] = MakeLink<&Source::Get>(2, c);
  EXPECT_EQ(info.Build({}), "INFO:   Width-640  Height-480  Count-1 ");
}

TEST(FormatStr, PlaceholderTable) {
  const std::vector<TData> ten = {Str("v1"), Str("v2"), Str("v3"), Str("v4"), Str("v5"),
                                  Str("v6"), Str("v7"), Str("v8"), Str("v9"), Str("v10")};
  struct Case {
    const char* mask;
    int32_t argCount;
    std::vector<TData> values;
    TText expected;
  } cases[] = {
      {"[%10|%1]", 10, ten, "[v10|v1]"},
      {"[%10|%1]", 1, {Str("a")}, "[%10|a]"},
      {"%%1", 1, {Str("a")}, "%1"},
      {"%%%1", 1, {Str("a")}, "%a"},
      {"100%%", 0, {}, "100%"},
      {"%0 %5 % %x", 2, {Str("a"), Str("b")}, "%0 %5 % %x"},
      {"%2%1", 2, {Str("3"), Str("x")}, "x3"},
      {"%1", 2, {Str("<%2>"), Str("B")}, "<B>"},      // a value is searched by later passes
      {"%2", 2, {Str("x"), Str("<%1>")}, "<%1>"},     // but not by earlier ones
      {"%1", 1, {Str(TText("a\1b\0c", 5))}, "ab%c"},  // marker bytes inside a value
      {"%%a%%", 0, {Str("unused")}, "%a%"},
      {"%1-%2", 2, {Str("first"), Int(2)}, "first-2"},  // a chain of two values
      {"%1-%2", 2, {Int(7)}, "7-"},                     // the chain used up
      {"%1", -3, {Int(7)}, "%1"},
      {"", 1, {Int(7)}, ""},
  };
  for (auto& c : cases) {
    Harness h(c.mask, c.argCount);
    EXPECT_EQ(h.Build(c.values), c.expected) << "mask " << c.mask;
  }
}

TEST(FormatStr, IndexTwoKeepsTheTextAndSendsNothing) {
  Harness h("%1 and %2", 2);
  TData second = Str("b");
  TData incoming = Str("a");
  incoming.Next = &second;
  FireEvent(MakeLink<&TZVFormatStr::doString>(2, h.fmt), incoming);
  EXPECT_TRUE(h.out.calls.empty());
  EXPECT_EQ(h.fmt.ResultText, "a and b");
  EXPECT_EQ(incoming.Kind, KindNone);  // as the input reads left it
}

TEST(FormatStr, ArgCountResizeKeepsLinks) {
  TZVFormatStr f;
  Source s;
  f.SetArgCount(1);
  f.Arg[0] = MakeLink<&Source::Get>(0, s);
  f.SetArgCount(3);
  ASSERT_EQ(f.Arg.size(), 3u);
  EXPECT_TRUE(f.Arg[0].Connected());
  EXPECT_FALSE(f.Arg[2].Connected());
  EXPECT_EQ(f.ArgCount(), 3);
}

// Arg is public: with fewer inputs than ArgCount says, the passes stop at the last
// input there is (fresh storage, so a read beyond it is one the sanitizer sees).
TEST(FormatStr, PassesStopAtTheLastInputThereIs) {
  Harness h("%1-%2-%3", 3);
  std::vector<TEventLink>(1).swap(h.fmt.Arg);
  EXPECT_EQ(h.Build({Str("a"), Str("b"), Str("c")}), "a-%2-%3");
}

TEST(FormatStr, UnconnectedOutputBuildsSilently) {
  LiveDispatch live;
  TZVFormatStr f;
  f.SetArgCount(1);
  f.Mask = "n=%1";
  TData d = Int(4);
  FireEvent(MakeLink<&TZVFormatStr::doString>(0, f), d);
  EXPECT_EQ(f.ResultText, "n=4");
  EXPECT_EQ(d.Kind, KindStr);
  EXPECT_EQ(d.StrValue, "n=4");
}

}  // namespace
