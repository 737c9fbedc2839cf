#include "platform/codec/png/ZlibRowInflater.h"

#include <algorithm>
#include <climits>

namespace platform::codec::png {

namespace {

// At most this much is inflated a call, so a very wide row still lets the cancel flag
// be read between calls.
constexpr size_t kStep = size_t{1} << 20;

}  // namespace

ZlibRowInflater::ZlibRowInflater() {
  ready_ = inflateInit(&z_) == Z_OK;
}

ZlibRowInflater::~ZlibRowInflater() {
  if (ready_) inflateEnd(&z_);
}

bool ZlibRowInflater::Feed(std::span<const uint8_t> in, PngScanlines& rows) {
  if (!ready_) return false;
  const uint8_t* next = in.data();
  size_t left = in.size();
  while (!rows.Complete() && left > 0) {
    if (rows.Cancelled()) return false;
    size_t room;
    uint8_t* out = rows.Space(&room);
    const uInt give = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
    const uInt space = static_cast<uInt>(std::min(room, kStep));
    z_.next_in = const_cast<Bytef*>(next);
    z_.avail_in = give;
    z_.next_out = out;
    z_.avail_out = space;
    const int r = inflate(&z_, Z_NO_FLUSH);
    const size_t used = give - z_.avail_in;
    next += used;
    left -= used;
    const size_t made = space - z_.avail_out;
    if (made > 0 && !rows.Commit(made)) return false;
    // Whatever the stream does after the last row (its check value, more data or
    // damage) is not the picture's concern.
    if (rows.Complete()) return true;
    if (r == Z_STREAM_END) return false;
    if (r == Z_BUF_ERROR && left == 0) return true;
    if (r != Z_OK && r != Z_BUF_ERROR) return false;
    if (used == 0 && made == 0) return false;  // no way forward: never spin
  }
  return true;
}

}  // namespace platform::codec::png
