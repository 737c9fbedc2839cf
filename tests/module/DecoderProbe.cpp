// decoder_probe FILE...: each file decoded as the viewer decodes it, every format but
// PNG, JPEG and TGA in the decoder program beside this program's own file; one line a
// file, "WxH" or "nothing".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/codec/Formats.h"
#include "platform/remote/RemoteFormat.h"

int main(int argc, char** argv) {
  platform::remote::RemoteFormat::RegisterDecoderUnits();
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = platform::codec::DecodeWhole(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, {});
    if (picture)
      std::printf("%dx%d\n", picture->pixels.Width(), picture->pixels.Height());
    else
      std::printf("nothing\n");
  }
  return 0;
}
