// The main window's scheme built whole, driven through its controls as a user
// drives them, checked on the texts its lines show and on its picture.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include "../common/UserInput.h"
#include "LocalServer.h"
#include "app/zvSimpleForm_1AB4490.h"
#include "platform/qt/Backend.h"

namespace {

// The scheme exists once per program, as in the viewer: one for the whole test.
class Scheme : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("no_proxy", "127.0.0.1", 1);
    scheme_ = new TClassSimpleForm_1AB4490;
    StartDispatch();
    RunInitProcs();
    platform::qt::WidgetOf(scheme_->FormElement->Form)->show();
  }
  static void TearDownTestSuite() {
    StopDispatch();
    delete scheme_;
  }
  static TClassSimpleForm_1AB4490& S() { return *scheme_; }
  static std::string Info() { return S().InfoLabel->Label->Text(); }
  static std::string ZoomLine() { return S().ZoomLabel->Label->Text(); }
  static int PictureWidth() { return S().ImageView->Image->Picture().Width(); }

  static TClassSimpleForm_1AB4490* scheme_;
};
TClassSimpleForm_1AB4490* Scheme::scheme_ = nullptr;

// Each test leaves the window as a user would; none relies on another having run.
TEST_F(Scheme, A_StartsWithItsTextsAndThePictureCentred) {
  EXPECT_EQ(ClassSimpleForm_1AB4490, &S());
  EXPECT_EQ(Info(), "INFO:");
  EXPECT_EQ(ZoomLine(), "Label2");
  EXPECT_EQ(S().ImageView->Image->DestRect().left, 246);
  EXPECT_EQ(S().ImageView->Panel->Bounds(), (platform::Rect{0, 0, 747, 390}));
  ASSERT_EQ(S().AddressList->List->Count(), 9);
  EXPECT_EQ(S().AddressList->List->ItemText(0).rfind("https://", 0), 0u);
  EXPECT_EQ(S().AddressList->List->ItemText(8), "");
  EXPECT_EQ(S().ModeList->List->Count(), 6);
  EXPECT_EQ(S().BackColorList->List->ItemIndex(), 0);
  EXPECT_EQ(S().FormElement->Form->Name(), "Form0");
}

TEST_F(Scheme, B_TheTrackBarZoomsOnlyInCenterAndAlwaysTellsTheZoom) {
  QWidget* bar = platform::qt::WidgetOf(S().ZoomBar->Bar);
  PressKey(bar, Qt::Key_PageDown);  // 100 + 30
  EXPECT_EQ(ZoomLine(), "Zoom from type Center-130%");
  EXPECT_EQ(PictureWidth(), 332);   // 255 / 100 * 130 = 331.5, halves to even
  EXPECT_EQ(Info(), "INFO:");       // a zoom does not refresh the info line
  ClickRow(S().ModeList->List, 1);  // Stretch
  PressKey(bar, Qt::Key_Right);
  EXPECT_EQ(ZoomLine(), "Zoom from type Center-131%");
  EXPECT_EQ(PictureWidth(), 255);  // not zoomed outside Center
  for (int mode : {2, 3, 4, 5}) {
    ClickRow(S().ModeList->List, mode);
    PressKey(bar, Qt::Key_Left);
    EXPECT_EQ(ZoomLine(), "Zoom from type Center-" + std::to_string(131 - (mode - 1)) + "%");
  }
  EXPECT_EQ(Info(), "INFO:");  // nor does a mode
  // Back to Center with the keyboard: the last zoom received in Center comes back.
  QWidget* modes = platform::qt::WidgetOf(S().ModeList->List);
  PressKey(modes, Qt::Key_Home);
  EXPECT_EQ(S().ImageView->ViewMode, 0);
  EXPECT_EQ(PictureWidth(), 332);
  PressKey(bar, Qt::Key_End);
  EXPECT_EQ(ZoomLine(), "Zoom from type Center-300%");
  PressKey(bar, Qt::Key_Home);
  EXPECT_EQ(ZoomLine(), "Zoom from type Center-5%");
}

TEST_F(Scheme, C_AColourRefreshesTheInfoLine) {
  ClickRow(S().BackColorList->List, 9);  // clRed
  EXPECT_EQ(Info(), "INFO:   Width-255  Height-350  Count-0 ");
  EXPECT_EQ(S().ImageView->Color, 0x0000FFu);
  EXPECT_EQ(S().ImageView->Panel->Color(), 0x0000FFu);
}

TEST_F(Scheme, D_TheEmptyAddressLoadsNothing) {
  const int before = S().ImageView->Source.Width();
  const std::string info = Info();
  ClickRow(S().AddressList->List, 8);
  EXPECT_EQ(S().ImageView->Source.Width(), before);
  EXPECT_EQ(Info(), info);
}

TEST_F(Scheme, E_AnAddressFromTheListLoadsAndTheInfoLineShowsIt) {
  ClickRow(S().BackColorList->List, 9);  // clRed, for the picture's transparent parts
  LocalServer server;
  QFile f(QString(IMAGEVCL_FIXTURES) + "/transparent.png");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  server.Route("/t.png", {Response("200 OK", f.readAll().toStdString())});
  server.Route("/missing", {Response("404 Not Found", "<html>gone</html>")});
  // The list's own addresses need the internet: put local ones in two of its rows.
  std::vector<std::string> rows;
  for (int i = 0; i < S().AddressList->List->Count(); ++i)
    rows.push_back(S().AddressList->List->ItemText(i));
  rows[0] = server.Url("/t.png");
  rows[1] = server.Url("/missing");
  S().AddressList->List->SetItems(rows);

  ClickRow(S().AddressList->List, 0);
  EXPECT_EQ(Info(), "INFO:   Width-400  Height-300  Count-1 ");
  EXPECT_EQ(S().ImageView->Source.Pixel(5, 5), 0x0000FFu);  // drawn over the red of the pick
  ClickRow(S().AddressList->List, 1);  // a failure keeps the picture and the line
  EXPECT_EQ(Info(), "INFO:   Width-400  Height-300  Count-1 ");
  EXPECT_EQ(S().ImageView->Source.Width(), 400);
}

TEST_F(Scheme, F_DraggingTheSplitterSizesThePictureAreaWithoutAnEvent) {
  const std::string info = Info();
  QWidget* bar = nullptr;  // the bar lies right below the picture area
  for (QWidget* w : platform::qt::ClientOf(S().FormElement->Form)
                        ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->geometry() == QRect(0, 390, 747, 8)) bar = w;
  ASSERT_NE(bar, nullptr);
  // The pointer stands where it stands in the form; the bar moves under it.
  auto send = [bar](QEvent::Type type, QPoint inForm, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
    const QPointF at = bar->mapFromParent(inForm);
    QMouseEvent e(type, at, bar->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &e);
  };
  send(QEvent::MouseButtonPress, {100, 394}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {100, 350}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, {100, 304}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {100, 304}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(S().ImageView->Panel->Height(), 300);
  EXPECT_EQ(bar->geometry().top(), 300);
  EXPECT_EQ(S().ImageView->Height, 300);  // laid out again for the new size
  EXPECT_EQ(S().ImageView->Image->Height(), 300);
  EXPECT_EQ(Info(), info);  // without any event
}

TEST_F(Scheme, G_DroppedPicturesJoinTheAddressListAboveItsOwnAndTheFirstIsShown) {
  const QString fixtures(IMAGEVCL_FIXTURES);
  QMimeData data;
  data.setData("text/uri-list",
               QUrl::fromLocalFile(fixtures + "/transparent.png").toEncoded() + "\r\n" +
                   QUrl::fromLocalFile(fixtures + "/anim.gif").toEncoded() + "\r\n");
  const int own = S().AddressList->List->Count();
  QWidget* form = platform::qt::WidgetOf(S().FormElement->Form);
  QDragEnterEvent enter(QPoint(300, 450), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(300, 450), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form, &drop);

  platform::ListBox* list = S().AddressList->List;
  ASSERT_EQ(list->Count(), own + 2);
  EXPECT_EQ(list->ItemText(0), (fixtures + "/transparent.png").toStdString());
  EXPECT_EQ(list->ItemText(1), (fixtures + "/anim.gif").toStdString());
  EXPECT_EQ(list->ItemText(2).rfind("http", 0), 0u);
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_EQ(Info(), "INFO:   Width-400  Height-300  Count-1 ");
  // From there the list's keys step through the pictures.
  PressKey(platform::qt::WidgetOf(list), Qt::Key_Down);
  EXPECT_EQ(Info(), "INFO:   Width-16  Height-16  Count-3 ");
}

}  // namespace
