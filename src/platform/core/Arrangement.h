#pragma once
// Where child controls go inside their parent: alignment and anchors worked out over
// plain rectangles, with no window involved, so a control only has to apply the result.

#include <vector>

#include "platform/Geometry.h"

namespace platform {

struct LayoutItem {
  Rect given;    // bounds last given to the control directly (not by arrangement)
  Size givenIn;  // the parent's client size at that moment
  Align align = Align::None;
  AnchorSet anchors = AnchorLeft | AnchorTop;
  Margins margins;
  bool alignWithMargins = false;
  Constraints constraints;
  bool visible = true;
};

// The anchors an alignment implies; an aligned item with any other set still follows
// its anchors before it is aligned.
AnchorSet NaturalAnchors(Align align);

// The bounds of each item (same order as items, which is creation order) inside a
// parent whose client area is `client`. Hidden items keep their anchored bounds and
// take no room.
std::vector<Rect> Arrange(Size client, const std::vector<LayoutItem>& items);

// Applies the size constraints to a width and height; a maximum below the minimum
// loses to the minimum.
Size Constrain(Size s, const Constraints& c);

}  // namespace platform
