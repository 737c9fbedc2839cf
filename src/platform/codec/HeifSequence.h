#pragma once
// The frames of an image sequence in a HEIF file (an AVIF or HEIF sequence: brands
// avis, msf1, hevs): the samples of its first picture track, as the track's sample
// size box counts them. Read from the file's boxes alone, since libheif reads the
// still images only. The track that carries another's alpha (an auxiliary track) is
// not the picture's.

#include <cstdint>
#include <span>

namespace platform::codec {

// The number of frames of the file's first picture track; 0 when it has none, or when
// its boxes are cut or malformed.
uint32_t HeifSequenceFrames(std::span<const uint8_t> body);

}  // namespace platform::codec
