#pragma once
// The frames of an image sequence in a HEIF file (an AVIF or HEIF sequence: brands
// avis, msf1, hevs): the samples of its first picture track, as the track's sample
// size box counts them. Read from the file's boxes alone, since libheif reads the
// still images only. The track that carries another's alpha (an auxiliary track) is
// not the picture's, but is read beside it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::codec {

// The number of frames of the file's first picture track; 0 when it has none, or when
// its boxes are cut or malformed.
uint32_t HeifSequenceFrames(std::span<const uint8_t> body);

// How many times the first picture track plays in all; 0 for ever. Its edit list tells:
// without the list's repeat flag it plays once; with it, the list repeats until the
// movie's duration is filled, as many passes of the track's media as that takes (the
// last one begun counting whole), and a movie duration of all ones, indefinite, repeats
// it for ever. A track without an edit list, or one whose list or durations do not hold
// together (a pass of no length), plays for ever, as browsers play such a sequence. The
// count is held to kMostPlays.
uint32_t HeifSequencePlays(std::span<const uint8_t> body);
constexpr uint32_t kMostPlays = 1u << 16;

// What the frames of an HEVC picture track (a sample entry hvc1 or hev1) are decoded
// from: its decoder configuration, the colours its colr box gives, and where each sample
// lies with how long it lasts. Spans point into the body.
struct HeifTrack {
  std::span<const uint8_t> hvcC;  // the configuration box's payload
  int width = 0, height = 0;      // as the sample entry gives them
  uint32_t timescale = 0;         // of the durations, in ticks a second
  // The colr box's: nclx's code points (2 for unspecified), or an ICC profile.
  uint32_t primaries = 2, transfer = 2, matrix = 2;
  bool fullRange = false, hasNclx = false;
  std::span<const uint8_t> icc;
  struct Sample {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t duration = 0;  // in the timescale's ticks
    // When it is shown: its decoding time and its composition offset, in ticks.
    int64_t shownAt = 0;
  };
  std::vector<Sample> samples;
  uint32_t plays = 0;  // in all, 0 for ever (HeifSequencePlays)
  uint32_t id = 0;     // the track's ID, by which an auxiliary track names it
  // The track of the picture's alpha (handler auxv, naming this one by auxl, its
  // sample entry's auxi an alpha urn), when it has one: its configuration and samples,
  // each in the order of the picture's. Its samples are empty when its boxes do not hold
  // together.
  std::shared_ptr<const HeifTrack> alpha;
};

// The file's first picture track when it is coded in HEVC and each of its samples lies
// within the body, with its alpha track; nothing when it has none, its boxes are cut or malformed,
// or its table lists more than `mostSamples`.
std::optional<HeifTrack> ReadHeifTrack(std::span<const uint8_t> body, uint64_t mostSamples);

}  // namespace platform::codec
