#pragma once
// A 32-bit picture in memory with a canvas to draw on. Copies share their pixels
// until one of them is drawn on, so a copy of a large picture costs nothing; and
// resizing and solid fills wait until the pixels are looked at, so a layout that
// clears a large picture and then replaces it does no work for the clearing.

#include <cstdint>
#include <memory>

#include "platform/Geometry.h"

namespace platform {

class Bitmap {
 public:
  Bitmap();                       // empty: 0 x 0
  Bitmap(int width, int height);  // 32 bits per pixel, black
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&&) noexcept;
  Bitmap& operator=(Bitmap&&) noexcept;
  ~Bitmap();

  int Width() const;
  int Height() const;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  // New size; the content stays where it still fits, new parts are black.
  void SetSize(int width, int height);

  // Solid brush fill of r, cut to the picture. Colour values as everywhere (system
  // colours resolved now).
  void FillRect(const Rect& r, uint32_t color);
  // src at its own size with its top-left corner at (x, y).
  void Draw(int x, int y, const Bitmap& src);
  // src stretched into r.
  void StretchDraw(const Rect& r, const Bitmap& src);
  // src stretched into the logical rectangle r under a mapping where 100 logical
  // units are `zoom` pixels in both directions.
  void StretchDrawZoomed(int zoom, const Rect& r, const Bitmap& src);

  uint32_t Pixel(int x, int y) const;  // 0x00BBGGRR; 0 outside
  // Identifies the pixels: equal keys, same pixels (for caches); 0 while the
  // pixels are still to be made.
  int64_t CacheKey() const;
  // The colour of every pixel when the picture is one solid fill.
  bool UniformColor(uint32_t* color) const;

  // How the backend reaches the pixels; only the backend knows it.
  struct Backend;

 private:
  struct State;
  void Realize() const;
  std::unique_ptr<State> s_;
};

// Bitmaps handed over by handle, as the program's resources give them: 0 is none.
using BitmapHandle = uintptr_t;
BitmapHandle LoadBitmap(const char* resourceName);
// The bitmap behind a handle, which is then spent; an empty bitmap for 0.
Bitmap TakeBitmap(BitmapHandle handle);
// A handle for a bitmap of one's own, to hand over as the resources' are.
BitmapHandle HandOverBitmap(const Bitmap& bitmap);

}  // namespace platform
