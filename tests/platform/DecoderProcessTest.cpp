// Decodes in the decoder program as the viewer's loads run them: a long decode given
// up ends at once, a decoder that dies ends only its own load, the pixels come back as
// the picture's own memory, and what the decoder says is checked before it is taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../codec/ColorReference.h"
#include "../codec/HangGuard.h"
#include "../codec/TestPictures.h"
#include "SlowJpeg.h"
#include "platform/PictureDecoder.h"
#include "platform/codec/ColorConversion.h"
#include "platform/codec/Formats.h"
#include "platform/core/AnimationPlayer.h"
#include "platform/process/HelperProgram.h"
#include "platform/process/ProcessLauncher.h"
#include "platform/remote/AnsweredPicture.h"
#include "platform/remote/DecodeMessages.h"
#include "platform/remote/DecoderProcess.h"
#include "platform/remote/MemoryFile.h"
#include "platform/remote/RemoteFormat.h"
#include "platform/remote/RemoteFrames.h"
#include "platform/remote/SparePixelFile.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// About 10 s of decoding, far above every bound here.
constexpr int kSlowSide = 4096;

// The fields of /proc/<pid>/stat after the name, and the name.
bool ReadStat(pid_t pid, std::string* name, std::vector<std::string>* fields) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t open = stat.find(" ("), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  *name = stat.substr(open + 2, close - open - 2);
  fields->clear();
  std::istringstream rest(stat.substr(close + 1));
  for (std::string f; rest >> f;) fields->push_back(f);
  return fields->size() > 13;
}

// This process's decoder programs that still run (a zombie has ended).
std::vector<pid_t> Decoders() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename().string();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name;
    std::vector<std::string> fields;
    if (ReadStat(std::stoi(id), &name, &fields) && fields[1] == std::to_string(getpid()) &&
        name.starts_with("imagevcl-decode") && fields[0] != "Z")
      found.push_back(std::stoi(id));
  }
  return found;
}

double CpuSeconds(pid_t pid) {
  std::string name;
  std::vector<std::string> fields;
  if (!ReadStat(pid, &name, &fields)) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A decoder of this process at work on a decode for a while, or 0 after `limit`.
pid_t BusyDecoder(std::chrono::seconds limit) {
  for (const Clock::time_point start = Clock::now(); Clock::now() - start < limit;) {
    for (pid_t pid : Decoders())
      if (CpuSeconds(pid) > 0.3) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// The mappings of this process of the decoder's pixel files.
int MappedPixelFiles() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);)
    count += line.find("memfd:imagevcl-pixels") != std::string::npos;
  return count;
}

// The inode of the memory file mapped at `address` in this process, 0 when none is.
ino_t MappedFileAt(const void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device;
    unsigned long inode = 0;
    fields >> range >> perms >> offset >> device >> inode;
    const size_t dash = range.find('-');
    if (dash == std::string::npos) continue;
    const uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
    const uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (at >= begin && at < end)
      return line.find("memfd:imagevcl-pixels") != std::string::npos ? inode : 0;
  }
  return 0;
}

std::string Jpeg(int width, int height, QColor colour = QColor(200, 40, 40)) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "JPEG"));
  return bytes.toStdString();
}

class DecoderProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // JPEG decodes in this program and stops by itself; here it goes to the decoder
    // program, as the pictures whose libraries cannot stop do, so that its long decodes
    // show what a kill does.
    inProgramJpeg_ = codec::UnitFor(codec::DecoderUnit::kJpeg);
    codec::ReplaceUnit(codec::DecoderUnit::kJpeg, remoteJpeg_);
    slow_ = new std::string(SlowJpeg(kSlowSide));
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("imagevcl-decoder-test-" + std::to_string(getpid())));
    std::filesystem::create_directories(*folder_);
    std::ofstream(*folder_ / "scans.jpg", std::ios::binary) << *slow_;
  }
  static void TearDownTestSuite() {
    if (inProgramJpeg_ != nullptr) codec::ReplaceUnit(codec::DecoderUnit::kJpeg, *inProgramJpeg_);
    std::filesystem::remove_all(*folder_);
    delete folder_;
    delete slow_;
  }
  static std::string SlowFile() {
    return QUrl::fromLocalFile(QString::fromStdString((*folder_ / "scans.jpg").string()))
        .toString()
        .toStdString();
  }
  static void ExpectDecodes(const std::string& what) {
    const auto picture = DecodedPicture::FromBytes(Jpeg(40, 30));
    EXPECT_EQ(picture->Width(), 40) << what;
    EXPECT_EQ(picture->Height(), 30) << what;
  }

  static std::string* slow_;
  static std::filesystem::path* folder_;
  static inline const codec::FormatDecoder* inProgramJpeg_ = nullptr;
  static inline const remote::RemoteFormat remoteJpeg_{codec::DecoderUnit::kJpeg};
  codec_test::HangGuard guard_{std::chrono::seconds(120)};
};
std::string* DecoderProcessTest::slow_ = nullptr;
std::filesystem::path* DecoderProcessTest::folder_ = nullptr;

// Esc during the decode: the load ends without waiting for it, the decoder is killed
// and reaped, and the next picture gets a decoder of its own.
TEST_F(DecoderProcessTest, EscEndsTheLoadDuringItsDecodeAndTheNextLoadWorks) {
  QWidget window;
  window.resize(50, 50);
  window.show();
  QApplication::setActiveWindow(&window);
  window.setFocus();
  Clock::time_point escaped{};
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (pid_t pid : Decoders())
      if (CpuSeconds(pid) > 0.3) {
        watch.stop();
        escaped = Clock::now();
        QTest::keyClick(&window, Qt::Key_Escape);
        return;
      }
  });
  watch.start(10);
  guard_.Arm("a load given up during its decode");
  const auto picture = DecodedPicture::Load(SlowFile(), 0x808080);
  guard_.Disarm();
  ASSERT_NE(escaped, Clock::time_point{}) << "the decode never started";
  EXPECT_LT(SecondsSince(escaped), 2.0) << "the load waited for the decode after Esc";
  EXPECT_EQ(picture->FrameDimensionsCount(), 0);
  EXPECT_TRUE(Decoders().empty()) << "the given-up decoder still runs";
  ExpectDecodes("after a load given up");
}

// A decoder killed from outside (as a crash in a library would end it) fails the load
// it was decoding, and only that one; so does one killed while it stood idle, which
// the next decode finds gone and replaces.
TEST_F(DecoderProcessTest, ADecoderThatDiesFailsOnlyItsOwnLoad) {
  std::atomic<pid_t> killed{0};
  std::thread killer([&] {
    const pid_t pid = BusyDecoder(std::chrono::seconds(60));
    if (pid > 0 && kill(pid, SIGKILL) == 0) killed = pid;
  });
  guard_.Arm("a decode whose decoder is killed");
  const auto picture = DecodedPicture::FromBytes(*slow_);
  guard_.Disarm();
  killer.join();
  ASSERT_NE(killed.load(), 0) << "the decode never started";
  EXPECT_EQ(picture->FrameDimensionsCount(), 0);
  ExpectDecodes("after a decoder killed mid-decode");

  const std::vector<pid_t> idle = Decoders();
  ASSERT_EQ(idle.size(), 1u) << "no decoder kept for the next picture";
  ASSERT_EQ(kill(idle[0], SIGKILL), 0);
  while (!Decoders().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ExpectDecodes("after the idle decoder was killed");
}

// The pixels are the decoder's memory file, mapped here as the picture's own (no
// copy), and the mapping ends with the picture.
TEST_F(DecoderProcessTest, ThePixelsAreTheDecodersFileMappedUntilThePictureEnds) {
  const int before = MappedPixelFiles();
  {
    const auto picture = DecodedPicture::FromBytes(Jpeg(400, 300));
    ASSERT_EQ(picture->Width(), 400);
    EXPECT_EQ(MappedPixelFiles(), before + 1);
    Bitmap target(400, 300);
    ASSERT_TRUE(picture->DrawOver(target));
    EXPECT_NEAR(static_cast<int>(target.Pixel(200, 150) & 0xFF), 200, 8) << "the red drawn";
  }
  EXPECT_EQ(MappedPixelFiles(), before);
}

// A large picture's memory file, once the picture ends, goes with the next request and
// the decoder writes the next picture there, its pages made already; while a picture
// is shown its file stays its own, and the next is written elsewhere.
TEST_F(DecoderProcessTest, ALargePictureLetGoIsWhereTheDecoderWritesTheNext) {
  std::unique_ptr<remote::DecoderProcess> decoder = remote::DecoderProcess::Start();
  ASSERT_NE(decoder, nullptr);
  // 3000 x 2000: 24 MB of pixels, well past what is kept.
  const auto decode = [&](QColor colour) {
    const std::string jpeg = Jpeg(3000, 2000, colour);
    const process::UniqueFd body =
        remote::SealedCopy(std::span(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
    codec::DecodeOptions options;
    auto result = decoder->Decode(codec::DecoderUnit::kQtReaders, body.Get(), jpeg.size(), options);
    EXPECT_EQ(result.outcome, remote::DecoderProcess::Outcome::kAnswered);
    return std::move(result.picture);
  };
  // The colour's red, at the first and the last pixel.
  const auto reds = [](const codec::Picture& picture) {
    const codec::PixelBuffer& p = picture.pixels;
    return std::pair<int, int>((p.Row(0)[0] >> 16) & 0xFF,
                               (p.Row(p.Height() - 1)[p.Width() - 1] >> 16) & 0xFF);
  };
  auto first = decode(QColor(200, 40, 40));
  ASSERT_TRUE(first);
  const ino_t firstFile = MappedFileAt(first->pixels.Data());
  ASSERT_NE(firstFile, 0u);
  auto second = decode(QColor(40, 40, 200));
  ASSERT_TRUE(second);
  EXPECT_NE(MappedFileAt(second->pixels.Data()), firstFile) << "a file still shown written again";
  EXPECT_NEAR(reds(*first).first, 200, 8);
  EXPECT_NEAR(reds(*first).second, 200, 8);
  second.reset();
  first.reset();  // kept in place of the second's
  EXPECT_GE(remote::SparePixelFile::Pictures().KeptBytes(), uint64_t{3000} * 2000 * 4);
  const auto third = decode(QColor(40, 200, 40));
  ASSERT_TRUE(third);
  EXPECT_EQ(remote::SparePixelFile::Pictures().KeptBytes(), 0u) << "the file sent is kept here";
  EXPECT_EQ(MappedFileAt(third->pixels.Data()), firstFile) << "a fresh file for the next picture";
  EXPECT_NEAR(reds(*third).first, 40, 8);
  EXPECT_NEAR(reds(*third).second, 40, 8);
}

// A library whose working memory no unit counts (libjpeg's coefficients of a
// progressive picture, half again as large as the picture, which itself is within the
// limit) runs into the decoder's address-space limit: the decode fails where it would
// otherwise take 2.5 GB and minutes.
TEST_F(DecoderProcessTest, WorkingMemoryPastTheDecodersLimitFailsTheDecode) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit beside the sanitizers' shadow memory";
#else
  guard_.Arm("a decode past the address-space limit");
  const auto picture = DecodedPicture::FromBytes(SlowJpeg(16000));
  guard_.Disarm();
  EXPECT_EQ(picture->FrameDimensionsCount(), 0);
  ExpectDecodes("after a decode past the limit");
#endif
}

// What the decoder program cannot take is answered with no picture, and it goes on to
// the next request.
TEST_F(DecoderProcessTest, TheDecoderAnswersNothingToWhatItCannotTakeAndGoesOn) {
  std::unique_ptr<remote::DecoderProcess> decoder = remote::DecoderProcess::Start();
  ASSERT_NE(decoder, nullptr);
  const std::string jpeg = Jpeg(8, 8);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
  const process::UniqueFd sealed = remote::SealedCopy(bytes);
  process::UniqueFd unsealed(memfd_create("unsealed", MFD_CLOEXEC));
  ASSERT_EQ(write(unsealed.Get(), jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
  const struct {
    const char* what;
    codec::DecoderUnit unit;
    int body;
    uint64_t bytes;
  } cases[] = {
      {"an id no unit has", static_cast<codec::DecoderUnit>(200), sealed.Get(), jpeg.size()},
      {"a body that could be cut under the decoder", codec::DecoderUnit::kQtReaders, unsealed.Get(),
       jpeg.size()},
      {"a body longer than its file", codec::DecoderUnit::kQtReaders, sealed.Get(),
       jpeg.size() + 4096},
      {"a body for another unit", codec::DecoderUnit::kHeif, sealed.Get(), jpeg.size()},
  };
  codec::DecodeOptions options;
  for (const auto& c : cases) {
    const auto result = decoder->Decode(c.unit, c.body, c.bytes, options);
    EXPECT_EQ(result.outcome, remote::DecoderProcess::Outcome::kAnswered) << c.what;
    EXPECT_FALSE(result.picture) << c.what;
  }
  const auto good =
      decoder->Decode(codec::DecoderUnit::kQtReaders, sealed.Get(), jpeg.size(), options);
  ASSERT_TRUE(good.picture);
  EXPECT_EQ(good.picture->pixels.Width(), 8);
}

// An AVIF of saturated colours, lossless, made by avifenc from a PNG Qt writes; empty
// when avifenc fails.
std::vector<uint8_t> SaturatedAvif(const std::filesystem::path& folder) {
  QImage image(16, 8, QImage::Format_RGB32);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 8; ++y)
      image.setPixel(x, y, x < 8 ? qRgb(255, 0, 0) : qRgb(40, 220, 60 + y * 20));
  const std::filesystem::path png = folder / "saturated.png", avif = folder / "saturated.avif";
  if (!image.save(QString::fromStdString(png.string()))) return {};
  const std::string command =
      "avifenc -l '" + png.string() + "' '" + avif.string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(avif, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The display's profile goes to the decoder program with its requests: a picture decoded
// there comes out in the display's colours, as the conversion here makes them, the
// same again with the same display, and as sRGB when there is none, or one past any
// real profile's size.
TEST_F(DecoderProcessTest, TheDisplaysProfileCrossesToTheDecoder) {
  const std::vector<uint8_t> avif = SaturatedAvif(*folder_);
  ASSERT_FALSE(avif.empty());
  const process::UniqueFd sealed = remote::SealedCopy(avif);
  std::unique_ptr<remote::DecoderProcess> decoder = remote::DecoderProcess::Start();
  ASSERT_NE(decoder, nullptr);
  const auto decode = [&](const codec::DisplayProfile& display) {
    codec::DecodeOptions options;
    options.display = display;
    auto result = decoder->Decode(codec::DecoderUnit::kAvif, sealed.Get(), avif.size(), options);
    EXPECT_EQ(result.outcome, remote::DecoderProcess::Outcome::kAnswered);
    return std::move(result.picture);
  };
  const auto srgb = decode(nullptr);
  ASSERT_TRUE(srgb);
  const codec::DisplayProfile wide =
      std::make_shared<const std::vector<uint8_t>>(codec_test::ProfileBytes("adobe-rgb"));
  codec::ColorDescription untagged;
  untagged.srgb = true;
  const auto conversion =
      codec::ColorConversion::Find(untagged, wide, codec::RowLayout::kOpaqueWords);
  ASSERT_NE(conversion, nullptr);
  const auto words = [](const codec::Picture& picture) {
    std::vector<uint32_t> all;
    for (int y = 0; y < picture.pixels.Height(); ++y)
      all.insert(all.end(), picture.pixels.Row(y), picture.pixels.Row(y) + picture.pixels.Width());
    return all;
  };
  const std::vector<uint32_t> unconverted = words(*srgb);
  std::vector<uint32_t> want = unconverted;
  conversion->Convert(want.data(), want.data(), want.size());
  EXPECT_NE(want, unconverted);  // the display's colours are not sRGB's
  for (const char* what : {"first", "again, the display's file sent as it was"}) {
    SCOPED_TRACE(what);
    const auto shown = decode(wide);
    ASSERT_TRUE(shown);
    EXPECT_EQ(words(*shown), want);
  }
  const auto huge = decode(std::make_shared<const std::vector<uint8_t>>((size_t{16} << 20) + 1, 0));
  ASSERT_TRUE(huge);
  EXPECT_EQ(words(*huge), unconverted);
}

// The decoder takes a display profile only as the viewer sends it: within 16 MB, in a
// sealed file that holds it, its record saying the request's size. Anything else is
// answered with no picture, and the decoder goes on to the next request.
TEST_F(DecoderProcessTest, TheDecoderTakesADisplayProfileOnlyAsTheViewerSendsIt) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  process::UniqueFd ours(ends[0]);
  const process::UniqueFd theirs(ends[1]);
  int error = 0;
  const pid_t pid = process::ProcessLauncher::Instance().Launch(
      [&](int* e) {
        return process::SpawnHelper(remote::DecoderProcess::ProgramPath(), "imagevcl-decoder",
                                    theirs.Get(), STDIN_FILENO, e);
      },
      &error);
  ASSERT_GT(pid, 0);
  const int socket = ours.Get();
  const remote::DecoderProcess owner(pid, std::move(ours));  // kills and reaps it at the end
  remote::Hello hello;
  process::UniqueFd none;
  ASSERT_EQ(remote::Receive(socket, hello, &none), remote::Received::kRecord);

  const std::string jpeg = Jpeg(8, 8);
  const process::UniqueFd body =
      remote::SealedCopy(std::span(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
  const std::vector<uint8_t> profile = codec_test::ProfileBytes("adobe-rgb");
  const process::UniqueFd sealed = remote::SealedCopy(profile);
  process::UniqueFd unsealed(memfd_create("unsealed", MFD_CLOEXEC));
  ASSERT_EQ(write(unsealed.Get(), profile.data(), profile.size()),
            static_cast<ssize_t>(profile.size()));
  const std::vector<uint8_t> past(remote::kMostDisplayBytes + 1, 0);
  const process::UniqueFd huge = remote::SealedCopy(past);
  const uint64_t size = profile.size();
  const struct {
    const char* what;
    uint64_t requestBytes, recordBytes;
    int file;
    bool decodes;
  } cases[] = {
      {"a profile past 16 MB", past.size(), past.size(), huge.Get(), false},
      {"a record of other bytes than the request's", size, size - 1, sealed.Get(), false},
      {"a file that could change under the decoder", size, size, unsealed.Get(), false},
      {"a profile longer than its file", size + 4096, size + 4096, sealed.Get(), false},
      {"the profile as the viewer sends it", size, size, sealed.Get(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    remote::DecodeRequest request;
    request.unit = static_cast<uint32_t>(codec::DecoderUnit::kQtReaders);
    request.maxPixelBytes = int64_t{1} << 30;
    request.bodyBytes = jpeg.size();
    request.displayBytes = c.requestBytes;
    remote::DisplayFile record;
    record.bytes = c.recordBytes;
    ASSERT_TRUE(remote::Send(socket, request, body.Get()));
    ASSERT_TRUE(remote::Send(socket, record, c.file));
    remote::DecodeAnswer answer;
    process::UniqueFd pixels;
    ASSERT_EQ(remote::Receive(socket, answer, &pixels), remote::Received::kRecord);
    EXPECT_EQ(answer.decoded != 0, c.decodes);
  }
}

// An answer is taken only when its sides, stride, block and file hold together and
// the picture is within the load's limit: a decoder that lies gives no picture, and
// never a read past what it sent.
TEST(AnsweredPictureTest, TakesOnlyAnAnswerThatHoldsTogether) {
  auto file = [](size_t bytes, bool sealed) {
    process::UniqueFd fd(memfd_create("imagevcl-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_EQ(ftruncate(fd.Get(), static_cast<off_t>(bytes)), 0);
    if (sealed) {
      EXPECT_EQ(fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    }
    return fd;
  };
  remote::DecodeAnswer honest;
  honest.decoded = 1;
  honest.frames = 3;
  honest.width = 10;
  honest.height = 4;
  honest.stride = 12;
  honest.blockBytes = 12 * 4 * 4;
  codec::DecodeOptions options;
  options.maxPixelBytes = 10 * 4 * 4;
  const struct {
    const char* what;
    void (*change)(remote::DecodeAnswer&);
    size_t fileBytes;
    bool sealed;
    bool taken;
  } cases[] = {
      {"an honest answer", [](remote::DecodeAnswer&) {}, 192, true, true},
      {"no picture", [](remote::DecodeAnswer& a) { a.decoded = 0; }, 192, true, false},
      {"a file shorter than the block", [](remote::DecodeAnswer&) {}, 191, true, false},
      {"a file that could be cut", [](remote::DecodeAnswer&) {}, 192, false, false},
      {"a block shorter than the rows", [](remote::DecodeAnswer& a) { a.blockBytes = 191; }, 192,
       true, false},
      {"a stride below the width", [](remote::DecodeAnswer& a) { a.stride = 9; }, 192, true, false},
      {"no width", [](remote::DecodeAnswer& a) { a.width = 0; }, 192, true, false},
      {"a negative height", [](remote::DecodeAnswer& a) { a.height = -4; }, 192, true, false},
      {"over the load's limit",
       [](remote::DecodeAnswer& a) {
         a.height = 5;
         a.blockBytes = 240;
       },
       240, true, false},
      {"a stride past an int", [](remote::DecodeAnswer& a) { a.stride = uint64_t{1} << 40; }, 192,
       true, false},
  };
  for (const auto& c : cases) {
    remote::DecodeAnswer answer = honest;
    c.change(answer);
    auto picture = remote::AnsweredPicture(answer, file(c.fileBytes, c.sealed), options);
    EXPECT_EQ(picture.has_value(), c.taken) << c.what;
    if (picture && c.taken) {
      EXPECT_EQ(picture->pixels.Width(), 10);
      EXPECT_EQ(picture->pixels.Stride(), 12u);
      EXPECT_EQ(picture->frames, 3u);
      picture->pixels.Row(3)[11] = 1;  // the last word of the block is there to write
    }
  }
  EXPECT_FALSE(remote::AnsweredPicture(honest, process::UniqueFd(), options)) << "no file";
}

// An AVIF sequence of 8 x 4 frames of red, lime and blue lasting 50, 120 and 5 ms (a
// timescale of 1000), lossless; empty when avifenc fails.
std::vector<uint8_t> AvifSequence(const std::filesystem::path& folder) {
  std::string inputs;
  const struct {
    const char* name;
    QRgb colour;
    int ms;
  } frames[] = {{"r", qRgb(255, 0, 0), 50}, {"g", qRgb(0, 255, 0), 120}, {"b", qRgb(0, 0, 255), 5}};
  for (const auto& f : frames) {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(f.colour);
    const std::filesystem::path png = folder / (std::string(f.name) + ".png");
    if (!image.save(QString::fromStdString(png.string()))) return {};
    inputs += " --duration " + std::to_string(f.ms) + " '" + png.string() + "'";
  }
  const std::filesystem::path avif = folder / "sequence.avif";
  const std::string command =
      "avifenc -l --timescale 1000" + inputs + " '" + avif.string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(avif, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A frame's colour where its canvas is all one, else 0.
uint32_t OneColour(const codec::PixelBuffer& canvas) {
  const uint32_t first = canvas.Row(0)[0];
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      if (canvas.Row(y)[x] != first) return 0;
  return first;
}

// Frames of another source, telling when the first Next has begun.
class TellingFrames final : public codec::FrameSource {
 public:
  explicit TellingFrames(std::unique_ptr<codec::FrameSource> frames) : frames_(std::move(frames)) {}
  std::optional<codec::AnimationFrame> Next() override {
    if (!told_) begun_.set_value();
    told_ = true;
    return frames_->Next();
  }
  void Rewind() override { frames_->Rewind(); }
  void Abandon() override { frames_->Abandon(); }
  std::future<void> Begun() { return begun_.get_future(); }

 private:
  std::unique_ptr<codec::FrameSource> frames_;
  std::promise<void> begun_;
  bool told_ = false;
};

bool Runs(pid_t pid) {
  const std::vector<pid_t> running = Decoders();
  return std::find(running.begin(), running.end(), pid) != running.end();
}

// A sequence's frames come from a decoder process of their own, one at a time, with the
// file's delays, loop after loop; a load meanwhile gets another decoder; and the frames'
// decoder, let go while idle, serves the next load.
TEST_F(DecoderProcessTest, AnimationFramesComeFromADecoderOfTheirOwn) {
  const std::vector<uint8_t> body = AvifSequence(*folder_);
  ASSERT_FALSE(body.empty());
  remote::EndDecoderProcesses();
  codec::DecodeOptions options;
  guard_.Arm("a sequence's frames from the decoder");
  std::unique_ptr<remote::RemoteFrames> frames =
      remote::RemoteFrames::Open(codec::DecoderUnit::kAvif, body, options);
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->Width(), 8);
  EXPECT_EQ(frames->Height(), 4);
  EXPECT_EQ(frames->Plays(), 0u);
  EXPECT_TRUE(frames->LoadShowsFirst());
  const pid_t own = frames->DecoderPid();
  for (int loop = 0; loop < 2; ++loop) {
    std::vector<uint32_t> colours;
    std::vector<int> delays;
    while (std::optional<codec::AnimationFrame> frame = frames->Next()) {
      colours.push_back(OneColour(frame->canvas));
      delays.push_back(frame->delayMs);
      EXPECT_EQ(frame->endsLoop, colours.size() == 3);
      // Given back, as the player gives a canvas shown no more.
      frames->Spare()->Give(std::move(frame->canvas));
      if (loop == 0 && colours.size() == 1) {
        const remote::RemoteFormat avif(codec::DecoderUnit::kAvif);
        const auto still = avif.Decode(body, options);
        ASSERT_TRUE(still);
        EXPECT_EQ(OneColour(still->pixels), 0xFFFF0000u);
        EXPECT_EQ(Decoders().size(), 2u) << "the load did not get a decoder of its own";
      }
    }
    EXPECT_FALSE(frames->Broken());
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
    EXPECT_EQ(delays, (std::vector<int>{50, 120, 100}));
    frames->Rewind();
  }
  remote::EndDecoderProcesses();
  frames.reset();
  EXPECT_EQ(Decoders(), std::vector<pid_t>{own}) << "the frames' decoder was not kept";
  ExpectDecodes("by the decoder the frames let go");
  EXPECT_EQ(Decoders(), std::vector<pid_t>{own}) << "the frames' decoder did not serve the load";
  guard_.Disarm();
}

// A HEIF sequence whose still image is not of its track's sides plays its frames at the
// still's sides, the first too: the decoder says the load's picture is no frame.
TEST_F(DecoderProcessTest, TheDecoderSaysWhenTheLoadsPictureIsNoFrame) {
  const codec_test::Bytes body = codec_test::Encode(
      "rm -rf track && mkdir track && '" IMAGEVCL_MAKE_HEVC_TRACK
      "' track 64 64 FF0000 00FF00 0000FF && convert -size 96x64 xc:white PNG24:still.png && "
      "heif-enc still.png -o still.heic >/dev/null && python3 '" IMAGEVCL_MAKE_HEIF_SEQUENCE
      "' other.heic 1000 --track still.heic track 50 --sides 64x64",
      "other.heic");
  ASSERT_FALSE(body.empty());
  guard_.Arm("a sequence of other sides from the decoder");
  std::unique_ptr<remote::RemoteFrames> frames =
      remote::RemoteFrames::Open(codec::DecoderUnit::kHeif, body, {});
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->Width(), 96);
  EXPECT_EQ(frames->Height(), 64);
  EXPECT_FALSE(frames->LoadShowsFirst());
  frames.reset();
  guard_.Disarm();
}

// The frames' decoder killed mid-animation, or stopped past the time a frame may take,
// ends the frames for good on the last that came, and the next load works; a player
// ended while a frame is awaited from a stopped decoder ends at once, and kills it.
TEST_F(DecoderProcessTest, ADecoderThatDiesOrHangsMidAnimationEndsTheFrames) {
  const std::vector<uint8_t> body = AvifSequence(*folder_);
  ASSERT_FALSE(body.empty());
  guard_.Arm("a sequence whose decoder dies or hangs");
  for (const int signal : {SIGKILL, SIGSTOP}) {
    SCOPED_TRACE(signal == SIGKILL ? "killed" : "stopped");
    std::unique_ptr<remote::RemoteFrames> frames =
        remote::RemoteFrames::Open(codec::DecoderUnit::kAvif, body, {}, 300);
    ASSERT_TRUE(frames);
    ASSERT_TRUE(frames->Next());
    const pid_t pid = frames->DecoderPid();
    ASSERT_EQ(kill(pid, signal), 0);
    EXPECT_FALSE(frames->Next());
    EXPECT_TRUE(frames->Broken());
    EXPECT_FALSE(frames->Next());
    EXPECT_FALSE(Runs(pid));
    ExpectDecodes("after the frames' decoder ended");
  }

  // No time limit: only the player's end gives the wait up.
  std::unique_ptr<remote::RemoteFrames> frames =
      remote::RemoteFrames::Open(codec::DecoderUnit::kAvif, body, {}, -1);
  ASSERT_TRUE(frames);
  const pid_t pid = frames->DecoderPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  auto telling = std::make_unique<TellingFrames>(std::move(frames));
  std::future<void> begun = telling->Begun();
  auto player = std::make_unique<AnimationPlayer>(
      std::move(telling), [] { return int64_t{0}; }, [] {});
  begun.wait();
  player.reset();
  EXPECT_FALSE(Runs(pid)) << "the stopped decoder was left";
  guard_.Disarm();
  ExpectDecodes("after a player ended during a frame");
}

}  // namespace
}  // namespace platform
