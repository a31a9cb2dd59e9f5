// SPDX-License-Identifier: MIT
// Message boxes in a window: information, failures and questions each with
// their own icon, questions with the buttons they offer, and boxes that wait
// for a window just shown to be on screen before they are placed over it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "widgets/boxmessenger.h"
#include "widgets/placement.h"

namespace {

// What a box showed, and the button that answered it.
struct SeenBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QList<QMessageBox::StandardButton> buttons;
};

// Notes the next message box among the top-level widgets once it shows, then
// presses its button answer (or its first one when the box has not got it).
SeenBox* WhenBoxShows(QMessageBox::StandardButton answer) {
  auto* seen = new SeenBox;
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, seen, answer] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (!box || !box->isVisible()) continue;
      poll->stop();
      poll->deleteLater();
      seen->icon = box->icon();
      seen->title = box->windowTitle();
      for (QAbstractButton* b : box->buttons()) seen->buttons << box->standardButton(b);
      QAbstractButton* press = box->button(answer) ? box->button(answer) : box->buttons().value(0);
      press->click();
      return;
    }
  });
  poll->start(5);
  return seen;
}

class BoxMessengerTest : public testing::Test {
 protected:
  void SetUp() override {
    window.setGeometry(60, 40, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  BoxMessenger boxes{&window};
};

// A box's title bar is narrow: every box is titled with the tool's short
// title, whatever long title the window it belongs to carries.
TEST_F(BoxMessengerTest, EveryBoxHasTheToolsShortTitle) {
  QCoreApplication::setApplicationName(QStringLiteral("pictpress"));
  window.setWindowTitle(QStringLiteral("pictpress Version 1.1 test1"));
  for (const std::function<void()>& send : std::initializer_list<std::function<void()>>{
           [&] { boxes.show(QStringLiteral("Done.")); }, [&] { boxes.error(QStringLiteral("Failed.")); },
           [&] { boxes.ask(QStringLiteral("Go on?")); }, [&] { BoxMessenger().show(QStringLiteral("No window.")); }}) {
    std::unique_ptr<SeenBox> seen(WhenBoxShows(QMessageBox::Ok));
    send();
    EXPECT_EQ(seen->title, QStringLiteral("pictpress"));
  }
  EXPECT_EQ(ToolShortTitle(), QStringLiteral("pictpress"));
}

TEST_F(BoxMessengerTest, EachKindOfMessageHasItsIcon) {
  struct Case {
    const char* kind;
    std::function<void()> send;
    QMessageBox::Icon icon;
  } cases[] = {{"show", [&] { boxes.show(QStringLiteral("Done.")); }, QMessageBox::Information},
               {"error", [&] { boxes.error(QStringLiteral("Can not write the file.")); }, QMessageBox::Critical},
               {"ask", [&] { boxes.ask(QStringLiteral("Go on?")); }, QMessageBox::Question}};
  for (const Case& c : cases) {
    std::unique_ptr<SeenBox> seen(WhenBoxShows(QMessageBox::Ok));
    c.send();
    EXPECT_EQ(seen->icon, c.icon) << c.kind;
  }
}

TEST_F(BoxMessengerTest, QuestionsOfferTheirButtonsAndAnswerByThem) {
  struct Case {
    Answers offered;
    QMessageBox::StandardButton accept, decline;
  } cases[] = {{Answers::OkCancel, QMessageBox::Ok, QMessageBox::Cancel},
               {Answers::YesNo, QMessageBox::Yes, QMessageBox::No}};
  for (const Case& c : cases) {
    for (const bool accepting : {true, false}) {
      std::unique_ptr<SeenBox> seen(WhenBoxShows(accepting ? c.accept : c.decline));
      EXPECT_EQ(boxes.ask(QStringLiteral("Replace the files?"), c.offered), accepting);
      EXPECT_EQ(seen->buttons.size(), 2);
      EXPECT_TRUE(seen->buttons.contains(c.accept));
      EXPECT_TRUE(seen->buttons.contains(c.decline));
    }
  }
}

TEST(DialogPlacement, AWindowJustShownIsOnScreenBeforeADialogIsPlacedOverIt) {
  // A file given on the command line is opened before the window system has
  // placed the window: a box centred on it then would stand at the top left.
  QWidget window;
  window.setGeometry(300, 200, 320, 240);
  window.show();
  ASSERT_FALSE(window.windowHandle()->isExposed()) << "the platform placed the window at once";
  EXPECT_EQ(DialogOwner(&window), &window);
  EXPECT_TRUE(window.windowHandle()->isExposed());
}

}  // namespace
