// The display's profile as the program reads it from a real X server: another client
// (a colour manager) sets, changes and removes the root window's _ICC_PROFILE while
// the program runs. Run under the xcb platform on a private Xvfb
// (tests/app/test_display_profile.py starts it).

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DecodedPictureState.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

// The colour manager: its own connection to the X server.
class ColourManager {
 public:
  ColourManager() : connection_(xcb_connect(nullptr, &screen_)) {
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_; ++i) xcb_screen_next(&roots);
    root_ = roots.data->root;
    const std::string name = "_ICC_PROFILE";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection_,
                              xcb_intern_atom(connection_, 0, name.size(), name.data()), nullptr),
        &std::free);
    atom_ = reply->atom;
  }
  ~ColourManager() { xcb_disconnect(connection_); }

  // The property as `format`-bit items of `type`, sent in pieces the server takes.
  void Set(const Bytes& bytes, xcb_atom_t type = XCB_ATOM_CARDINAL, uint8_t format = 8) {
    constexpr size_t kPiece = 1 << 20;
    const size_t itemSize = format / 8;
    size_t at = 0;
    do {
      const size_t piece = std::min(kPiece, bytes.size() - at);
      xcb_change_property(connection_, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND,
                          root_, atom_, type, format, piece / itemSize, bytes.data() + at);
      at += piece;
    } while (at < bytes.size());
    Sync();
  }

  void Remove() {
    xcb_delete_property(connection_, root_, atom_);
    Sync();
  }

 private:
  // Until the server has taken every request.
  void Sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  int screen_ = 0;
  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t atom_ = XCB_ATOM_NONE;
};

// Handles the toolkit's events until `done` holds; false if it never does (a generous
// bound against hanging: it ends as soon as the change is seen).
bool Eventually(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

Bytes Profile(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

class DisplayProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run on an X server";
    manager_.Remove();
    ASSERT_TRUE(Eventually([] { return CurrentDisplayProfile() == nullptr; }));
  }
  void TearDown() override { manager_.Remove(); }

  ColourManager manager_;
};

TEST_F(DisplayProfileTest, FollowsTheRootWindowsProfileAndLetsATakenOneBe) {
  const Bytes first = Profile(3000, 1), second = Profile(5000, 2);
  manager_.Set(first);
  ASSERT_TRUE(Eventually([] { return CurrentDisplayProfile() != nullptr; }));
  const codec::DisplayProfile taken = CurrentDisplayProfile();
  EXPECT_EQ(*taken, first);

  // Changed while the program runs: the next ask gets the new bytes, a load that took
  // the old ones keeps them.
  manager_.Set(second);
  ASSERT_TRUE(Eventually([&] { return CurrentDisplayProfile() != taken; }));
  ASSERT_NE(CurrentDisplayProfile(), nullptr);
  EXPECT_EQ(*CurrentDisplayProfile(), second);
  EXPECT_EQ(*taken, first);

  manager_.Remove();
  EXPECT_TRUE(Eventually([] { return CurrentDisplayProfile() == nullptr; }));
}

TEST_F(DisplayProfileTest, OnlyBytesUpToSixteenMegabytesAreAProfile) {
  constexpr size_t kMB = size_t{1} << 20;
  struct Case {
    const char* what;
    Bytes bytes;
    xcb_atom_t type;
    uint8_t format;
    bool profile;
  };
  const Case cases[] = {
      {"empty", {}, XCB_ATOM_CARDINAL, 8, false},
      {"of 32-bit items", Profile(4000, 3), XCB_ATOM_CARDINAL, 32, false},
      {"a string", Profile(4000, 4), XCB_ATOM_STRING, 8, false},
      {"16 MB", Profile(16 * kMB, 5), XCB_ATOM_CARDINAL, 8, true},
      {"a byte over 16 MB", Profile(16 * kMB + 1, 6), XCB_ATOM_CARDINAL, 8, false},
  };
  const Bytes marker = Profile(100, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From a profile that was read, so that the case's own change is what is seen.
    manager_.Set(marker);
    ASSERT_TRUE(Eventually([&] {
      const codec::DisplayProfile p = CurrentDisplayProfile();
      return p != nullptr && *p == marker;
    }));
    manager_.Set(c.bytes, c.type, c.format);
    ASSERT_TRUE(Eventually([&] {
      const codec::DisplayProfile p = CurrentDisplayProfile();
      return p == nullptr || *p != marker;
    }));
    const codec::DisplayProfile read = CurrentDisplayProfile();
    if (c.profile) {
      ASSERT_NE(read, nullptr);
      EXPECT_TRUE(*read == c.bytes);
    } else {
      EXPECT_EQ(read, nullptr);
    }
  }
}

}  // namespace
}  // namespace platform
