#include "platform/codec/HeifSequence.h"

#include <algorithm>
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

// Whether the track is a picture track of its own.
bool IsPictureTrack(std::span<const uint8_t> trak) {
  // A track that refers to another as its auxiliary (alpha, depth) is not the picture.
  if (const auto tref = Inside(trak, {"tref"}); tref && Boxes(tref->payload).Find("auxl"))
    return false;
  const auto hdlr = Inside(trak, {"mdia", "hdlr"});
  if (!hdlr) return false;
  // version and flags, pre_defined, then the handler type.
  const std::span<const uint8_t> h = hdlr->payload;
  return h.size() >= 12 &&
         (std::memcmp(h.data() + 8, "pict", 4) == 0 || std::memcmp(h.data() + 8, "vide", 4) == 0);
}

uint16_t Be16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// The colr box of a sample entry into `track`.
void ReadColr(std::span<const uint8_t> colr, HeifTrack& track) {
  if (colr.size() < 4) return;
  if (std::memcmp(colr.data(), "nclx", 4) == 0 && colr.size() >= 11) {
    track.primaries = Be16(colr, 4);
    track.transfer = Be16(colr, 6);
    track.matrix = Be16(colr, 8);
    track.fullRange = (colr[10] & 0x80) != 0;
    track.hasNclx = true;
  } else if (std::memcmp(colr.data(), "prof", 4) == 0 || std::memcmp(colr.data(), "rICC", 4) == 0) {
    track.icc = colr.subspan(4);
  }
}

// Times past this are held at it: no sum of durations and offsets overflows.
constexpr int64_t kLatestTime = int64_t{1} << 62;

// The ctts box's offsets, when there is one, added to the samples' decoding times: runs
// of samples of one offset, unsigned in version 0, signed in version 1. False when the
// box does not hold together.
bool ReadCompositionOffsets(std::span<const uint8_t> stbl, HeifTrack& track) {
  const auto ctts = Inside(stbl, {"ctts"});
  if (!ctts) return true;
  const std::span<const uint8_t> offsets = AfterVersion(ctts->payload);
  if (offsets.size() < 4) return false;
  const bool signedOffsets = ctts->payload[0] == 1;
  const uint32_t runs = Be32(offsets, 0);
  if ((offsets.size() - 4) / 8 < runs) return false;
  size_t at = 0;
  for (uint32_t r = 0; r < runs && at < track.samples.size(); ++r) {
    const uint32_t samples = Be32(offsets, 4 + size_t{r} * 8);
    const uint32_t raw = Be32(offsets, 8 + size_t{r} * 8);
    const int64_t offset = signedOffsets ? int64_t{static_cast<int32_t>(raw)} : int64_t{raw};
    for (uint32_t n = 0; n < samples && at < track.samples.size(); ++n)
      track.samples[at++].shownAt += offset;
  }
  return true;
}

// The track's sample table read into `track`; false when it does not hold together.
bool ReadSamples(std::span<const uint8_t> stbl, std::span<const uint8_t> body, uint64_t mostSamples,
                 HeifTrack& track) {
  const auto stsz = Inside(stbl, {"stsz"});
  const auto stsc = Inside(stbl, {"stsc"});
  const auto stts = Inside(stbl, {"stts"});
  const auto stco = Inside(stbl, {"stco"});
  const auto co64 = stco ? std::nullopt : Inside(stbl, {"co64"});
  if (!stsz || !stsc || !stts || (!stco && !co64)) return false;
  // Sizes: one for all, or one each, listed.
  const std::span<const uint8_t> sizes = AfterVersion(stsz->payload);
  if (sizes.size() < 8) return false;
  const uint32_t commonSize = Be32(sizes, 0), count = Be32(sizes, 4);
  // Each sample is a byte of the body at least: no table lists more than the body holds.
  if (count == 0 || count > mostSamples || count > body.size() ||
      (commonSize == 0 && (sizes.size() - 8) / 4 < count))
    return false;
  track.samples.resize(count);
  for (uint32_t i = 0; i < count; ++i)
    track.samples[i].size = commonSize != 0 ? commonSize : Be32(sizes, 8 + size_t{i} * 4);
  // Durations: runs of samples of one duration.
  const std::span<const uint8_t> times = AfterVersion(stts->payload);
  if (times.size() < 4) return false;
  const uint32_t runs = Be32(times, 0);
  if ((times.size() - 4) / 8 < runs) return false;
  uint32_t at = 0;
  int64_t decodedAt = 0;  // the next sample's decoding time, held far below overflow
  for (uint32_t r = 0; r < runs && at < count; ++r) {
    const uint32_t samples = Be32(times, 4 + size_t{r} * 8);
    const uint32_t duration = Be32(times, 8 + size_t{r} * 8);
    for (uint32_t n = 0; n < samples && at < count; ++n) {
      track.samples[at].shownAt = decodedAt;
      track.samples[at++].duration = duration;
      decodedAt = std::min(decodedAt + duration, kLatestTime);
    }
  }
  if (!ReadCompositionOffsets(stbl, track)) return false;
  // Offsets: the chunks', and how many samples each chunk holds, by runs of chunks.
  const std::span<const uint8_t> chunks = AfterVersion(co64 ? co64->payload : stco->payload);
  if (chunks.size() < 4) return false;
  const uint32_t chunkCount = Be32(chunks, 0);
  const size_t entry = co64 ? 8 : 4;
  if ((chunks.size() - 4) / entry < chunkCount) return false;
  auto chunkOffset = [&](uint32_t i) -> uint64_t {
    const size_t p = 4 + size_t{i} * entry;
    return co64 ? uint64_t{Be32(chunks, p)} << 32 | Be32(chunks, p + 4) : Be32(chunks, p);
  };
  const std::span<const uint8_t> toChunk = AfterVersion(stsc->payload);
  if (toChunk.size() < 4) return false;
  const uint32_t chunkRuns = Be32(toChunk, 0);
  if ((toChunk.size() - 4) / 12 < chunkRuns) return false;
  at = 0;
  for (uint32_t r = 0; r < chunkRuns && at < count; ++r) {
    const uint32_t first = Be32(toChunk, 4 + size_t{r} * 12);
    const uint32_t perChunk = Be32(toChunk, 8 + size_t{r} * 12);
    const uint32_t end = r + 1 < chunkRuns ? Be32(toChunk, 4 + size_t{r + 1} * 12) : chunkCount + 1;
    if (first == 0 || end <= first || end > chunkCount + 1 || perChunk == 0) return false;
    for (uint32_t chunk = first; chunk < end && at < count; ++chunk) {
      uint64_t offset = chunkOffset(chunk - 1);
      for (uint32_t n = 0; n < perChunk && at < count; ++n) {
        HeifTrack::Sample& s = track.samples[at++];
        if (s.size == 0 || offset > body.size() || s.size > body.size() - offset) return false;
        s.offset = offset;
        offset += s.size;
      }
    }
  }
  return at == count;
}

uint64_t Be64(std::span<const uint8_t> b, size_t at) {
  return uint64_t{Be32(b, at)} << 32 | Be32(b, at + 4);
}

// A movie or media header's timescale and duration: version 1 has 64-bit times.
struct Clock {
  uint32_t timescale = 0;
  uint64_t duration = 0;
  bool indefinite = false;  // the duration all ones: not known, unbounded
};
std::optional<Clock> ReadClock(std::span<const uint8_t> header) {
  if (header.empty()) return std::nullopt;
  const bool wide = header[0] == 1;
  const size_t scaleAt = wide ? 20 : 12;
  if (header.size() < scaleAt + (wide ? 12 : 8)) return std::nullopt;
  Clock clock;
  clock.timescale = Be32(header, scaleAt);
  clock.duration = wide ? Be64(header, scaleAt + 4) : Be32(header, scaleAt + 4);
  clock.indefinite = clock.duration == (wide ? UINT64_MAX : UINT32_MAX);
  return clock;
}

// The track's plays in all as its edit list and the movie's duration give them; 0 for
// ever (HeifSequencePlays).
uint32_t PlaysOf(std::span<const uint8_t> moov, std::span<const uint8_t> trak) {
  const auto elst = Inside(trak, {"edts", "elst"});
  if (!elst || elst->payload.size() < 8) return 0;
  const std::span<const uint8_t> list = elst->payload;
  // Version 1's entries have 64-bit durations and times.
  const size_t entry = list[0] == 1 ? 20 : 12;
  const uint32_t entries = Be32(list, 4);
  if (entries == 0 || (list.size() - 8) / entry < entries) return 0;
  if ((Be32(list, 0) & 1) == 0) return 1;  // the list is not repeated
  const auto mvhd = Inside(moov, {"mvhd"});
  const auto mdhd = Inside(trak, {"mdia", "mdhd"});
  const std::optional<Clock> movie = mvhd ? ReadClock(mvhd->payload) : std::nullopt;
  const std::optional<Clock> media = mdhd ? ReadClock(mdhd->payload) : std::nullopt;
  if (!movie || !media || movie->indefinite || movie->timescale == 0 || media->timescale == 0 ||
      media->duration == 0 || media->indefinite)
    return 0;
  // Passes of the media, each media.duration / media.timescale seconds, that fill the
  // movie's movie.duration / movie.timescale, compared in products of both timescales.
  using Wide = unsigned __int128;
  const Wide filled = Wide{movie->duration} * media->timescale;
  const Wide pass = Wide{media->duration} * movie->timescale;
  const Wide passes = (filled + pass - 1) / pass;
  return passes == 0 ? 1 : passes > kMostPlays ? kMostPlays : static_cast<uint32_t>(passes);
}

// The track's ID from its header; 0 when it has none.
uint32_t TrackId(std::span<const uint8_t> trak) {
  const auto tkhd = Inside(trak, {"tkhd"});
  if (!tkhd || tkhd->payload.empty()) return 0;
  // Version 1 has 64-bit creation and modification times before the ID.
  const size_t idAt = tkhd->payload[0] == 1 ? 20 : 12;
  return tkhd->payload.size() >= idAt + 4 ? Be32(tkhd->payload, idAt) : 0;
}

// Whether the auxi box's urn says its track is alpha, as for sequences or as HEVC's
// auxiliary picture type 1 names it.
bool IsAlphaUrn(std::span<const uint8_t> auxi) {
  const std::span<const uint8_t> text = AfterVersion(auxi);
  const auto end = std::find(text.begin(), text.end(), uint8_t{0});
  const std::string_view urn(reinterpret_cast<const char*>(text.data()),
                             static_cast<size_t>(end - text.begin()));
  return urn == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" ||
         urn == "urn:mpeg:hevc:2015:auxid:1";
}

// Whether the trak refers to the track `id` as the one it is auxiliary to.
bool IsAuxiliaryOf(std::span<const uint8_t> trak, uint32_t id) {
  const auto auxl = Inside(trak, {"tref", "auxl"});
  if (!auxl) return false;
  for (size_t at = 0; at + 4 <= auxl->payload.size(); at += 4)
    if (Be32(auxl->payload, at) == id) return true;
  return false;
}

// The first sample entry of a visual track's sample table when it is coded in HEVC: its
// boxes after the 78 bytes of a visual entry.
std::optional<std::span<const uint8_t>> HevcEntryBoxes(std::span<const uint8_t> stbl) {
  const auto stsd = Inside(stbl, {"stsd"});
  if (!stsd) return std::nullopt;
  const std::span<const uint8_t> entries = AfterVersion(stsd->payload);
  if (entries.size() < 4) return std::nullopt;
  const std::optional<Box> entry = Boxes(entries.subspan(4)).Next();
  if (!entry || (entry->type != "hvc1" && entry->type != "hev1") || entry->payload.size() < 78)
    return std::nullopt;
  return entry->payload.subspan(78);
}

// The alpha track of the picture track `id` among the tracks in `moov`: null when none
// is, its samples empty when its entry or table does not hold together.
std::shared_ptr<const HeifTrack> ReadAlphaTrack(std::span<const uint8_t> moov, uint32_t id,
                                                std::span<const uint8_t> body,
                                                uint64_t mostSamples) {
  if (id == 0) return nullptr;
  Boxes tracks(moov);
  while (const std::optional<Box> box = tracks.Next()) {
    if (box->type != "trak" || !IsAuxiliaryOf(box->payload, id)) continue;
    const auto hdlr = Inside(box->payload, {"mdia", "hdlr"});
    if (!hdlr || hdlr->payload.size() < 12 || std::memcmp(hdlr->payload.data() + 8, "auxv", 4) != 0)
      continue;
    const auto stbl = Inside(box->payload, {"mdia", "minf", "stbl"});
    const auto entry = stbl ? HevcEntryBoxes(stbl->payload) : std::nullopt;
    const auto auxi = entry ? Inside(*entry, {"auxi"}) : std::nullopt;
    if (!auxi || !IsAlphaUrn(auxi->payload)) continue;
    auto alpha = std::make_shared<HeifTrack>();
    const auto hvcC = Inside(*entry, {"hvcC"});
    if (hvcC && ReadSamples(stbl->payload, body, mostSamples, *alpha))
      alpha->hvcC = hvcC->payload;
    else
      alpha->samples.clear();
    return alpha;
  }
  return nullptr;
}

// The track's samples when it is a picture track of its own; 0 otherwise.
uint32_t PictureSamples(std::span<const uint8_t> trak) {
  if (!IsPictureTrack(trak)) return 0;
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

std::optional<HeifTrack> ReadHeifTrack(std::span<const uint8_t> body, uint64_t mostSamples) {
  const auto moov = Boxes(body).Find("moov");
  if (!moov) return std::nullopt;
  Boxes tracks(moov->payload);
  while (const std::optional<Box> box = tracks.Next()) {
    if (box->type != "trak" || !IsPictureTrack(box->payload)) continue;
    // The first picture track is the picture's, whatever it holds.
    HeifTrack track;
    const auto mdhd = Inside(box->payload, {"mdia", "mdhd"});
    const auto stbl = Inside(box->payload, {"mdia", "minf", "stbl"});
    const auto stsd = stbl ? Inside(stbl->payload, {"stsd"}) : std::nullopt;
    if (!mdhd || !stsd || mdhd->payload.empty()) return std::nullopt;
    // Version 1 has 64-bit times before the timescale.
    const std::span<const uint8_t> m = mdhd->payload;
    const size_t scaleAt = m[0] == 1 ? 20 : 12;
    if (m.size() < scaleAt + 4) return std::nullopt;
    track.timescale = Be32(m, scaleAt);
    // The first sample entry: a visual one of 78 bytes before its own boxes.
    const std::span<const uint8_t> entries = AfterVersion(stsd->payload);
    if (entries.size() < 4) return std::nullopt;
    const std::optional<Box> entry = Boxes(entries.subspan(4)).Next();
    if (!entry || (entry->type != "hvc1" && entry->type != "hev1") || entry->payload.size() < 78)
      return std::nullopt;
    track.width = Be16(entry->payload, 24);
    track.height = Be16(entry->payload, 26);
    const std::span<const uint8_t> inner = entry->payload.subspan(78);
    const auto hvcC = Inside(inner, {"hvcC"});
    if (!hvcC || track.width == 0 || track.height == 0) return std::nullopt;
    track.hvcC = hvcC->payload;
    if (const auto colr = Inside(inner, {"colr"})) ReadColr(colr->payload, track);
    if (!ReadSamples(stbl->payload, body, mostSamples, track)) return std::nullopt;
    track.plays = PlaysOf(moov->payload, box->payload);
    track.id = TrackId(box->payload);
    track.alpha = ReadAlphaTrack(moov->payload, track.id, body, mostSamples);
    return track;
  }
  return std::nullopt;
}

uint32_t HeifSequenceFrames(std::span<const uint8_t> body) {
  const auto moov = Boxes(body).Find("moov");
  if (!moov) return 0;
  Boxes tracks(moov->payload);
  while (const std::optional<Box> box = tracks.Next())
    if (box->type == "trak")
      if (const uint32_t samples = PictureSamples(box->payload)) return samples;
  return 0;
}

uint32_t HeifSequencePlays(std::span<const uint8_t> body) {
  const auto moov = Boxes(body).Find("moov");
  if (!moov) return 0;
  Boxes tracks(moov->payload);
  while (const std::optional<Box> box = tracks.Next())
    if (box->type == "trak" && IsPictureTrack(box->payload))
      return PlaysOf(moov->payload, box->payload);
  return 0;
}

}  // namespace platform::codec
