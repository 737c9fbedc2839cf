#include "platform/core/Arrangement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero, computed wide so
// large client sizes cannot overflow. c must not be 0.
int MulDiv(int a, int b, int c) {
  const int64_t p = int64_t{a} * b;
  int64_t q = p / c;
  const int64_t r = p % c;
  if (2 * std::llabs(r) >= std::llabs(int64_t{c})) q += ((p < 0) != (c < 0)) ? -1 : 1;
  return static_cast<int>(q);
}

bool Has(AnchorSet set, Anchor a) {
  return (set & a) != 0;
}

// One axis of the anchor rules: `pos`/`len` as given in a parent of length `was`,
// moved for a parent of length `now`.
void AnchorAxis(int& pos, int& len, int was, int now, bool nearSide, bool farSide) {
  const int delta = now - was;
  if (nearSide && farSide) {
    len = std::max(0, len + delta);
  } else if (farSide) {
    pos += delta;
  } else if (!nearSide) {
    // Free on both sides: the centre stays at the same fraction of the parent.
    pos = MulDiv(pos + len / 2, now, was) - len / 2;
  }
}

Rect Anchored(Size client, const LayoutItem& item) {
  Rect r = item.given;
  const bool followsAnchors =
      item.align == Align::None || item.anchors != NaturalAnchors(item.align);
  // A control given its bounds before the parent had a size has nothing to scale from.
  if (followsAnchors && item.givenIn.width != 0 && item.givenIn.height != 0) {
    AnchorAxis(r.left, r.width, item.givenIn.width, client.width, Has(item.anchors, AnchorLeft),
               Has(item.anchors, AnchorRight));
    AnchorAxis(r.top, r.height, item.givenIn.height, client.height, Has(item.anchors, AnchorTop),
               Has(item.anchors, AnchorBottom));
  }
  const Size s = Constrain({r.width, r.height}, item.constraints);
  r.width = s.width;
  r.height = s.height;
  return r;
}

// The part of the client area not yet taken by aligned items, as edges: they may
// cross once the items need more room than there is.
struct Remaining {
  int left, top, right, bottom;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Places one aligned item at the matching side of `rem` and takes its room.
Rect PlaceAligned(Remaining& rem, const LayoutItem& item, const Rect& own) {
  const Margins m = item.alignWithMargins ? item.margins : Margins{};
  const Constraints& c = item.constraints;
  const int spanW = std::max(0, rem.width() - m.left - m.right);
  const int spanH = std::max(0, rem.height() - m.top - m.bottom);
  Rect r;
  switch (item.align) {
    case Align::Top:
      r = {rem.left + m.left, rem.top + m.top, Constrain({spanW, own.height}, c).width, own.height};
      rem.top += m.top + own.height + m.bottom;
      break;
    case Align::Bottom:
      r = {rem.left + m.left, rem.bottom - m.bottom - own.height,
           Constrain({spanW, own.height}, c).width, own.height};
      rem.bottom -= m.top + own.height + m.bottom;
      break;
    case Align::Left:
      r = {rem.left + m.left, rem.top + m.top, own.width, Constrain({own.width, spanH}, c).height};
      rem.left += m.left + own.width + m.right;
      break;
    case Align::Right:
      r = {rem.right - m.right - own.width, rem.top + m.top, own.width,
           Constrain({own.width, spanH}, c).height};
      rem.right -= m.left + own.width + m.right;
      break;
    case Align::Client: {
      const Size s = Constrain({spanW, spanH}, c);
      r = {rem.left + m.left, rem.top + m.top, s.width, s.height};
      break;
    }
    case Align::None:
      r = own;
      break;
  }
  return r;
}

}  // namespace

AnchorSet NaturalAnchors(Align align) {
  switch (align) {
    case Align::Left:
      return AnchorLeft | AnchorTop | AnchorBottom;
    case Align::Top:
      return AnchorLeft | AnchorTop | AnchorRight;
    case Align::Right:
      return AnchorRight | AnchorTop | AnchorBottom;
    case Align::Bottom:
      return AnchorLeft | AnchorRight | AnchorBottom;
    case Align::Client:
      return AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;
    case Align::None:
      break;
  }
  return AnchorLeft | AnchorTop;
}

Size Constrain(Size s, const Constraints& c) {
  // The maximum first, so that a minimum above it wins.
  if (c.maxWidth > 0 && s.width > c.maxWidth) s.width = c.maxWidth;
  if (c.maxHeight > 0 && s.height > c.maxHeight) s.height = c.maxHeight;
  if (c.minWidth > 0 && s.width < c.minWidth) s.width = c.minWidth;
  if (c.minHeight > 0 && s.height < c.minHeight) s.height = c.minHeight;
  return s;
}

std::vector<Rect> Arrange(Size client, const std::vector<LayoutItem>& items) {
  std::vector<Rect> out;
  out.reserve(items.size());
  for (const LayoutItem& item : items) out.push_back(Anchored(client, item));

  Remaining rem{0, 0, client.width, client.height};
  std::vector<size_t> group;
  for (Align align : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
    group.clear();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].visible && items[i].align == align) group.push_back(i);
    // Each side takes its items from the outside in, as they stood before aligning;
    // stable so that equal positions keep creation order.
    auto outerFirst = [&](size_t a, size_t b) {
      switch (align) {
        case Align::Top:
          return out[a].top < out[b].top;
        case Align::Bottom:
          return out[a].bottom() > out[b].bottom();
        case Align::Left:
          return out[a].left < out[b].left;
        case Align::Right:
          return out[a].right() > out[b].right();
        default:
          return false;
      }
    };
    std::stable_sort(group.begin(), group.end(), outerFirst);
    for (size_t i : group) out[i] = PlaceAligned(rem, items[i], out[i]);
  }
  return out;
}

}  // namespace platform
