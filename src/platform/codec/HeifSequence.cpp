#include "platform/codec/HeifSequence.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace platform::codec {

namespace {

// One box: its type and its payload (after the size, type and any 64-bit size).
struct Box {
  std::string_view type;
  std::span<const uint8_t> payload;
};

uint32_t Be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The boxes laid one after another in `bytes`, read one at a time. A box that does not
// fit ends the walk as malformed.
class Boxes {
 public:
  explicit Boxes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::optional<Box> Next() {
    if (bytes_.size() < 8) return std::nullopt;
    uint64_t size = Be32(bytes_, 0);
    size_t header = 8;
    if (size == 1) {
      if (bytes_.size() < 16) return Malformed();
      size = uint64_t{Be32(bytes_, 8)} << 32 | Be32(bytes_, 12);
      header = 16;
    } else if (size == 0) {
      size = bytes_.size();  // to the end of what holds it
    }
    if (size < header || size > bytes_.size()) return Malformed();
    Box box{std::string_view(reinterpret_cast<const char*>(bytes_.data() + 4), 4),
            bytes_.subspan(header, static_cast<size_t>(size) - header)};
    bytes_ = bytes_.subspan(static_cast<size_t>(size));
    return box;
  }
  bool malformed() const { return malformed_; }

  // The first box of `type` among these, or nothing.
  std::optional<Box> Find(std::string_view type) {
    while (const std::optional<Box> box = Next())
      if (box->type == type) return box;
    return std::nullopt;
  }

 private:
  std::optional<Box> Malformed() {
    malformed_ = true;
    bytes_ = {};
    return std::nullopt;
  }

  std::span<const uint8_t> bytes_;
  bool malformed_ = false;
};

// The box at `path` inside `payload` (each the first of its type), or nothing.
std::optional<Box> Inside(std::span<const uint8_t> payload,
                          std::initializer_list<std::string_view> path) {
  std::optional<Box> box = Box{{}, payload};
  for (const std::string_view type : path) {
    box = Boxes(box->payload).Find(type);
    if (!box) return std::nullopt;
  }
  return box;
}

// A full box's payload after its version and flags.
std::span<const uint8_t> AfterVersion(std::span<const uint8_t> payload) {
  return payload.size() < 4 ? std::span<const uint8_t>() : payload.subspan(4);
}

// The track's samples when it is a picture track of its own; 0 otherwise.
uint32_t PictureSamples(std::span<const uint8_t> trak) {
  // A track that refers to another as its auxiliary (alpha, depth) is not the picture.
  if (const auto tref = Inside(trak, {"tref"}); tref && Boxes(tref->payload).Find("auxl")) return 0;
  const auto hdlr = Inside(trak, {"mdia", "hdlr"});
  if (!hdlr) return 0;
  // version and flags, pre_defined, then the handler type.
  const std::span<const uint8_t> h = hdlr->payload;
  if (h.size() < 12 ||
      (std::memcmp(h.data() + 8, "pict", 4) != 0 && std::memcmp(h.data() + 8, "vide", 4) != 0))
    return 0;
  if (const auto stsz = Inside(trak, {"mdia", "minf", "stbl", "stsz"})) {
    const std::span<const uint8_t> s = AfterVersion(stsz->payload);
    return s.size() >= 8 ? Be32(s, 4) : 0;  // sample_size, then sample_count
  }
  if (const auto stz2 = Inside(trak, {"mdia", "minf", "stbl", "stz2"})) {
    const std::span<const uint8_t> s = AfterVersion(stz2->payload);
    return s.size() >= 8 ? Be32(s, 4) : 0;  // reserved and field_size, then sample_count
  }
  return 0;
}

}  // namespace

uint32_t HeifSequenceFrames(std::span<const uint8_t> body) {
  const auto moov = Boxes(body).Find("moov");
  if (!moov) return 0;
  Boxes tracks(moov->payload);
  while (const std::optional<Box> box = tracks.Next())
    if (box->type == "trak")
      if (const uint32_t samples = PictureSamples(box->payload)) return samples;
  return 0;
}

}  // namespace platform::codec
