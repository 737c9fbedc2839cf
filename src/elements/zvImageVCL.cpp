#include "elements/zvImageVCL.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/SystemColors.h"

namespace {
const char* const kNamePrefix = "TImage";
int imageCounter = 0;  // numbers the default names of image controls

// (side / 100) x zoom in extended precision, the division first, halves to even.
long double ScaledSide(int side, int32_t zoom) {
  return std::nearbyintl(static_cast<long double>(side) / 100.0L * zoom);
}

bool WithinLimits(int width, int height, int32_t zoom) {
  const long double w = ScaledSide(width, zoom), h = ScaledSide(height, zoom);
  return w <= TZVImageVCL::kMaxZoomedSide && h <= TZVImageVCL::kMaxZoomedSide &&
         w * h <= TZVImageVCL::kMaxZoomedPixels;
}
}  // namespace

TZVImageVCL::Zoomed TZVImageVCL::ZoomedSize(int width, int height, int32_t zoom) {
  int32_t z = std::max<int32_t>(zoom, 0);
  if (!WithinLimits(width, height, z)) {
    // The sizes grow with the zoom: the largest zoom within the limits, by halving.
    int32_t fits = 0, over = z;
    while (over - fits > 1) {
      const int32_t mid = fits + (over - fits) / 2;
      (WithinLimits(width, height, mid) ? fits : over) = mid;
    }
    z = fits;
  }
  return {static_cast<int>(ScaledSide(width, z)), static_cast<int>(ScaledSide(height, z)), z};
}

TZVImageVCL::TZVImageVCL(platform::PlacementRecord* parentRecord) : TWinVCL(parentRecord) {}

TZVImageVCL::~TZVImageVCL() {
  Playing.reset();
  Decoded.reset();
  Source = platform::Bitmap();
}

void TZVImageVCL::Build() {
  namespace p = platform;
  ++imageCounter;
  Panel = new p::WinControl(ParentControl);  // owned by the parent's window
  Image = new p::ImageControl(Panel);
  Control = Panel;
  Placement->Tag = Panel;
  Handle = Panel->Handle();
  BuildBase();
  Image->SetTransparent(Transparent);
  Image->SetName(!Name.empty() ? Name : kNamePrefix + std::to_string(imageCounter));
  Panel->SetName(Image->Name() + "Panel");
  Image->OnClick.Bind<&TZVImageVCL::ImageClicked>(this, imageClick_);
  Image->SetAlign(p::Align::Client);
  Panel->SetColor(Color);
  Image->SetStretch(ImageStretch);
  Zoom = 100;
  if (Bitmap != 0) {
    Source = p::TakeBitmap(Bitmap);
  } else {
    Source = p::Bitmap(Width, Height);
    Source.FillRect({0, 0, Width, Height}, Color);
  }
  Image->SetPicture(Source);
  ResizeHook = TElementHook::Bind<&TZVImageVCL::SizeChanged>(this);
  Relayout(false);
}

// ---------------------------------------------------------------- layouts

void TZVImageVCL::Clear() {
  Image->SetAlign(platform::Align::None);
  Image->SetLeft(0);
  Image->SetTop(0);
  Image->Picture().SetSize(Source.Width(), Source.Height());
  Image->PictureChanged();
  // Cut to the view picture, which may be smaller than the panel.
  Image->Picture().FillRect({0, 0, Panel->ClientSize().width, Panel->ClientSize().height}, Color);
  Image->PictureChanged();
}

void TZVImageVCL::Layout(uint8_t mode) {
  using platform::Align;
  switch (mode) {
    case Center:
      Image->SetAlign(Align::Client);
      Image->SetStretch(false);
      Image->SetAutoSize(true);
      Image->SetCenter(true);
      Image->SetProportional(true);
      break;
    case Stretch:
      Clear();
      Image->SetAlign(Align::Client);
      Image->SetProportional(false);
      Image->SetStretch(true);
      Image->SetAutoSize(true);
      Image->SetPicture(Source);
      Image->Repaint();
      break;
    case ScaleMin:
    case ScaleMax:
      Clear();
      Image->SetAlign(Align::Client);
      Image->SetProportional(true);
      Image->SetStretch(true);
      Image->SetAutoSize(true);
      Image->SetPicture(Source);
      Image->Repaint();
      break;
    case Mosaic:
      try {
        Image->SetAutoSize(false);
        Image->SetAlign(Align::Client);
        Clear();
        Image->SetProportional(false);
        Image->SetStretch(false);
        Image->SetLeft(0);
        Image->SetTop(0);
        Image->Picture().SetSize(Panel->Width(), Panel->Height());
        Image->PictureChanged();
        Image->SetAutoSize(true);
        Tile();
      } catch (...) {
        // The mosaic ends silently; the control keeps what the steps so far gave it.
      }
      break;
    case None:
      Image->SetAlign(Align::None);
      Image->SetLeft(0);
      Image->SetTop(0);
      Image->Picture().SetSize(Source.Width(), Source.Height());
      Image->PictureChanged();
      Image->SetStretch(false);
      Image->SetAutoSize(false);
      Image->SetProportional(false);
      break;
    default:
      break;
  }
}

// Column by column, top to bottom, one column and one row more than fit whole.
void TZVImageVCL::Tile() {
  const int sw = Source.Width(), sh = Source.Height();
  if (sw == 0 || sh == 0) return;  // the division fails: no tiles
  const int columns = Panel->Width() / sw;
  if (columns < 0) return;
  platform::Bitmap& view = Image->Picture();
  for (int c = 0; c <= columns; ++c) {
    const int rows = Panel->Height() / sh;
    if (rows < 0) continue;
    for (int r = 0; r <= rows; ++r) view.Draw(c * sw, r * sh, Source);
  }
  Image->PictureChanged();
}

void TZVImageVCL::Relayout(bool announce) {
  Width = Panel->Width();
  Height = Panel->Height();
  if (ViewMode <= ScaleMax) Layout(ViewMode);
  if (announce) FireEventNull(onChange);
}

void TZVImageVCL::SizeChanged(TWinVCL&) {
  Relayout(false);
}

// ---------------------------------------------------------------- inputs

void TZVImageVCL::doViewMode(TData& data, uint16_t) {
  ViewMode = static_cast<uint8_t>(DataToInteger(data) & 0xFF);
  zoomShown_ = false;
  Width = Panel->Width();
  Height = Panel->Height();
  Clear();
  Image->SetPicture(Source);
  if (ViewMode <= ScaleMax) Layout(ViewMode);
  if (ViewMode == Center) {
    TData zoom;
    DataSetInt(zoom, Zoom);
    doZoom(zoom, 0);
  }
}

void TZVImageVCL::doZoom(TData& data, uint16_t) {
  if (ViewMode != Center) return;
  Layout(None);
  Image->SetAlign(platform::Align::Client);
  Image->SetAutoSize(false);
  Image->SetProportional(false);
  Zoom = DataToInteger(data);
  zoomShown_ = true;
  const Zoomed zoomed = ZoomedSize(Source.Width(), Source.Height(), Zoom);
  Image->Picture().SetSize(zoomed.width, zoomed.height);
  Image->PictureChanged();
  Image->SetWidth(zoomed.width);
  Image->SetHeight(zoomed.height);
  // 100 logical units are zoom pixels: the source at its own size in logical units
  // covers the scaled view picture.
  Image->Picture().StretchDrawZoomed(
      zoomed.zoom, {Image->Left(), Image->Top(), Source.Width(), Source.Height()}, Source);
  Image->PictureChanged();
}

void TZVImageVCL::doBackColor(TData& data, uint16_t) {
  const int32_t n = DataToInteger(data);
  const uint32_t rgb = n < 0 ? platform::SystemColorRGB(n & 0xFF) : static_cast<uint32_t>(n);
  Color = rgb;
  Panel->SetColor(rgb);
  Relayout(true);
  zoomShown_ = false;
  Image->SetPicture(Source);
  Image->Repaint();
}

// The rows of the picture that arrives, over the panel, placed as the view mode will
// place the whole picture; before them, the share of its body received. The previous
// picture, its layout and values stay as they are beneath: all of this goes when the
// load returns, however it ends.
class TZVImageVCL::ShownArrival final : public platform::PictureArrival {
 public:
  ShownArrival(TZVImageVCL& image, uint32_t background) : image_(image), background_(background) {}

  void Rows(const platform::Bitmap& picture, int rows, platform::Size whole) override {
    bool tiled = false;
    const platform::Rect dest = image_.PlacedSource(whole.width, whole.height, &tiled);
    View().ShowRows(picture, rows, dest, tiled);
  }
  void Received(int64_t received, int64_t length) override {
    if (length <= 0) return;  // a share of nothing known
    View().ShowShare(static_cast<int>(std::min(received, length) * 1000 / length));
  }

 private:
  platform::ArrivingPicture& View() {
    if (!view_) view_ = std::make_unique<platform::ArrivingPicture>(image_.Panel, background_);
    return *view_;
  }
  TZVImageVCL& image_;
  const uint32_t background_;
  std::unique_ptr<platform::ArrivingPicture> view_;
};

platform::Rect TZVImageVCL::PlacedSource(int width, int height, bool* tiled) const {
  using platform::ImageControl;
  const platform::Size area = Panel->ClientSize();
  const int cw = area.width, ch = area.height;
  *tiled = false;
  switch (ViewMode) {
    case Center:
      if (zoomShown_) {
        const Zoomed zoomed = ZoomedSize(width, height, Zoom);
        return ImageControl::DestRect(zoomed.width, zoomed.height, cw, ch, false, false, true);
      }
      return ImageControl::DestRect(width, height, cw, ch, false, true, true);
    case Stretch:
      return ImageControl::DestRect(width, height, cw, ch, true, false, Image->Center());
    case ScaleMin:
    case ScaleMax:
      return ImageControl::DestRect(width, height, cw, ch, true, true, Image->Center());
    case Mosaic:
      *tiled = true;
      return {0, 0, width, height};
    default:
      return {0, 0, width, height};
  }
}

void TZVImageVCL::doLoad(TData& data, uint16_t) {
  namespace p = platform;
  // One load at a time: a load that arrives while one waits for its data does nothing.
  if (p::Download::Busy()) return;
  bool loaded = false;
  try {
    Count = 0;
    const TText address = ReadString(data, URL, DefaultURL);
    if (address.empty()) return;
    // The panel's colour, as the picture will stand on it: the download decodes the
    // picture over it while the rest of the body still comes.
    const uint32_t background = p::ColorToRGB(Color);
    // Shown fitted or stretched into the panel, a large picture is first decoded no
    // larger than that, and the whole one sharpens it when it is in.
    const bool reduced = ViewMode != None && ViewMode != Mosaic && ViewMode <= ScaleMax;
    std::unique_ptr<p::DecodedPicture> decoded;
    {
      ShownArrival arrival(*this, background);
      decoded = p::DecodedPicture::Load(address, background,
                                        reduced ? Panel->ClientSize() : p::Size{}, &arrival);
    }
    if (decoded->FrameDimensionsCount() == 0) return;
    Count = decoded->FrameCount();
    const int w = decoded->Width(), h = decoded->Height();
    // Made before the old picture goes, so a picture too large for memory leaves
    // the previous one whole.
    p::Bitmap next(w, h);
    next.FillRect({0, 0, w, h}, background);
    if (!decoded->DrawOver(next)) return;
    // The previous picture's whole decode, if it still runs, is given up with it, and
    // its animation stops.
    Playing.reset();
    Decoded = std::move(decoded);
    Decoded->OnWhole.Bind<&TZVImageVCL::WholeDecoded>(this, whole_);
    decodedOver_ = background;
    zoomShown_ = false;
    Source = std::move(next);
    Image->SetPicture(Source);
    Relayout(false);
    loaded = true;
    Playing = Decoded->Play(*Panel);
    if (Playing) Playing->OnFrame.Bind<&TZVImageVCL::FrameDue>(this, frame_);
  } catch (...) {
    // A load ends silently on any failure.
  }
  // Outside: what a receiver of the event throws is its own failure, not the load's.
  if (loaded) FireEventNull(onChange);
}

void TZVImageVCL::WholeDecoded() {
  try {
    const int w = Source.Width(), h = Source.Height();
    platform::Bitmap next(w, h);
    next.FillRect({0, 0, w, h}, decodedOver_);
    // Failed: the reduced picture stays what is shown.
    if (!Decoded->DrawOver(next)) return;
    Source = std::move(next);
    Reshow();
  } catch (...) {
    // No memory for the sharper picture: the reduced one stays.
  }
}

// The next frame of the animation becomes the source, shown in the view mode and at the
// zoom of the moment; the values and the info they make stay as the load left them.
void TZVImageVCL::FrameDue(const platform::Bitmap& frame) {
  if (frame.Width() != Source.Width() || frame.Height() != Source.Height()) return;
  try {
    Source = frame;
    Reshow();
  } catch (...) {
    // No memory for this frame's view: the next one tries again.
  }
}

void TZVImageVCL::Reshow() {
  if (ViewMode == Center && zoomShown_) {
    TData zoom;
    DataSetInt(zoom, Zoom);
    doZoom(zoom, 0);
    return;
  }
  Image->SetPicture(Source);
  Relayout(false);
}

void TZVImageVCL::ImageClicked() {
  TData none;  // a click comes with no value of its own
  TData value = ReadData(none, ClickData, &ClickDefault);
  FireEvent(onClick, value);
}

void TZVImageVCL::GetWidth(TData& data, uint16_t) {
  DataSetInt(data, Source.Width());
}
void TZVImageVCL::GetHeight(TData& data, uint16_t) {
  DataSetInt(data, Source.Height());
}
void TZVImageVCL::GetCount(TData& data, uint16_t) {
  DataSetInt(data, static_cast<int32_t>(Count));
}
