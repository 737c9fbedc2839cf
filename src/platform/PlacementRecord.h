#pragma once
// Where elements created on it are placed: a parent link and a tag holding the
// control into which they go. No window is made for it.

namespace platform {

class Control;

struct PlacementRecord {
  PlacementRecord* Parent = nullptr;
  Control* Tag = nullptr;
};

}  // namespace platform
