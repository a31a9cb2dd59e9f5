// SPDX-License-Identifier: MIT
// Pictures of the cardview window for the README, made the way a user sees
// it: a card built by the tools (one picture removed since its thumbnail
// cache was made, one program left unpatched) with its problems, the package
// chosen, and a picture of it at 2:1, in the language given. The card is made
// in a temporary folder; INPUT is not used.
//   cardview_screens - OUTDIR en|ja
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "cardview/cardfixture.h"
#include "common/messages.h"
#include "support/screens.h"
#include "ui/window_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto command = ParseScreensCommand(argc, argv, "cardview_screens - OUTDIR en|ja");
  if (!command) return 2;
  CardFixture card;
  if (!card.built) return 1;
  SetMLType(command->lang == u"ja" ? kMLJapanese : kMLEnglish);
  SetSettingsPath(card.dir.filePath(QStringLiteral("cardview.ini")));
  QFile::remove(card.pictures + QStringLiteral("/photo2.png"));
  WriteFileBytes(card.card + QStringLiteral("/games/game.nds"), ProgramWithEmptyStub());

  RecordingMessenger messages;
  TMain w(&messages, {card.card}, card.checksums);
  w.launcher = [](const QString&, const QStringList&) { return true; };
  QObject::connect(&w, &TMain::cardRead, &w, [&] {
    const auto items = w.CardTree->findItems(QStringLiteral("holiday.ipk"), Qt::MatchStartsWith | Qt::MatchRecursive);
    if (!items.isEmpty()) w.CardTree->setCurrentItem(items.first());
    w.ProblemLst->setCurrentItem(w.ProblemLst->topLevelItem(0));
    QApplication::processEvents();
    SaveScreen(&w, command->picture("cardview", "card"));
    w.PictureGrid->setCurrentRow(0);
    emit w.PictureGrid->itemActivated(w.PictureGrid->item(0));
    if (TPictureView* view = w.lastPictureView()) {
      view->setZoom(2);
      QApplication::processEvents();
      SaveScreen(view, command->picture("cardview", "picture"));
    }
    app.quit();
  });
  w.show();
  return app.exec();
}
