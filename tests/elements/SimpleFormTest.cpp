#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../unit/Receivers.h"
#include "elements/zvSimpleForm.h"
#include "platform/Application.h"
#include "platform/qt/Backend.h"

namespace {

void Settings(TZVSimpleForm& f) {
  f.Visible = true;
  f.Enabled = true;
  f.Width = 763;
  f.Height = 568;
  f.FormColor = 0xFF00000F;
  f.BorderWidth = 5;
  f.Caption = "ImageVCL";
  f.BorderStyle = 2;
  f.Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
}

TEST(SimpleForm, BuildNamesCentresAndDeliversNothing) {
  TZVSimpleForm form(nullptr);
  Settings(form);
  Recorder created;
  form.onCreate = MakeLink<&Recorder::Receive>(0, created);
  form.Build();
  EXPECT_EQ(form.Form->Name(), "Form0");
  EXPECT_EQ(form.Form->Caption(), "ImageVCL");
  EXPECT_EQ(form.Form->ClientSize(), (platform::Size{747, 529}));
  EXPECT_FALSE(platform::qt::WidgetOf(form.Form)->isVisible());  // hidden until the loop runs
  const platform::Size screen = platform::Application::Instance().ScreenSize();
  EXPECT_EQ(form.Form->Left(), (screen.width - 763) / 2);
  EXPECT_EQ(form.Form->Top(), (screen.height - 568) / 2);
  EXPECT_EQ(platform::Application::Instance().MainForm(), form.Form);
  EXPECT_EQ(form.Placement->Tag, form.Form);
  EXPECT_TRUE(created.calls.empty());
}

// Centred on a screen smaller than the form, the form would start above and left of
// it, its title bar out of reach: it stands at the corner of the screen's work area.
TEST(SimpleForm, AFormLargerThanTheScreenStaysOnIt) {
  const platform::Size screen = platform::Application::Instance().ScreenSize();
  const platform::Rect work = platform::Application::Instance().WorkArea();
  const struct {
    const char* what;
    int width, height, left, top;
  } cases[] = {
      {"wider and higher", screen.width + 200, screen.height + 100, work.left, work.top},
      {"only wider", screen.width + 200, 300, work.left,
       std::max((screen.height - 300) / 2, work.top)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TZVSimpleForm form(nullptr);
    Settings(form);
    form.Width = c.width;
    form.Height = c.height;
    form.Build();
    EXPECT_EQ(form.Form->Left(), c.left);
    EXPECT_EQ(form.Form->Top(), c.top);
  }
}
// The close counter is process-wide: a test that closes a form starts it at 0 and
// puts it back, or the next close in the same process would end the process.
struct CloseCounterKept {
  const int saved = TZVSimpleForm::CloseCounter;
  CloseCounterKept() { TZVSimpleForm::CloseCounter = 0; }
  ~CloseCounterKept() { TZVSimpleForm::CloseCounter = saved; }
};

// SkipClose answering non-zero makes the close handler return before onClose.
TEST(SimpleForm, SkipCloseKeepsTheNetworkLive) {
  CloseCounterKept kept;
  TZVSimpleForm form(nullptr);
  Settings(form);
  form.Build();
  Source skip;
  DataSetInt(skip.answer, 1);
  form.SkipClose = MakeLink<&Source::Get>(0, skip);
  Recorder closed;
  form.onClose = MakeLink<&Recorder::Receive>(0, closed);
  StartDispatch();
  form.Form->Close();
  EXPECT_EQ(TZVSimpleForm::CloseCounter, 1);
  EXPECT_TRUE(closed.calls.empty());
  EXPECT_EQ(EventDispatcher == nullptr, false);
  Recorder still;
  FireEventInt(MakeLink<&Recorder::Receive>(0, still), 3);
  EXPECT_EQ(still.calls.size(), 1u);  // dispatch still live
  StopDispatch();
}

// An ordinary close fires onClose once and ends the process with 0 from the nested close.
TEST(SimpleFormDeathTest, OrdinaryCloseEndsTheProcessWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TZVSimpleForm form(nullptr);
        Settings(form);
        form.Build();
        struct Once {
          int n = 0;
          void Receive(TData&, uint16_t) {
            if (++n != 1) std::_Exit(3);
          }
        } once;
        form.onClose = MakeLink<&Once::Receive>(0, once);
        StartDispatch();
        form.Form->Close();
        std::_Exit(4);  // not reached: the nested close ends the process
      },
      ::testing::ExitedWithCode(0), "");
}

// Drops and pastes of names reach the form's window as they reach it from the
// desktop; the element hands on each name that stands for a picture, whole, as a
// chain, and the window tells on stderr why it leaves each other name out.
TEST(SimpleForm, DroppedAndPastedNamesAreHandedOnAndOtherDataRefused) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dropped-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string f = pattern;
  struct Gone {
    std::string path;
    ~Gone() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } gone{f};
  std::filesystem::create_directories(f + "/My Pictures");
  std::filesystem::create_directories(f + "/dir");
  for (const char* name :
       {"/My Pictures/a.png", "/a b.png", "/new\nline.png", "/\xff\xfe.png", "/c.png"})
    std::ofstream(f + name) << "x";

  TZVSimpleForm form(nullptr);
  Settings(form);
  form.AcceptFiles = true;
  form.Build();
  Recorder r;
  form.onDropFiles = MakeLink<&Recorder::Receive>(1, r);
  form.onPaste = MakeLink<&Recorder::Receive>(2, r);
  LiveDispatch live;
  QWidget* window = platform::qt::WidgetOf(form.Form);

  // Whether the window takes a drag of this data; then it is dropped.
  auto drop = [&](QMimeData& data) {
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
    return enter.isAccepted();
  };
  using Names = std::vector<TText>;
  const struct {
    const char* format;
    std::string data;
    bool taken;    // the drag is taken
    Names handed;  // none: nothing is handed on
    std::string told = {};
  } cases[] = {
      {"text/uri-list",
       "# from a file manager\r\nfile://" + f + "/My%20Pictures/a.png\r\nfile://localhost" + f +
           "/dir\r\nhttps://h.example/b.png\r\nfile://" + f + "/new%0Aline.png\r\n",
       true,
       {f + "/My Pictures/a.png", f + "/dir", "https://h.example/b.png", f + "/new\nline.png"}},
      {"text/uri-list",
       "file://" + f + "/missing.png\r\nfile://" + f + "/%FF%FE.png\r\n",
       true,
       {f + "/\xff\xfe.png"},
       "imagevcl: 'file://" + f + "/missing.png': no such file or folder\n"},
      // Names that name nothing, refused where they are dragged: the pointer says so.
      {"text/uri-list", "file://other.host/a.png\r\nftp://h/b.png\r\n", false, {}},
      {"text/uri-list",
       "file://other.host/a.png\r\nhttp://h/c.png\r\n",
       true,
       {"http://h/c.png"},
       "imagevcl: 'file://other.host/a.png': a file: address of another host\n"},
      {"text/plain",
       f + "/a b.png\n  http://h/c.png  \n\n",
       true,
       {f + "/a b.png", "http://h/c.png"}},
      {"text/plain", f + "/a b.png\nand some words", false, {}},
      {"text/plain", "relative/a.png", false, {}},
      {"image/png", "\x89PNG", false, {}},
  };
  for (const auto& c : cases) {
    QMimeData data;
    data.setData(c.format, QByteArray::fromStdString(c.data));
    const size_t before = r.calls.size();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(drop(data), c.taken) << c.data;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.told) << c.data;
    if (c.handed.empty()) {
      EXPECT_EQ(r.calls.size(), before) << c.data;
      continue;
    }
    ASSERT_EQ(r.calls.size(), before + 1) << c.data;
    EXPECT_EQ(r.calls.back().index, 1);
    EXPECT_EQ(r.calls.back().chain, c.handed);
  }

  // Ctrl+V: the window's paste shortcut reads the clipboard.
  QShortcut* paste = nullptr;
  for (QShortcut* s : window->findChildren<QShortcut*>())
    if (s->key() == QKeySequence(QKeySequence::Paste)) paste = s;
  ASSERT_NE(paste, nullptr);
  const size_t before = r.calls.size();
  QGuiApplication::clipboard()->setText("not a name");
  emit paste->activated();
  EXPECT_EQ(r.calls.size(), before);
  QGuiApplication::clipboard()->setText(QString::fromStdString(f + "/c.png"));
  emit paste->activated();
  ASSERT_EQ(r.calls.size(), before + 1);
  EXPECT_EQ(r.calls.back().index, 2);
  EXPECT_EQ(r.calls.back().chain, Names{f + "/c.png"});
  // Files a file manager copies come as a uri-list, any byte of their names escaped.
  auto* copied = new QMimeData;  // owned by the clipboard
  copied->setData("text/uri-list",
                  QByteArray::fromStdString("file://" + f + "/new%0Aline.png\r\nfile://" + f +
                                            "/%FF%FE.png\r\n"));
  QGuiApplication::clipboard()->setMimeData(copied);
  emit paste->activated();
  ASSERT_EQ(r.calls.size(), before + 2);
  EXPECT_EQ(r.calls.back().chain, (Names{f + "/new\nline.png", f + "/\xff\xfe.png"}));
}

TEST(SimpleForm, AFormThatTakesNoNamesRefusesDrops) {
  TZVSimpleForm form(nullptr);
  Settings(form);
  form.Build();
  QMimeData data;
  data.setData("text/uri-list", "file:///tmp/a.png\r\n");
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(platform::qt::WidgetOf(form.Form), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST(SimpleForm, OnShowComesOnceWhenTheWindowIsOnTheScreen) {
  TZVSimpleForm form(nullptr);
  Settings(form);
  form.Build();
  Recorder shown;
  form.onShow = MakeLink<&Recorder::Receive>(0, shown);
  LiveDispatch live;
  QWidget* window = platform::qt::WidgetOf(form.Form);
  auto spin = [] {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  spin();
  EXPECT_TRUE(shown.calls.empty());  // built, not shown
  window->show();
  spin();
  EXPECT_EQ(shown.calls.size(), 1u);
  window->hide();
  window->show();
  spin();
  EXPECT_EQ(shown.calls.size(), 1u);
  window->hide();
}

}  // namespace
