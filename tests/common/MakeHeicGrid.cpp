// make_heic_grid IN OUT [TILE [QUALITY [PRIMARIES TRANSFER]]]: the picture IN (any format
// Qt reads) as a grid HEIC of TILE x TILE tiles (512 unless given, libheif's quality 80),
// with an alpha grid when the picture has alpha, and with an nclx colour description of
// those H.273 code points when they are given.
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "HeicGrid.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_heic_grid IN OUT [TILE [QUALITY [PRIMARIES TRANSFER]]]\n");
    return 2;
  }
  const QImage read(QString::fromLocal8Bit(argv[1]));
  if (read.isNull()) {
    std::fprintf(stderr, "make_heic_grid: cannot read %s\n", argv[1]);
    return 1;
  }
  const QImage image = read.convertToFormat(QImage::Format_RGBA8888);
  heic_grid::Settings settings;
  if (argc > 3) settings.tile = std::atoi(argv[3]);
  if (argc > 4) settings.quality = std::atoi(argv[4]);
  if (argc > 6) {
    settings.primaries = std::atoi(argv[5]);
    settings.transfer = std::atoi(argv[6]);
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(image.width()) * image.height() * 4);
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(image.constScanLine(y), static_cast<size_t>(image.width()) * 4,
                rgba.begin() + static_cast<size_t>(y) * image.width() * 4);
  const std::vector<uint8_t> file = heic_grid::Encode(rgba.data(), image.width(), image.height(),
                                                      read.hasAlphaChannel(), settings);
  if (file.empty()) {
    std::fprintf(stderr, "make_heic_grid: the encoder failed\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? 0 : 1;
}
