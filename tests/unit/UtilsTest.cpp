/*
 * Checks the init procedure list, 1-based text search and replacement, lookup of built-in
 * resources, the debug message hook and the font record. The init list, InitDone and the message
 * box pointer are process-wide, so those tests depend on the state they find, and the message test
 * puts the pointer back. The resource test needs the greeting and picture entries linked into the
 * program.
 */
#include <gtest/gtest.h>

#include "runtime/Resources.h"
#include "runtime/Share.h"

namespace {

struct Step {
  std::vector<int>* log;
  int id;
  Step* addWhileRunning = nullptr;
  void Run() {
    log->push_back(id);
    if (addWhileRunning) AddInitProc(TInitProc::Bind<&Step::Run>(addWhileRunning));
  }
};

// One test: the init list and InitDone are process-wide and run once per program.
TEST(InitProcs, RunInOrderIncludingThoseAddedMeanwhileThenEmpty) {
  std::vector<int> log;
  // Not added here: step a adds it while the list is running. It lands behind b, which gives the
  // order 1, 2, 3.
  Step late{&log, 3};
  Step a{&log, 1, &late};
  Step b{&log, 2};
  EXPECT_FALSE(InitDone);
  AddInitProc(TInitProc::Bind<&Step::Run>(&a));
  AddInitProc(TInitProc{});  // refused: the run would call nothing
  AddInitProc(TInitProc::Bind<&Step::Run>(&b));
  RunInitProcs();
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(InitDone);
  RunInitProcs();  // empty now: runs nothing
  EXPECT_EQ(log.size(), 3u);
}

// Positions count from 1, and 0 means not found. In "banana" the letter a stands at 2, 4 and 6, so
// a search from 3 gives 4 and one from 7 gives 0. An empty substring is not found anywhere.
TEST(PosFrom, Table) {
  struct Case {
    const char* sub;
    const char* text;
    int start;
    int expected;
  } cases[] = {
      {"a", "banana", 1, 2},   {"a", "banana", 3, 4},       {"a", "banana", 7, 0},
      {"", "banana", 2, 0},    {"", "banana", 1, 0},        {"na", "banana", 4, 5},
      {"A", "banana", 1, 0},   {"banana!", "banana", 1, 0}, {"a", "banana", 6, 6},
      {"a", "banana", 100, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PosFrom(c.sub, c.text, c.start), c.expected) << c.sub << " in " << c.text;
  // With zero bytes at 2 and 4, a search from 3 must give 4; the explicit lengths keep those bytes
  // in both texts.
  const std::string zeros("x\0y\0", 4);
  EXPECT_EQ(PosFrom(std::string_view("\0", 1), zeros, 3), 4);
}

struct RefuseAt {
  int refused;
  bool Accept(int p) { return p != refused; }
};

TEST(ReplaceAll, Table) {
  struct Case {
    const char* text;
    const char* sub;
    const char* with;
    const char* expected;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},  // inserted text is not searched again
      {"aaa", "aa", "b", "ba"},         {"aaa", "a", "", ""},
      {"abcabc", "", "x", "abcabc"},    {"hello world", "o", "0", "hell0 w0rld"},
      {"nothing", "z", "y", "nothing"},
  };
  for (const auto& c : cases) {
    TText t = c.text;
    ReplaceAll(t, c.sub, c.with);
    EXPECT_EQ(t, c.expected) << c.text << " / " << c.sub;
  }
}

TEST(ReplaceAll, RefusedOccurrenceMovesOnByOneByte) {
  // Refuses the match at position 1. The search resumes at 2, where "aa" is accepted, so the first
  // a stays and the result is "ab".
  RefuseAt refuse{1};
  TText t = "aaa";
  ReplaceAll(t, "aa", "b", TPosFilter::Bind<&RefuseAt::Accept>(&refuse));
  EXPECT_EQ(t, "ab");
}

TEST(ReplaceAll, SubstringMayAliasTheText) {
  TText t = "abab";
  // The view points into the very text being changed, so the search must not depend on those bytes
  // after the first replacement.
  ReplaceAll(t, std::string_view(t).substr(0, 2), "x");
  EXPECT_EQ(t, "xx");
}

TEST(TextResource, FoundByNameInAnyCaseUpToTheZeroByte) {
  EXPECT_EQ(LoadTextResource("Greeting"), "first line\r\nsecond\r\n");
  EXPECT_EQ(LoadTextResource("GREETING"), LoadTextResource("greeting"));
  EXPECT_EQ(LoadTextResource("missing"), "");
  EXPECT_EQ(LoadTextResource("PICTURE"), "");  // another type: not a text resource
  const res::Entry* e = res::Find(res::Bitmap, "picture");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Size, 31u);  // the whole file, the zero byte inside included
  // One zero byte follows the data and is not counted in Size.
  EXPECT_EQ(e->Data[e->Size], 0);
}

TEST(DebugMessage, GoesToTheInstalledBox) {
  // Static, so that the lambda can write to them without a capture.
  static TText shownText, shownCaption;
  const TMessageBoxFunction saved = DebugMessageBox;
  DebugMessageBox = [](const TText& text, const TText& caption) {
    shownText = text;
    shownCaption = caption;
  };
  DebugMessage("Application.Create and Run");
  DebugMessageBox = saved;
  EXPECT_EQ(shownText, "Application.Create and Run");
  EXPECT_EQ(shownCaption, "String-Debug");
}

TEST(FontRec, HoldsItsArguments) {
  const TFontRec f = MakeFontRec("MS Sans Serif", 8, 5, 0x123456, 1);
  EXPECT_EQ(f.Name, "MS Sans Serif");
  EXPECT_EQ(f.Size, 8);
  EXPECT_EQ(f.Style, 5);
  EXPECT_EQ(f.Color, 0x123456u);
  EXPECT_EQ(f.Charset, 1);
}

}  // namespace
