// Makes the benchmark pictures when they are missing and prints their paths, one a
// line: the 6000 x 4000 RGBA photo, the 5120 x 2880 RGB one and the 16 x 16 picture,
// for scripts that show them in other viewers.
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "BenchPictures.h"

int main(int argc, char** argv) {
  // The PNG writer needs no window system.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string big = bench::BigPicturePath();
  const std::string rgb = bench::RgbPicturePath();
  const std::string tiny = bench::TinyPicturePath();
  std::printf("%s\n%s\n%s\n", big.c_str(), rgb.c_str(), tiny.c_str());
  return 0;
}
