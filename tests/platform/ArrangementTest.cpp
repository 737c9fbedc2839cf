#include "platform/core/Arrangement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace platform {

// Readable failures: "(left, top, width x height)".
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}
void PrintTo(const Size& s, std::ostream* os) {
  *os << s.width << " x " << s.height;
}

namespace {

constexpr AnchorSet L = AnchorLeft, T = AnchorTop, R = AnchorRight, B = AnchorBottom;

LayoutItem Item(Rect given, Size givenIn, Align align = Align::None, AnchorSet anchors = L | T) {
  LayoutItem item;
  item.given = given;
  item.givenIn = givenIn;
  item.align = align;
  item.anchors = anchors;
  return item;
}

// An aligned item with its alignment's own anchors, given in `in`.
LayoutItem Aligned(Align align, Rect given, Size in) {
  return Item(given, in, align, NaturalAnchors(align));
}

// The main form: a picture area on top, a splitter under it, two controls in the
// lower strip and a status bar.
std::vector<LayoutItem> MainForm() {
  const Size in{747, 529};
  return {
      Item({0, 0, 747, 390}, in, Align::Top, L | T | B),  // picture
      Aligned(Align::Top, {0, 390, 747, 8}, in),          // splitter
      Item({10, 400, 165, 30}, in, Align::None, L | B),   // button
      Item({385, 400, 345, 85}, in, Align::None, L | R | B),
      Aligned(Align::Bottom, {0, 514, 747, 15}, in),  // status bar
  };
}

struct FormCase {
  Size client;
  std::vector<Rect> expected;
};

TEST(ArrangementTest, MainFormFollowsItsClientSize) {
  const FormCase cases[] = {
      {{747, 529},
       {{0, 0, 747, 390},
        {0, 390, 747, 8},
        {10, 400, 165, 30},
        {385, 400, 345, 85},
        {0, 514, 747, 15}}},
      {{747, 629},
       {{0, 0, 747, 490},
        {0, 490, 747, 8},
        {10, 500, 165, 30},
        {385, 500, 345, 85},
        {0, 614, 747, 15}}},
      {{847, 629},
       {{0, 0, 847, 490},
        {0, 490, 847, 8},
        {10, 500, 165, 30},
        {385, 500, 445, 85},
        {0, 614, 847, 15}}},
      {{647, 479},
       {{0, 0, 647, 340},
        {0, 340, 647, 8},
        {10, 350, 165, 30},
        {385, 350, 245, 85},
        {0, 464, 647, 15}}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.client.width) + " x " + std::to_string(c.client.height));
    EXPECT_EQ(Arrange(c.client, MainForm()), c.expected);
  }
}

TEST(ArrangementTest, SplitterCreatedFirstStillGoesBelowThePicture) {
  std::vector<LayoutItem> items = MainForm();
  std::swap(items[0], items[1]);
  const std::vector<Rect> out = Arrange({747, 629}, items);
  EXPECT_EQ(out[1], (Rect{0, 0, 747, 490}));
  EXPECT_EQ(out[0], (Rect{0, 490, 747, 8}));
}

struct AnchorCase {
  const char* name;
  AnchorSet anchors;
  Rect expected;
};

TEST(ArrangementTest, AnchorsOfAnUnalignedItem) {
  // Given (100, 50, 200 x 100) in 400 x 300; the parent grows to 500 x 360.
  const AnchorCase cases[] = {
      {"left top", L | T, {100, 50, 200, 100}},
      {"right top", R | T, {200, 50, 200, 100}},
      {"left right top", L | R | T, {100, 50, 300, 100}},
      {"left bottom", L | B, {100, 110, 200, 100}},
      {"left top bottom", L | T | B, {100, 50, 200, 160}},
      {"all four", L | T | R | B, {100, 50, 300, 160}},
      // Centre at 200 of 400 goes to 250 of 500, and 100 of 300 to 120 of 360.
      {"none", 0, {150, 70, 200, 100}},
      {"top only", T, {150, 50, 200, 100}},
      {"right bottom", R | B, {200, 110, 200, 100}},
  };
  for (const AnchorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out =
        Arrange({500, 360}, {Item({100, 50, 200, 100}, {400, 300}, Align::None, c.anchors)});
    EXPECT_EQ(out[0], c.expected);
  }
}

TEST(ArrangementTest, FreeItemCentreRoundsToNearest) {
  // Centre 15 of 100 in a parent of 33 is 4.95: rounded to 5, not truncated to 4.
  const auto out = Arrange({33, 100}, {Item({10, 0, 11, 10}, {100, 100}, Align::None, T)});
  EXPECT_EQ(out[0], (Rect{0, 0, 11, 10}));
}

TEST(ArrangementTest, NoAnchorMovesWhenTheParentHadNoSizeYet) {
  for (Size in : {Size{0, 300}, Size{400, 0}, Size{0, 0}}) {
    SCOPED_TRACE(::testing::PrintToString(in));
    const auto out = Arrange({500, 360}, {Item({100, 50, 200, 100}, in, Align::None, L | T | R | B),
                                          Item({100, 50, 200, 100}, in, Align::None, 0)});
    EXPECT_EQ(out[0], (Rect{100, 50, 200, 100}));
    EXPECT_EQ(out[1], (Rect{100, 50, 200, 100}));
  }
}

TEST(ArrangementTest, StretchedItemDoesNotShrinkBelowZero) {
  const auto out =
      Arrange({100, 100}, {Item({10, 10, 50, 50}, {300, 300}, Align::None, L | T | R | B)});
  EXPECT_EQ(out[0], (Rect{10, 10, 0, 0}));
}

TEST(ArrangementTest, AlignedItemFollowsOnlyAnchorsOtherThanItsOwn) {
  const Size in{400, 300};
  const Rect given{0, 0, 100, 200};
  // Natural anchors: the width stays as given, the height comes from the alignment.
  EXPECT_EQ(Arrange({500, 360}, {Aligned(Align::Left, given, in)})[0], (Rect{0, 0, 100, 360}));
  // The default left-top set is not Left's own but changes nothing here.
  EXPECT_EQ(Arrange({500, 360}, {Item(given, in, Align::Left)})[0], (Rect{0, 0, 100, 360}));
  // Anchored on the right as well: the width grows with the parent first.
  EXPECT_EQ(Arrange({500, 360}, {Item(given, in, Align::Left, L | T | R | B)})[0],
            (Rect{0, 0, 200, 360}));
  // A Right item anchored only left-top keeps its own width wherever it was given.
  EXPECT_EQ(Arrange({500, 360}, {Item({300, 0, 100, 50}, in, Align::Right, L | T)})[0],
            (Rect{400, 0, 100, 360}));
}

TEST(ArrangementTest, SidesStackInTheirOwnOrderWhateverTheCreationOrder) {
  const Size in{400, 300};
  // Created Client first and Top last.
  const std::vector<LayoutItem> items = {
      Aligned(Align::Client, {0, 0, 10, 10}, in), Aligned(Align::Right, {0, 0, 60, 10}, in),
      Aligned(Align::Left, {0, 0, 50, 10}, in),   Aligned(Align::Bottom, {0, 0, 10, 30}, in),
      Aligned(Align::Top, {0, 100, 10, 20}, in),
  };
  const std::vector<Rect> expected = {
      {50, 20, 290, 250}, {340, 20, 60, 250}, {0, 20, 50, 250}, {0, 270, 400, 30}, {0, 0, 400, 20},
  };
  EXPECT_EQ(Arrange({400, 300}, items), expected);
}

struct OrderCase {
  Align align;
  Rect inner, outer;  // as given, created in this order
  Rect innerPlaced, outerPlaced;
};

TEST(ArrangementTest, WithinASideTheOutermostGoesFirst) {
  const Size in{400, 300};
  const OrderCase cases[] = {
      {Align::Top, {0, 50, 10, 20}, {0, 10, 10, 30}, {0, 30, 400, 20}, {0, 0, 400, 30}},
      // Bottom and Right go by their far edge: the inner one starts further out.
      {Align::Bottom, {0, 260, 10, 20}, {0, 200, 10, 90}, {0, 190, 400, 20}, {0, 210, 400, 90}},
      {Align::Left, {80, 0, 20, 10}, {5, 0, 30, 10}, {30, 0, 20, 300}, {0, 0, 30, 300}},
      {Align::Right, {350, 0, 20, 10}, {300, 0, 90, 10}, {290, 0, 20, 300}, {310, 0, 90, 300}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align));
    const auto out = Arrange(in, {Aligned(c.align, c.inner, in), Aligned(c.align, c.outer, in)});
    EXPECT_EQ(out[0], c.innerPlaced);
    EXPECT_EQ(out[1], c.outerPlaced);
  }
}

TEST(ArrangementTest, EqualPositionsKeepCreationOrder) {
  const Size in{400, 300};
  const auto out = Arrange(
      in, {Aligned(Align::Top, {0, 0, 10, 20}, in), Aligned(Align::Top, {0, 0, 10, 30}, in),
           Aligned(Align::Left, {0, 0, 40, 10}, in), Aligned(Align::Left, {0, 0, 50, 10}, in)});
  EXPECT_EQ(out[0], (Rect{0, 0, 400, 20}));
  EXPECT_EQ(out[1], (Rect{0, 20, 400, 30}));
  EXPECT_EQ(out[2], (Rect{0, 50, 40, 250}));
  EXPECT_EQ(out[3], (Rect{40, 50, 50, 250}));
}

TEST(ArrangementTest, ManyEqualPositionsKeepCreationOrder) {
  // Enough items that an unstable sort would reorder them.
  const Size in{100, 1000};
  std::vector<LayoutItem> items;
  for (int i = 1; i <= 40; ++i) items.push_back(Aligned(Align::Top, {0, 0, 10, i}, in));
  const auto out = Arrange(in, items);
  int top = 0;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(out[i], (Rect{0, top, 100, i + 1})) << "item " << i;
    top += i + 1;
  }
}

TEST(ArrangementTest, SeveralClientItemsEachTakeTheRemainingArea) {
  const Size in{400, 300};
  const auto out = Arrange(
      in, {Aligned(Align::Client, {5, 5, 10, 10}, in), Aligned(Align::Top, {0, 0, 10, 40}, in),
           Aligned(Align::Client, {0, 0, 10, 10}, in)});
  EXPECT_EQ(out[0], (Rect{0, 40, 400, 260}));
  EXPECT_EQ(out[2], (Rect{0, 40, 400, 260}));
}

TEST(ArrangementTest, MarginsCountOnlyWithAlignWithMargins) {
  const Size in{400, 300};
  std::vector<LayoutItem> items = {
      Aligned(Align::Top, {0, 0, 10, 20}, in),    Aligned(Align::Bottom, {0, 0, 10, 30}, in),
      Aligned(Align::Left, {0, 0, 50, 10}, in),   Aligned(Align::Right, {0, 0, 60, 10}, in),
      Aligned(Align::Client, {0, 0, 10, 10}, in),
  };
  for (LayoutItem& item : items) item.margins = {1, 2, 3, 4};
  const std::vector<Rect> plain = {
      {0, 0, 400, 20}, {0, 270, 400, 30}, {0, 20, 50, 250}, {340, 20, 60, 250}, {50, 20, 290, 250},
  };
  EXPECT_EQ(Arrange(in, items), plain);

  for (LayoutItem& item : items) item.alignWithMargins = true;
  // Top takes 2 + 20 + 4 from the top, Bottom 2 + 30 + 4 from below, Left 1 + 50 + 3,
  // Right 1 + 60 + 3; each sits inside its own margins.
  const std::vector<Rect> withMargins = {
      {1, 2, 396, 20}, {1, 266, 396, 30}, {1, 28, 50, 232}, {337, 28, 60, 232}, {55, 28, 278, 232},
  };
  EXPECT_EQ(Arrange(in, items), withMargins);
}

TEST(ArrangementTest, MarginsWiderThanTheRoomGiveZeroSize) {
  const Size in{20, 20};
  LayoutItem client = Aligned(Align::Client, {0, 0, 10, 10}, in);
  client.margins = {15, 15, 15, 15};
  client.alignWithMargins = true;
  EXPECT_EQ(Arrange(in, {client})[0], (Rect{15, 15, 0, 0}));
}

struct ConstrainCase {
  const char* name;
  Constraints c;
  Size expected;  // for 100 x 50
};

TEST(ArrangementTest, Constrain) {
  const ConstrainCase cases[] = {
      {"none", {}, {100, 50}},
      {"max width", {0, 80, 0, 0}, {80, 50}},
      {"max height", {40, 0, 0, 0}, {100, 40}},
      {"min width", {0, 0, 0, 120}, {120, 50}},
      {"min height", {0, 0, 60, 0}, {100, 60}},
      {"within limits", {60, 200, 10, 10}, {100, 50}},
      {"max below min: min wins", {20, 30, 70, 150}, {150, 70}},
  };
  for (const ConstrainCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Constrain({100, 50}, c.c), c.expected);
  }
}

TEST(ArrangementTest, ConstraintsLimitWhatAlignmentGives) {
  const Size in{400, 300};
  LayoutItem top = Aligned(Align::Top, {0, 0, 10, 50}, in);
  top.constraints = {.maxHeight = 30, .maxWidth = 300};
  LayoutItem left = Aligned(Align::Left, {0, 0, 500, 10}, in);
  left.constraints = {.maxHeight = 100, .maxWidth = 80};
  LayoutItem client = Aligned(Align::Client, {0, 0, 10, 10}, in);
  client.constraints = {.maxHeight = 50, .maxWidth = 100};
  const auto out = Arrange(in, {top, left, client});
  EXPECT_EQ(out[0], (Rect{0, 0, 300, 30}));   // narrower than the client, still at the left
  EXPECT_EQ(out[1], (Rect{0, 30, 80, 100}));  // takes only its constrained width of room
  EXPECT_EQ(out[2], (Rect{80, 30, 100, 50}));
}

TEST(ArrangementTest, MinimumOutgrowsTheRemainingRoom) {
  const Size in{400, 100};
  LayoutItem right = Aligned(Align::Right, {0, 0, 40, 10}, in);
  right.constraints.minHeight = 150;
  EXPECT_EQ(Arrange(in, {right})[0], (Rect{360, 0, 40, 150}));
}

TEST(ArrangementTest, ConstraintsLimitWhatAnchorsGive) {
  LayoutItem item = Item({10, 10, 100, 100}, {200, 200}, Align::None, L | T | R | B);
  item.constraints = {.maxHeight = 150, .maxWidth = 120};
  EXPECT_EQ(Arrange({400, 400}, {item})[0], (Rect{10, 10, 120, 150}));
  item.constraints = {.minHeight = 90, .minWidth = 80};
  EXPECT_EQ(Arrange({100, 100}, {item})[0], (Rect{10, 10, 80, 90}));
}

TEST(ArrangementTest, HiddenItemsTakeNoRoomButFollowTheirAnchors) {
  const Size in{400, 300};
  LayoutItem hiddenTop = Item({5, 7, 100, 40}, in, Align::Top, L | T | B);
  hiddenTop.visible = false;
  LayoutItem hiddenLeft = Aligned(Align::Left, {3, 4, 60, 10}, in);
  hiddenLeft.visible = false;
  const auto out =
      Arrange({400, 360}, {hiddenTop, hiddenLeft, Aligned(Align::Top, {0, 0, 10, 20}, in),
                           Aligned(Align::Client, {0, 0, 10, 10}, in)});
  EXPECT_EQ(out[0], (Rect{5, 7, 100, 100}));
  EXPECT_EQ(out[1], (Rect{3, 4, 60, 10}));
  EXPECT_EQ(out[2], (Rect{0, 0, 400, 20}));
  EXPECT_EQ(out[3], (Rect{0, 20, 400, 340}));
}

TEST(ArrangementTest, ItemsLargerThanTheClient) {
  const Size in{200, 100};
  // A Top item taller than the client pushes the rest out; sizes never go negative.
  auto out = Arrange(
      in, {Aligned(Align::Top, {0, 0, 10, 150}, in), Aligned(Align::Left, {0, 0, 30, 10}, in),
           Aligned(Align::Client, {0, 0, 10, 10}, in)});
  EXPECT_EQ(out[0], (Rect{0, 0, 200, 150}));
  EXPECT_EQ(out[1], (Rect{0, 150, 30, 0}));
  EXPECT_EQ(out[2], (Rect{30, 150, 170, 0}));

  // A too-wide Right item keeps its width and reaches out past the left edge.
  out = Arrange(
      in, {Aligned(Align::Right, {0, 0, 300, 10}, in), Aligned(Align::Client, {0, 0, 10, 10}, in)});
  EXPECT_EQ(out[0], (Rect{-100, 0, 300, 100}));
  EXPECT_EQ(out[1], (Rect{0, 0, 0, 100}));

  // An unaligned one is simply left as given.
  out = Arrange(in, {Item({-20, -10, 500, 400}, in)});
  EXPECT_EQ(out[0], (Rect{-20, -10, 500, 400}));
}

TEST(ArrangementTest, TopAndBottomOverlapWhenTheyNeedMoreThanTheHeight) {
  const Size in{100, 100};
  const auto out = Arrange(
      in, {Aligned(Align::Top, {0, 0, 10, 80}, in), Aligned(Align::Bottom, {0, 0, 10, 80}, in),
           Aligned(Align::Left, {0, 0, 20, 10}, in)});
  EXPECT_EQ(out[0], (Rect{0, 0, 100, 80}));
  EXPECT_EQ(out[1], (Rect{0, 20, 100, 80}));
  EXPECT_EQ(out[2], (Rect{0, 80, 20, 0}));
}

TEST(ArrangementTest, NoItems) {
  EXPECT_TRUE(Arrange({100, 100}, {}).empty());
}

}  // namespace
}  // namespace platform
