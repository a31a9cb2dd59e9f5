// SPDX-License-Identifier: MIT
// The window frame's drops: local files are handed over once the drop has
// ended, in order; other URLs are never taken for files, and a window that
// does not accept drops now takes none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "common/messages.h"
#include "widgets/toolwindow.h"

namespace {

constexpr int kTimeoutMs = 10000;

class ToolWindowDrops : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* frame = new ToolWindow(&window, &messages, QStringLiteral("Test"));
    frame->takeDrops([this](const QStringList& paths) { drops << paths; }, [this] { return accepting; });
  }
  // Sends a drag entering the window and the drop of urls; true when the
  // window accepted both.
  bool Drop(const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(&window, &drop);
    return enter.isAccepted() && drop.isAccepted();
  }

  QWidget window;
  RecordingMessenger messages;
  QList<QStringList> drops;
  bool accepting = true;
};

TEST_F(ToolWindowDrops, LocalFilesAreHandedOverInOrderAfterTheDrop) {
  EXPECT_TRUE(window.acceptDrops());
  EXPECT_TRUE(Drop({QUrl(QStringLiteral("https://example.org/a.jpg")), QUrl::fromLocalFile(QStringLiteral("/pics/a b")),
                    QUrl(QStringLiteral("smb://server/share/c")), QUrl::fromLocalFile(QStringLiteral("/pics/d"))}));
  EXPECT_TRUE(drops.isEmpty()) << "nothing is handed over inside the drop itself";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drops.isEmpty(); }, kTimeoutMs));
  EXPECT_EQ(drops, (QList<QStringList>{{QStringLiteral("/pics/a b"), QStringLiteral("/pics/d")}}));
}

TEST_F(ToolWindowDrops, DragsWithoutALocalFileAreRefused) {
  EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.org/a.jpg")), QUrl(QStringLiteral("ftp://host/b"))}));
  QApplication::processEvents();
  EXPECT_TRUE(drops.isEmpty());
}

TEST_F(ToolWindowDrops, AWindowThatDoesNotAcceptNowTakesNothing) {
  accepting = false;
  EXPECT_FALSE(Drop({QUrl::fromLocalFile(QStringLiteral("/pics/a"))}));
  QApplication::processEvents();
  EXPECT_TRUE(drops.isEmpty());
}

// The window keeps its long title; message boxes over it take the tool's
// short one, which their narrow title bar shows whole.
TEST(ToolWindowBoxes, TheWindowHasTheLongTitleItsBoxesTheShortOne) {
  QCoreApplication::setApplicationName(QStringLiteral("clippress"));
  QWidget window;
  auto* frame = new ToolWindow(&window, nullptr, QStringLiteral("DPG video maker for Tessaro2."));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("DPG video maker for Tessaro2."));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QString title;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, kTimeoutMs));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  frame->messenger().error(QStringLiteral("The file could not be written."));
  EXPECT_EQ(title, QStringLiteral("clippress"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("DPG video maker for Tessaro2."));
}

}  // namespace
