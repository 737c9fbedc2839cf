// An animation on Qt: a precise timer that wakes the player when a frame is due, the
// worker's word that a frame is ready brought to the toolkit's thread, and the playing
// paused while the control is not on a shown, unminimised window.

#include "platform/Animation.h"
#include "platform/qt/Backend.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/core/AnimationPlayer.h"
#include "platform/core/DecodedPictureState.h"

namespace platform {

namespace {

// How often a hidden animation looks whether it is shown again.
constexpr int kHiddenPollMs = 250;

// A frame's canvas as the toolkit's picture without a copy; when the last copy of the
// picture ends, the canvas goes back to the frames' source for a later frame, or is freed
// when the source has ended.
Bitmap FrameAsBitmap(codec::PixelBuffer canvas, bool opaque,
                     const std::shared_ptr<codec::SpareCanvas>& spare) {
  struct Held {
    codec::PixelBuffer canvas;
    std::weak_ptr<codec::SpareCanvas> spare;
  };
  auto held = std::make_unique<Held>(Held{std::move(canvas), spare});
  codec::PixelBuffer& pixels = held->canvas;
  QImage image(
      reinterpret_cast<uchar*>(pixels.Data()), pixels.Width(), pixels.Height(),
      static_cast<qsizetype>(pixels.Stride() * 4),
      opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
      [](void* info) {
        const std::unique_ptr<Held> ends(static_cast<Held*>(info));
        if (const std::shared_ptr<codec::SpareCanvas> back = ends->spare.lock())
          back->Give(std::move(ends->canvas));
      },
      held.get());
  if (image.isNull()) return Bitmap();  // Qt took nothing: the canvas is still ours
  (void)held.release();
  return qt::BitmapOf(std::move(image));
}

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct Animation::State {
  Animation* owner = nullptr;
  bool opaque = true;
  QPointer<QWidget> shownOn;
  // Declared before the player: the worker's word is queued to the timer, and the
  // player's worker has ended before the timer goes.
  QTimer timer;
  std::unique_ptr<AnimationPlayer> player;
  uint64_t shown = 0;

  bool Shown() const {
    if (shownOn.isNull() || !shownOn->isVisible()) return false;
    const QWidget* window = shownOn->window();
    return window != nullptr && !window->isMinimized();
  }

  void Step() {
    if (!Shown()) {
      player->Pause();
      timer.start(kHiddenPollMs);
      return;
    }
    player->Resume();
    std::optional<codec::PixelBuffer> canvas = player->Tick();
    Arm();
    if (!canvas) return;
    if (canvas->Empty()) return;
    const Bitmap frame = FrameAsBitmap(std::move(*canvas), opaque, player->Spare());
    // A copy: the call may end the animation.
    const Delegate<void(const Bitmap&)> show = owner->OnFrame;
    if (frame.Empty() || !show) return;
    ++shown;
    show(frame);
  }

  void Arm() {
    if (const std::optional<int64_t> due = player->NextDue())
      timer.start(static_cast<int>(std::clamp<int64_t>(*due - SteadyMs(), 0, INT32_MAX)));
  }
};

std::unique_ptr<Animation> PlayFrames(std::unique_ptr<codec::FrameSource> frames, bool opaque,
                                      const Control& shownOn) {
  auto s = std::make_unique<Animation::State>();
  s->opaque = opaque;
  s->shownOn = qt::WidgetOf(shownOn);
  s->timer.setSingleShot(true);
  s->timer.setTimerType(Qt::PreciseTimer);
  Animation::State* state = s.get();
  QObject::connect(&s->timer, &QTimer::timeout, [state] { state->Step(); });
  QTimer* timer = &s->timer;
  s->player = std::make_unique<AnimationPlayer>(std::move(frames), SteadyMs, [timer] {
    QMetaObject::invokeMethod(
        timer, [timer] { timer->start(0); }, Qt::QueuedConnection);
  });
  return std::unique_ptr<Animation>(new Animation(std::move(s)));
}

Animation::Animation(std::unique_ptr<State> state) : s_(std::move(state)) {
  s_->owner = this;
}

Animation::~Animation() = default;

Animation::Timing Animation::FrameTiming() const {
  Timing t;
  t.shown = s_->shown;
  t.lastDueMs = s_->player->ShownDue();
  t.passedOver = s_->player->PassedOver();
  return t;
}

}  // namespace platform
