// SPDX-License-Identifier: MIT
// The completion box: its text and buttons in both languages, "Open folder"
// asking the file manager for the folder, and a folder that cannot be opened
// reported rather than lost.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QUrl>

#include "../support/completionrecorder.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "widgets/boxmessenger.h"
#include "widgets/completion.h"

namespace {
// The tests check the completion box in two ways. One builds CompletionBox directly and reads its
// text, icon and buttons in each language. The others go through Show() and compare what the
// recorder and the messenger have collected. The recorder's flags decide whether "Open folder" is
// pressed and whether opening succeeds, so they must be set before Show(). The language is state
// shared between tests, so TearDown resets it after each one.
class CompletionTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetMLState(); }
  void Show() { ShowCompletion(nullptr, {QStringLiteral("Done.\n3 files"), folder}, messages); }

  const QString folder = QStringLiteral("/home/u/out put");
  RecordingMessenger messages;
  CompletionRecorder recorder;
};
}  // namespace

TEST_F(CompletionTest, TheBoxCarriesTheTextAndItsButtonsSpeakTheLanguage) {
  struct Case {
    int language;
    const char* openFolder;
  };
  for (const Case& c : {Case{kMLEnglish, "Open folder"}, Case{kMLJapanese, "フォルダを開く"}}) {
    SetMLType(c.language);
    CompletionBox box(nullptr, {QStringLiteral("Done."), folder});
    EXPECT_EQ(box.text(), QStringLiteral("Done."));
    EXPECT_EQ(box.windowTitle(), ToolShortTitle()) << "the tool's short title, as every message box";
    EXPECT_EQ(box.icon(), QMessageBox::Information);
    // With the third field set the icon is Warning; the box above leaves it out and gets
    // Information.
    EXPECT_EQ(CompletionBox(nullptr, {QStringLiteral("Done. Problems: 2"), folder, true}).icon(), QMessageBox::Warning)
        << "a run that reported problems";
    EXPECT_EQ(box.openFolderButton()->text(), QString::fromUtf8(c.openFolder));
    EXPECT_EQ(box.defaultButton(), box.okButton()) << "Return closes the box";
    EXPECT_EQ(box.escapeButton(), box.okButton());
  }
}

TEST_F(CompletionTest, OkOpensNothingAndOpenFolderAsksForTheFolder) {
  SetMLType(kMLEnglish);
  Show();
  EXPECT_EQ(recorder.texts, QStringList{QStringLiteral("Done.\n3 files")});
  EXPECT_TRUE(recorder.opened.isEmpty());
  // The recorder was still empty of URLs after the first box, so the single URL expected below can
  // only come from this second one.
  recorder.pressOpenFolder = true;
  Show();
  EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(CompletionTest, AFolderTheFileManagerCannotOpenIsReported) {
  SetMLType(kMLJapanese);
  recorder.pressOpenFolder = true;
  recorder.openSucceeds = false;
  Show();
  EXPECT_EQ(messages.errors,
            QStringList{QStringLiteral("ファイルマネージャーでフォルダを開けませんでした。\n") + folder});
}
