// Writes the PNG fuzzing seeds into a folder, each behind the fuzzer's five leading
// bytes (options, inflate and the split), in four variants: one for each engine of the
// stream decoder, with and without a background.
#include <cstdio>
#include <fstream>
#include <string>

#include "../PngSeeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  for (const auto& seed : codec_test::PngSeeds())
    for (const uint8_t mode : {0, 3, 4, 7}) {
      const std::vector<uint8_t>& body = seed.body;
      std::ofstream out(std::string(argv[1]) + "/" + seed.name + "_" + std::to_string(mode),
                        std::ios::binary);
      const char head[5] = {static_cast<char>(mode), 7, 1, 3, 9};
      out.write(head, 5);
      out.write(reinterpret_cast<const char*>(body.data()),
                static_cast<std::streamsize>(body.size()));
      if (!out) return 1;
    }
  return 0;
}
