#include "platform/codec/JpegFormat.h"

// jpeglib.h wants FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/Orientation.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/RowConversionQueue.h"

namespace platform::codec {

namespace {

// The words' bytes in memory, 0xAARRGGBB in the machine's order; libjpeg sets alpha
// to 0xFF.
constexpr J_COLOR_SPACE kWords =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
// Rows asked of one jpeg_read_scanlines call: more than libjpeg gives at once.
constexpr int kRowsAtOnce = 16;
// The rows libjpeg keeps besides the coefficients (the upsampling and colour rows of
// each component, a few rows of samples), in bytes a pixel across.
constexpr uint64_t kRowBytesAcross = 256;

// libjpeg's errors end the decode by a jump back to it; its warnings of lost data
// (a body cut short, a segment cut by a marker, a broken code) end it the same way, as
// does a cancel seen by the progress monitor. No C++ object with a destructor lives
// between the jump and its target (Decode's setjmp), so none is skipped.
struct Session {
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  const DecodeOptions* options;
  jmp_buf failed;
};

[[noreturn]] void Fail(j_common_ptr c) {
  longjmp(reinterpret_cast<Session*>(c->err)->failed, 1);
}

void Warn(j_common_ptr c, int level) {
  if (level >= 0) return;  // trace messages
  switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
      Fail(c);
    default:
      break;  // extraneous bytes, unknown markers and the like: the picture is whole
  }
}

void Quiet(j_common_ptr) {}

void Progress(j_common_ptr c) {
  // `errors` is the first member, so the error manager's address is the session's.
  if (reinterpret_cast<Session*>(c->err)->options->Cancelled()) Fail(c);
}

// The EXIF orientation from the first APP1 block that holds EXIF; 1 without one.
int OrientationOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
        std::equal(m->data, m->data + 6, reinterpret_cast<const JOCTET*>("Exif\0\0")))
      return ExifOrientation({m->data, m->data_length});
  return 1;
}

// What the decode takes besides the pixels: libjpeg's rows, and the coefficients of the
// whole picture when it comes in several scans. From the frame header, as libjpeg has
// read it.
uint64_t WorkingBytes(const jpeg_decompress_struct& info) {
  uint64_t bytes = MulBytes(info.image_width, kRowBytesAcross);
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) return bytes;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    const uint64_t across =
        (comp.width_in_blocks + comp.h_samp_factor - 1) / comp.h_samp_factor * comp.h_samp_factor;
    const uint64_t down =
        (comp.height_in_blocks + comp.v_samp_factor - 1) / comp.v_samp_factor * comp.v_samp_factor;
    bytes = AddBytes(bytes, MulBytes(MulBytes(across, down), sizeof(JBLOCK)));
  }
  return bytes;
}

// The eighths of its size a picture is decoded at: the fewest of libjpeg's fast scalings
// (1/8, 1/4, 1/2) whose result still covers the size it is first shown within, else 8.
// The sides are the stored ones; `swapped` when the picture is shown turned a quarter.
unsigned ReducedEighths(uint64_t width, uint64_t height, bool swapped,
                        const DecodeOptions& options) {
  if (options.shownWidth <= 0 || options.shownHeight <= 0) return 8;
  const uint64_t across = static_cast<uint64_t>(swapped ? options.shownHeight : options.shownWidth);
  const uint64_t down = static_cast<uint64_t>(swapped ? options.shownWidth : options.shownHeight);
  for (const unsigned eighths : {1u, 2u, 4u})
    if ((width * eighths + 7) / 8 >= across && (height * eighths + 7) / 8 >= down) return eighths;
  return 8;
}

// Whether the body holds every segment up to its end of image, each of a scan's bytes
// up to the marker after it: a walk over the markers, no decoding. A progressive
// picture's first paint stops before its last scans, and a body cut short would only
// show once its whole decode failed.
bool HoldsEverySegment(std::span<const uint8_t> body) {
  size_t at = 2;  // past the start of image
  while (at + 1 < body.size()) {
    if (body[at] != 0xFF) return false;
    const uint8_t marker = body[at + 1];
    at += 2;
    if (marker == 0xFF) {
      --at;  // fill bytes before a marker
      continue;
    }
    if (marker == 0xD9) return true;                                     // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (at + 2 > body.size()) return false;
    const size_t length = size_t{body[at]} << 8 | body[at + 1];
    if (length < 2 || length > body.size() - at) return false;
    at += length;
    if (marker != 0xDA) continue;
    // A scan's coded bytes run to the next marker that is no stuffed zero or restart.
    for (;;) {
      const auto* next =
          static_cast<const uint8_t*>(std::memchr(body.data() + at, 0xFF, body.size() - at));
      if (next == nullptr || next + 1 >= body.data() + body.size()) return false;
      at = static_cast<size_t>(next - body.data());
      const uint8_t after = next[1];
      if (after != 0x00 && after != 0xFF && !(after >= 0xD0 && after <= 0xD7)) break;
      at += after == 0xFF ? 1 : 2;
    }
  }
  return false;
}

// Whether no component is subsampled: nothing is upsampled.
bool FullColour(const jpeg_decompress_struct& info) {
  for (int c = 0; c < info.num_components; ++c)
    if (info.comp_info[c].h_samp_factor != info.max_h_samp_factor ||
        info.comp_info[c].v_samp_factor != info.max_v_samp_factor)
      return false;
  return true;
}

// Whether every coefficient of every component has had its first bits: the scans read so
// far show the whole picture, if coarsely.
bool EveryCoefficientBegun(const jpeg_decompress_struct& info) {
  // Scans in sequence (one a component, all its coefficients) keep no count of bits.
  if (info.coef_bits == nullptr) return false;
  for (int c = 0; c < info.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (info.coef_bits[c][k] < 0) return false;
  return true;
}

// Adobe's CMYK (and YCCK, which libjpeg turns into it) to opaque words. Adobe's files
// store the inks inverted; without its marker they are taken as stored.
void CmykToWords(const JSAMPLE* cmyk, uint32_t* words, JDIMENSION count, bool inverted) {
  for (JDIMENSION x = 0; x < count; ++x, cmyk += 4) {
    uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    const uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
    words[x] = 0xFF000000u | r << 16 | g << 8 | b;
  }
}

// What the decode allocates, held outside the jump's reach: freed whichever way the
// decode ends.
struct Held {
  PixelBuffer pixels;
  std::unique_ptr<JSAMPLE[]> rows;
  int wholeWidth = 0, wholeHeight = 0;            // set when the decode is reduced
  std::shared_ptr<const ColorConversion> colors;  // none: the samples as they are
  // Last, so it ends (its threads done with the rows) before the pixels go.
  std::unique_ptr<RowConversionQueue> converting;
};

// The embedded ICC profile, whole (libjpeg joins its pieces over several APP2 markers);
// empty without one or when its pieces do not fit together.
std::vector<uint8_t> EmbeddedProfile(jpeg_decompress_struct& info) {
  JOCTET* data = nullptr;
  unsigned int size = 0;
  if (!jpeg_read_icc_profile(&info, &data, &size) || data == nullptr) return {};
  std::vector<uint8_t> profile(data, data + size);
  std::free(data);
  return profile;
}

// Nothing the jump skips may need its destructor run.
static_assert(std::is_trivially_destructible_v<PictureBudget>);
static_assert(std::is_trivially_destructible_v<OrientedPlacement>);

// The decode proper, between Decode's setjmp and its end.
bool Run(jpeg_decompress_struct& info, std::span<const uint8_t> body, const DecodeOptions& options,
         Held& held) {
  PixelBuffer& pixels = held.pixels;
  std::unique_ptr<JSAMPLE[]>& rows = held.rows;
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
      info.out_color_space = kWords;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      break;
    default:
      return false;  // a colour space libjpeg does not name: nothing to show it as
  }
  info.dct_method = JDCT_ISLOW;
  const int orientation = OrientationOf(info);
  const bool turned = orientation != 1 && orientation >= 1 && orientation <= 8;
  const uint64_t width = info.image_width, height = info.image_height;
  if (!WithinPixelLimit(width, height, options)) return false;
  // The turned picture's sides are swapped; a row of stored samples is staged where the
  // rows cannot go straight into the words.
  const bool swapped = turned && OrientationSwapsSides(orientation);
  const uint64_t staged = turned || cmyk ? MulBytes(MulBytes(width, 4), kRowsAtOnce) : 0;
  PictureBudget budget(options);
  if (!budget.Take(PixelBufferBytes(swapped ? height : width, swapped ? width : height)) ||
      !budget.Take(WorkingBytes(info)) || !budget.Take(staged))
    return false;
  // libjpeg's own blocks, the coefficients first, held to the limit too.
  info.mem->max_memory_to_use =
      static_cast<long>(std::min<uint64_t>(budget.Left() + WorkingBytes(info), LONG_MAX));

  // Refused or not by what the whole picture takes; a reduced decode then needs less.
  unsigned eighths = ReducedEighths(width, height, swapped, options);
  // A reduced decode is a second pass over the entropy-coded data, after the whole one:
  // it pays where it saves much pixel work (upsampled colour, many scans, a quarter or
  // less). Halved, a single-scan picture of full colour saves nothing (a 4000 x 3000
  // photo in 4:4:4: 100 ms either way, against 127 and 81 ms for the same in 4:2:0).
  if (eighths == 4 && !jpeg_has_multiple_scans(&info) && FullColour(info)) eighths = 8;
  info.scale_num = eighths;
  info.scale_denom = 8;
  jpeg_calc_output_dimensions(&info);
  if (eighths < 8) {
    held.wholeWidth = static_cast<int>(swapped ? height : width);
    held.wholeHeight = static_cast<int>(swapped ? width : height);
  }
  const uint64_t outWidth = info.output_width, outHeight = info.output_height;
  pixels = PixelBuffer::Allocate(static_cast<int>(swapped ? outHeight : outWidth),
                                 static_cast<int>(swapped ? outWidth : outHeight));
  if (pixels.Empty()) return false;
  if (staged > 0) {
    rows = std::make_unique_for_overwrite<JSAMPLE[]>(staged);
    if (!rows) return false;
  }
  // Reduced, a picture in several scans is shown from the scans that begin every
  // coefficient (libjpeg's simple progression: five of ten, without most of the
  // refinements' bits); the whole decode that follows reads them all.
  const bool firstPass = eighths < 8 && jpeg_has_multiple_scans(&info) && HoldsEverySegment(body);
  info.buffered_image = firstPass ? TRUE : FALSE;
  if (!jpeg_start_decompress(&info)) return false;
  if (info.output_width != outWidth || info.output_height != outHeight) return false;
  if (firstPass) {
    for (;;) {
      // Reading input by itself, libjpeg calls no progress monitor: the cancel is seen here.
      if (options.Cancelled()) return false;
      const int read = jpeg_consume_input(&info);
      if (read == JPEG_SUSPENDED) return false;
      if (read == JPEG_REACHED_EOI || (read == JPEG_SCAN_COMPLETED && EveryCoefficientBegun(info)))
        break;
    }
    if (!jpeg_start_output(&info, info.input_scan_number)) return false;
  }
  const OrientedPlacement placement(pixels, static_cast<int>(outWidth), static_cast<int>(outHeight),
                                    turned ? orientation : 1);
  const bool inverted = info.saw_Adobe_marker;
  {
    ColorDescription colors;
    colors.icc = EmbeddedProfile(info);
    held.colors = ColorConversion::Find(
        colors, options.display,
        cmyk ? (inverted ? RowLayout::kInvertedCmyk : RowLayout::kCmyk) : RowLayout::kOpaqueWords);
  }
  const ColorConversion* convert = held.colors.get();
  // Rows that go straight into the picture are converted beside the decode.
  if (convert != nullptr && staged == 0)
    held.converting = std::make_unique<RowConversionQueue>(convert);
  JSAMPROW at[kRowsAtOnce];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    const int wanted = static_cast<int>(std::min<JDIMENSION>(kRowsAtOnce, outHeight - first));
    for (int i = 0; i < wanted; ++i)
      at[i] = staged > 0 ? rows.get() + static_cast<size_t>(i) * outWidth * 4
                         : reinterpret_cast<JSAMPROW>(pixels.Row(static_cast<int>(first) + i));
    const JDIMENSION got = jpeg_read_scanlines(&info, at, static_cast<JDIMENSION>(wanted));
    if (got == 0) return false;
    if (held.converting) {
      held.converting->Add(pixels.Row(static_cast<int>(first)), pixels.Stride(),
                           static_cast<int>(got), outWidth);
      continue;
    }
    for (JDIMENSION i = 0; i < got; ++i) {
      auto* words = reinterpret_cast<uint32_t*>(at[i]);
      // The rows' colours become the display's while the rows are at hand; CMYK's four
      // bytes a pixel become the pixel's word where they lie.
      if (convert != nullptr)
        convert->Convert(at[i], words, outWidth);
      else if (cmyk)
        CmykToWords(at[i], words, info.output_width, inverted);
      if (staged > 0)
        placement.Put(static_cast<int>(first + i), 0, 1, words, static_cast<int>(outWidth));
    }
  }
  if (held.converting) held.converting->Finish();
  // The scans after the first pass are left unread.
  if (firstPass) return jpeg_finish_output(&info) != FALSE;
  return jpeg_finish_decompress(&info) != FALSE;
}

// The scans of a progressive body decoded as they arrive, to be shown while the load
// waits. The bytes are kept from where libjpeg reads on; libjpeg suspends where they end.
// Input is only read, and a scan only put out, when Arrived asks, so the work keeps the
// window's pace and not the pieces'. Anything amiss (a baseline body, a turned picture,
// CMYK, broken bytes, no memory) ends it quietly: nothing more is shown.
class ArrivingScans final : public StreamDecoder {
 public:
  explicit ArrivingScans(const DecodeOptions& options) : options_(options) {
    session_.options = &options_;
    info_.err = jpeg_std_error(&session_.errors);
    session_.errors.error_exit = Fail;
    session_.errors.emit_message = Warn;
    session_.errors.output_message = Quiet;
    session_.progress.progress_monitor = Progress;
    source_.init_source = [](j_decompress_ptr) {};
    source_.fill_input_buffer = [](j_decompress_ptr) -> boolean { return FALSE; };
    source_.skip_input_data = SkipInput;
    source_.resync_to_restart = jpeg_resync_to_restart;
    source_.term_source = [](j_decompress_ptr) {};
    if (setjmp(session_.failed) == 0) {
      jpeg_create_decompress(&info_);
      created_ = true;
      info_.progress = &session_.progress;
      info_.src = &source_;
      info_.client_data = this;
    } else {
      over_ = true;
    }
  }
  ~ArrivingScans() override {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  ArrivingScans(const ArrivingScans&) = delete;
  ArrivingScans& operator=(const ArrivingScans&) = delete;

  bool Feed(std::span<const uint8_t> bytes) override {
    if (over_) return false;
    // What libjpeg has read goes; the rest moves to the front with the new bytes after.
    const size_t read = kept_.size() - source_.bytes_in_buffer;
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<ptrdiff_t>(read));
    const size_t skipped = std::min(skip_, bytes.size());
    skip_ -= skipped;
    kept_.insert(kept_.end(), bytes.begin() + static_cast<ptrdiff_t>(skipped), bytes.end());
    source_.next_input_byte = kept_.data();
    source_.bytes_in_buffer = kept_.size();
    return true;
  }

  std::optional<Picture> Finish() override { return std::nullopt; }

  Arrival Arrived() override {
    if (!over_ && setjmp(session_.failed) != 0) End();
    if (!over_ && !Advance()) End();
    if (shown_ == 0) return {};
    Arrival arrival;
    arrival.pixels = &pixels_;
    arrival.rows = pixels_.Height();
    arrival.scans = shown_;
    arrival.wholeWidth = wholeWidth_;
    arrival.wholeHeight = wholeHeight_;
    return arrival;
  }

 private:
  static void SkipInput(j_decompress_ptr info, long count) {
    auto& self = *static_cast<ArrivingScans*>(info->client_data);
    if (count <= 0) return;
    const auto wanted = static_cast<size_t>(count);
    const size_t now = std::min(wanted, self.source_.bytes_in_buffer);
    self.source_.next_input_byte += now;
    self.source_.bytes_in_buffer -= now;
    self.skip_ += wanted - now;
  }

  // Stops for good, what was shown kept.
  void End() {
    over_ = true;
    std::vector<uint8_t>().swap(kept_);
    source_.next_input_byte = nullptr;
    source_.bytes_in_buffer = 0;
  }

  // As far as the bytes go; false once nothing more will be shown.
  bool Advance() {
    if (!started_) {
      if (!headed_) {
        jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&info_, JPEG_APP0 + 2, 0xFFFF);
        const int header = jpeg_read_header(&info_, TRUE);
        if (header == JPEG_SUSPENDED) return true;
        if (header != JPEG_HEADER_OK || !Settle()) return false;
        headed_ = true;
      }
      if (!jpeg_start_decompress(&info_)) return true;
      started_ = true;
      if (info_.output_width != static_cast<JDIMENSION>(pixels_.Width()) ||
          info_.output_height != static_cast<JDIMENSION>(pixels_.Height()))
        return false;
    }
    // A scan is put out where its data ends, before the next one's header is read: the
    // next scan's first blocks, or its coefficients taken as known, would otherwise
    // show in it, a picture worse than the one before. Putting out and ending the
    // output may each wait for bytes still to come, libjpeg's smoothing of the means
    // reading on past the rows it puts out.
    if (putting_ == 0 && !finishing_) {
      int complete = 0;
      for (;;) {
        if (options_.Cancelled()) return false;
        const int read = jpeg_consume_input(&info_);
        if (read == JPEG_SUSPENDED) break;
        if ((read == JPEG_SCAN_COMPLETED && EveryComponentBegun()) || read == JPEG_REACHED_EOI) {
          complete = info_.input_scan_number;
          break;
        }
      }
      if (complete > shown_) {
        if (!jpeg_start_output(&info_, complete)) return false;
        putting_ = complete;
      }
    }
    if (putting_ > 0) {
      if (!PutOut()) return true;
      shown_ = std::exchange(putting_, 0);
      finishing_ = true;
    }
    if (finishing_ && jpeg_finish_output(&info_)) finishing_ = false;
    return !jpeg_input_complete(&info_);
  }

  // The rows of the scan being put out, as far as the bytes go; false while some wait.
  bool PutOut() {
    JSAMPROW at[kRowsAtOnce];
    while (info_.output_scanline < info_.output_height) {
      const JDIMENSION first = info_.output_scanline;
      const int wanted =
          static_cast<int>(std::min<JDIMENSION>(kRowsAtOnce, info_.output_height - first));
      for (int i = 0; i < wanted; ++i)
        at[i] = reinterpret_cast<JSAMPROW>(pixels_.Row(static_cast<int>(first) + i));
      const JDIMENSION got = jpeg_read_scanlines(&info_, at, static_cast<JDIMENSION>(wanted));
      if (got == 0) return false;
      // In the display's colours, as the whole picture will be.
      if (colors_ != nullptr)
        for (JDIMENSION i = 0; i < got; ++i)
          colors_->Convert(at[i], reinterpret_cast<uint32_t*>(at[i]), info_.output_width);
    }
    return true;
  }

  // From the frame header: whether the picture is one this shows, and its scale and
  // pixels.
  bool Settle() {
    // Scans in sequence, one a component, show nothing whole before the last.
    if (!jpeg_has_multiple_scans(&info_) || !info_.progressive_mode) return false;
    switch (info_.jpeg_color_space) {
      case JCS_GRAYSCALE:
      case JCS_RGB:
      case JCS_YCbCr:
        break;
      default:
        return false;
    }
    if (OrientationOf(info_) != 1) return false;
    const uint64_t width = info_.image_width, height = info_.image_height;
    if (!WithinPixelLimit(width, height, options_)) return false;
    info_.out_color_space = kWords;
    info_.dct_method = JDCT_ISLOW;
    info_.buffered_image = TRUE;
    info_.scale_num = ReducedEighths(width, height, /*swapped=*/false, options_);
    info_.scale_denom = 8;
    jpeg_calc_output_dimensions(&info_);
    PictureBudget budget(options_);
    if (!budget.Take(PixelBufferBytes(info_.output_width, info_.output_height)) ||
        !budget.Take(WorkingBytes(info_)))
      return false;
    info_.mem->max_memory_to_use =
        static_cast<long>(std::min<uint64_t>(budget.Left() + WorkingBytes(info_), LONG_MAX));
    pixels_ = PixelBuffer::Allocate(static_cast<int>(info_.output_width),
                                    static_cast<int>(info_.output_height));
    if (pixels_.Empty()) return false;
    ColorDescription colors;
    colors.icc = EmbeddedProfile(info_);
    colors_ = ColorConversion::Find(colors, options_.display, RowLayout::kOpaqueWords);
    if (info_.scale_num < 8)
      wholeWidth_ = static_cast<int>(width), wholeHeight_ = static_cast<int>(height);
    return true;
  }

  // Whether every component has its mean of each block: a scan shows the whole picture.
  bool EveryComponentBegun() const {
    for (int c = 0; c < info_.num_components; ++c)
      if (info_.coef_bits[c][0] < 0) return false;
    return true;
  }

  DecodeOptions options_;
  Session session_{};
  jpeg_decompress_struct info_{};
  jpeg_source_mgr source_{};
  std::vector<uint8_t> kept_;  // from where libjpeg reads on
  size_t skip_ = 0;            // bytes libjpeg passed over that have not come yet
  bool created_ = false, headed_ = false, started_ = false, over_ = false;
  PixelBuffer pixels_;
  std::shared_ptr<const ColorConversion> colors_;  // none: the samples as they are
  int wholeWidth_ = 0, wholeHeight_ = 0;
  int shown_ = 0;           // the scans in `pixels_`
  int putting_ = 0;         // the scans being put out into `pixels_`, while its rows wait
  bool finishing_ = false;  // an output put out whole while the next header waits
};

}  // namespace

std::optional<Picture> JpegFormat::Decode(std::span<const uint8_t> body,
                                          const DecodeOptions& options) const {
  if (body.size() < 4 || options.Cancelled()) return std::nullopt;
  Session session{};
  session.options = &options;
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&session.errors);
  session.errors.error_exit = Fail;
  session.errors.emit_message = Warn;
  session.errors.output_message = Quiet;
  session.progress.progress_monitor = Progress;
  // Made before the jump's target and never changed after it: what it points to is
  // in memory whatever the jump skipped.
  const auto held = std::make_unique<Held>();
  volatile bool decoded = false;
  if (setjmp(session.failed) == 0) {
    jpeg_create_decompress(&info);
    info.progress = &session.progress;
    jpeg_mem_src(&info, body.data(), static_cast<unsigned long>(body.size()));
    decoded = Run(info, body, options, *held);
  }
  jpeg_destroy_decompress(&info);
  if (!decoded) return std::nullopt;
  Picture picture;
  picture.pixels = std::move(held->pixels);
  picture.wholeWidth = held->wholeWidth;
  picture.wholeHeight = held->wholeHeight;
  return picture;
}

std::unique_ptr<StreamDecoder> JpegFormat::WatchArrival(const DecodeOptions& options) const {
  return std::make_unique<ArrivingScans>(options);
}

}  // namespace platform::codec
