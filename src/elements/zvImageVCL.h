#pragma once
// The picture area: one source picture shown on a panel in one of six view modes,
// zoomed in mode Center, on a background colour; loads new pictures from addresses.

#include <memory>

#include "elements/WinVCL.h"
#include "platform/ArrivingPicture.h"
#include "platform/Bitmap.h"
#include "platform/Download.h"
#include "platform/ImageControl.h"
#include "platform/PictureDecoder.h"

class TZVImageVCL : public TWinVCL {
 public:
  explicit TZVImageVCL(platform::PlacementRecord* parentRecord);
  ~TZVImageVCL() override;

  enum Mode : uint8_t { Center = 0, Stretch = 1, ScaleMin = 2, Mosaic = 3, None = 4, ScaleMax = 5 };

  // ---- settings
  uint8_t ViewMode = Center;
  platform::BitmapHandle Bitmap = 0;  // the start picture, taken over; 0: a plain one
  bool ImageStretch = false;
  TText DefaultURL;
  TData ClickDefault;

  // ---- pins
  TEventLink URL;        // data input: the address to load
  TEventLink ClickData;  // data input: what onClick sends
  TEventLink onChange;   // after a colour change and a successful load
  TEventLink onClick;    // the picture was clicked
  void doViewMode(TData& data, uint16_t index);
  void doZoom(TData& data, uint16_t index);
  void doBackColor(TData& data, uint16_t index);
  void doLoad(TData& data, uint16_t index);
  // The values Width, Height and Count.
  void GetWidth(TData& data, uint16_t index);
  void GetHeight(TData& data, uint16_t index);
  void GetCount(TData& data, uint16_t index);

  void Build() override;

  // What doZoom makes of a source picture of width x height at a zoom: each side
  // (side / 100) x zoom, halves to even, while the result stays within kMaxZoomedSide
  // pixels a side and kMaxZoomedPixels in all (1 GiB of 32-bit pixels). A zoom below 0
  // acts as 0 (an empty picture); one beyond the limits acts as the largest zoom
  // within them, so the picture keeps its proportions. The scheme's 5..300 % stay
  // exact for pictures up to 10922 pixels a side and 29 million pixels.
  static constexpr int kMaxZoomedSide = 32767;
  static constexpr int64_t kMaxZoomedPixels = int64_t{1} << 28;
  struct Zoomed {
    int width, height;
    int32_t zoom;  // the zoom the picture is drawn with
  };
  static Zoomed ZoomedSize(int width, int height, int32_t zoom);

  // ---- state
  int32_t Zoom = 100;
  uint32_t Count = 0;
  platform::WinControl* Panel = nullptr;              // the element's control
  platform::ImageControl* Image = nullptr;            // shows the view picture
  platform::Bitmap Source;                            // the source picture
  std::unique_ptr<platform::DecodedPicture> Decoded;  // of the last load that decoded
  std::unique_ptr<platform::Animation> Playing;       // its frames, when it is animated

 private:
  class ShownArrival;  // what a load shows while its body arrives
  // Where the view mode of the moment puts a source picture of width x height in the
  // panel; `tiled`: repeated from there at that size.
  platform::Rect PlacedSource(int width, int height, bool* tiled) const;
  void WholeDecoded();
  void FrameDue(const platform::Bitmap& frame);
  // The shown picture made from the source again, as the last layout or zoom made it.
  void Reshow();
  void Layout(uint8_t mode);
  void Clear();
  void Tile();
  void Relayout(bool announce);
  void SizeChanged(TWinVCL& sender);
  void ImageClicked();
  Binding imageClick_;        // the picture's OnClick
  Binding whole_;             // the decoded picture's OnWhole
  Binding frame_;             // the animation's OnFrame
  uint32_t decodedOver_ = 0;  // the colour the last loaded picture was decoded over
  bool zoomShown_ = false;    // the view picture is doZoom's, not the source itself
};
