#include "platform/codec/HeifHevcDecoder.h"

#include <libde265/de265.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "platform/codec/HevcPictureSize.h"
#include "platform/codec/WorkerThreads.h"

namespace platform::codec {

namespace {

// Pictures of fewer luma samples than this decode on the calling thread: a phone's
// grid tiles (512 x 512) are far below it, and libheif decodes them several at once.
constexpr uint64_t kThreadedSamples = uint64_t{1} << 20;
// libde265's own cap on its worker threads.
constexpr int kMostWorkers = 32;
// Above libheif's own decoders, which answer 100.
constexpr int kPriority = 150;

struct Stream {
  de265_decoder_context* context = nullptr;
  std::optional<HevcSize> size;
  // Held until the context, which stops its threads, is freed.
  std::unique_ptr<WorkerThreads> workers;
};

heif_error Failure(const char* message) {
  return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}
constexpr heif_error kOk = {heif_error_Ok, heif_suberror_Unspecified, "Success"};

const char* Name() {
  return "ImageVCL threaded libde265 HEVC decoder";
}

int Supports(heif_compression_format format) {
  return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error NewDecoder(void** decoder) {
  auto stream = std::make_unique<Stream>();
  stream->context = de265_new_decoder();
  if (stream->context == nullptr) return Failure("libde265 has no decoder");
  *decoder = stream.release();
  return kOk;
}

void FreeDecoder(void* decoder) {
  std::unique_ptr<Stream> stream(static_cast<Stream*>(decoder));
  if (stream && stream->context != nullptr) de265_free_decoder(stream->context);
}

void SetStrict(void*, int) {}

// libheif hands the stream over as NAL units, each after its size in four bytes (big
// endian): the parameter sets from the item's configuration, then the item's data.
heif_error PushData(void* decoder, const void* data, size_t size) {
  Stream& stream = *static_cast<Stream*>(decoder);
  std::span<const uint8_t> rest(static_cast<const uint8_t*>(data), size);
  while (!rest.empty()) {
    if (rest.size() < 4) return Failure("HEVC data cut inside a NAL unit's size");
    const uint32_t length =
        uint32_t{rest[0]} << 24 | uint32_t{rest[1]} << 16 | uint32_t{rest[2]} << 8 | rest[3];
    rest = rest.subspan(4);
    if (length > rest.size() || length > INT32_MAX) return Failure("HEVC NAL unit cut short");
    const std::span<const uint8_t> nal = rest.first(length);
    if (!stream.size) stream.size = HevcPictureSize(nal);
    if (de265_push_NAL(stream.context, nal.data(), static_cast<int>(nal.size()), 0, nullptr) !=
        DE265_OK)
      return Failure("libde265 refused a NAL unit");
    rest = rest.subspan(length);
  }
  return kOk;
}

// Worker threads for a picture of that size: none for a small one or one whose size
// is not known, else as many as the process's share gives.
void StartWorkers(Stream& stream) {
  if (!stream.size ||
      uint64_t{stream.size->width} * uint64_t{stream.size->height} < kThreadedSamples)
    return;
  stream.workers = std::make_unique<WorkerThreads>(std::min(ProcessorsAvailable(), kMostWorkers));
  if (stream.workers->Count() > 0 &&
      de265_start_worker_threads(stream.context, stream.workers->Count()) != DE265_OK)
    stream.workers.reset();  // decoded on this thread after all
}

heif_channel ChannelOf(int plane) {
  constexpr heif_channel kChannels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  return kChannels[plane];
}

// The colour description of the stream's VUI, which libheif converts the planes by
// unless the file describes them itself; a value libheif does not know stays at its
// default, as with libheif's own decoder.
void SetColourProfile(const de265_image* picture, heif_image* image) {
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (nclx == nullptr) return;
  heif_nclx_color_profile_set_color_primaries(
      nclx, static_cast<uint16_t>(de265_get_image_colour_primaries(picture)));
  heif_nclx_color_profile_set_transfer_characteristics(
      nclx, static_cast<uint16_t>(de265_get_image_transfer_characteristics(picture)));
  heif_nclx_color_profile_set_matrix_coefficients(
      nclx, static_cast<uint16_t>(de265_get_image_matrix_coefficients(picture)));
  nclx->full_range_flag = de265_get_image_full_range_flag(picture) != 0 ? 1 : 0;
  heif_image_set_nclx_color_profile(image, nclx);
  heif_nclx_color_profile_free(nclx);
}

// The decoded picture's planes copied into a new libheif image.
heif_error CopyPlanes(const de265_image* picture, heif_image** out) {
  const de265_chroma chroma = de265_get_chroma_format(picture);
  heif_colorspace colorspace = heif_colorspace_YCbCr;
  heif_chroma layout = heif_chroma_420;
  switch (chroma) {
    case de265_chroma_mono:
      colorspace = heif_colorspace_monochrome;
      layout = heif_chroma_monochrome;
      break;
    case de265_chroma_420:
      break;
    case de265_chroma_422:
      layout = heif_chroma_422;
      break;
    case de265_chroma_444:
      layout = heif_chroma_444;
      break;
    default:
      return Failure("HEVC picture of an unknown chroma format");
  }
  const int width = de265_get_image_width(picture, 0);
  const int height = de265_get_image_height(picture, 0);
  if (width <= 0 || height <= 0) return Failure("HEVC picture without a size");
  heif_image* image = nullptr;
  heif_error error = heif_image_create(width, height, colorspace, layout, &image);
  if (error.code != heif_error_Ok) return error;
  std::unique_ptr<heif_image, decltype(&heif_image_release)> owned(image, heif_image_release);
  const int planes = chroma == de265_chroma_mono ? 1 : 3;
  for (int c = 0; c < planes; ++c) {
    const int w = de265_get_image_width(picture, c);
    const int h = de265_get_image_height(picture, c);
    const int bits = de265_get_bits_per_pixel(picture, c);
    int sourceStride = 0;
    const uint8_t* source = de265_get_image_plane(picture, c, &sourceStride);
    if (w <= 0 || h <= 0 || bits <= 0 || bits > 16 || source == nullptr)
      return Failure("HEVC picture with a broken plane");
    const size_t rowBytes = static_cast<size_t>(w) * (bits > 8 ? 2 : 1);
    if (sourceStride < 0 || static_cast<size_t>(sourceStride) < rowBytes)
      return Failure("HEVC picture with a broken plane");
    error = heif_image_add_plane(image, ChannelOf(c), w, h, bits);
    if (error.code != heif_error_Ok) return error;
    int stride = 0;
    uint8_t* target = heif_image_get_plane(image, ChannelOf(c), &stride);
    if (target == nullptr || stride < 0 || static_cast<size_t>(stride) < rowBytes)
      return Failure("libheif gave no plane");
    for (int y = 0; y < h; ++y)
      std::memcpy(target + static_cast<size_t>(y) * static_cast<size_t>(stride),
                  source + static_cast<size_t>(y) * static_cast<size_t>(sourceStride), rowBytes);
  }
  SetColourProfile(picture, image);
  *out = owned.release();
  return kOk;
}

heif_error DecodeImage(void* decoder, heif_image** out) {
  Stream& stream = *static_cast<Stream*>(decoder);
  StartWorkers(stream);
  if (de265_flush_data(stream.context) != DE265_OK) return Failure("libde265 did not take the end");
  // libde265 goes on saying it has more to do once the picture is out: the first
  // picture is the one wanted.
  for (int more = 1; more != 0 && de265_peek_next_picture(stream.context) == nullptr;) {
    more = 0;
    const de265_error error = de265_decode(stream.context, &more);
    if (error == DE265_ERROR_IMAGE_BUFFER_FULL || error == DE265_ERROR_WAITING_FOR_INPUT_DATA)
      break;
    if (error != DE265_OK) return Failure("libde265 did not decode the picture");
  }
  const de265_image* picture = de265_peek_next_picture(stream.context);
  if (picture == nullptr) return Failure("libde265 gave no picture");
  const heif_error copied = CopyPlanes(picture, out);
  de265_release_next_picture(stream.context);
  return copied;
}

const heif_decoder_plugin kPlugin = {
    .plugin_api_version = 3,
    .get_plugin_name = Name,
    .init_plugin = nullptr,
    .deinit_plugin = nullptr,
    .does_support_format = Supports,
    .new_decoder = NewDecoder,
    .free_decoder = FreeDecoder,
    .push_data = PushData,
    .decode_image = DecodeImage,
    .set_strict_decoding = SetStrict,
    .id_name = "imagevcl-libde265",
};

}  // namespace

void UseThreadedHevcDecoder() {
  heif_register_decoder_plugin(&kPlugin);
}

}  // namespace platform::codec
