#pragma once
// The pictures the load and paint benchmarks show, made once and kept in the build
// folder, and the application object those benchmarks run in.

#include <memory>
#include <string>

namespace bench {

constexpr int kBigWidth = 6000;
constexpr int kBigHeight = 4000;
constexpr int kRgbWidth = 5120;
constexpr int kRgbHeight = 2880;
constexpr int kFlatWidth = 3840;
constexpr int kFlatHeight = 2160;

// A 6000 x 4000 RGBA PNG that compresses as a photo does: smooth light, soft-edged
// shapes, fine texture, a little noise and a region of soft transparency. Made on
// the first call of any program; returns its path.
std::string BigPicturePath();
// The same kind of photo, 5120 x 2880 and without alpha (an RGB PNG).
std::string RgbPicturePath();
// A 3840 x 2160 RGB PNG that compresses as a screenshot does: flat panels, thin
// lines, a smooth bar and rows of text-like marks.
std::string FlatPicturePath();
// A 16 x 16 PNG, for subtracting what a viewer costs without a picture.
std::string TinyPicturePath();

// The offscreen platform unless another is asked for, no proxies (every address the
// benchmarks load is on 127.0.0.1), and the application object.
std::shared_ptr<void> MakeQtApplication(int& argc, char** argv);

}  // namespace bench
