// SPDX-License-Identifier: MIT
#include "ui/window_options.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <iterator>

#include "common/mltext.h"
#include "widgets/mlcaption.h"

namespace {
// Builds the main window's option boxes from one table of names, two-language texts and
// indentation, and later cuts their texts down to the chosen language. Both functions walk that
// table by position, so the list that MakeOptionBoxes returns must reach LocaliseOptionBoxes in
// unchanged order. Until that second call a box shows the whole caption, with both languages and
// the bar between them, and has no tooltip.
constexpr int kIndent = 16;

// The first literal ends with the bar that parts the English half from the Japanese one; without
// it GetMLStr would get one undivided text.
const char* const kLanguageTip =
    "The shell's fonts and messages for this language. Unticked, they are left out, which saves room on the card.|"
    "この言語用のシェルのフォントとメッセージです。チェックを外すとインストールされず、カードの容量を節約できます。";

struct OptionText {
  const char* name;
  const char* caption;
  const char* tip;  // null: the caption says it all
  bool indented;
};
// The row number is both the place on screen and the index by which LocaliseOptionBoxes finds a
// box's tooltip, so a new row moves the ones below it in both. An indented row must directly
// follow the box it depends on.
const OptionText kOptionTexts[] = {
    {"SetCreateDustBoxFolderChk",
     "If /DustBox folder does not exist, I makes it.|ゴミ箱フォルダ(/DustBox)がなければ作成する。",
     "The folder of the shell's trash, in the card's top folder.|"
     "シェルのゴミ箱のフォルダを、カードの最上位に作ります。",
     false},
    {"SetCreateMemoFolderChk",
     "If /Jotpad folder does not exist, I makes it.|メモ帳フォルダ(/Jotpad)がなければ作成する。",
     "The folder of the shell's notepad, in the card's top folder.|"
     "シェルのメモ帳のフォルダを、カードの最上位に作ります。",
     false},
    {"SetCreateVoiceRecFolderChk",
     "If /VoiceRec folder does not exist, I makes it.|ボイスレコーダ用フォルダ(/VoiceRec)がなければ作成する。",
     "The folder of the voice recorder's recordings, in the card's top folder.|"
     "ボイスレコーダの録音を保存するフォルダを、カードの最上位に作ります。",
     false},
    {"SetInstallExtLinkChk", "The plug-in (/extlink) is installed.|プラグイン(/extlink)をインストールする。(約9MByte)",
     "Plug-ins with which the shell opens more kinds of files. Unticked, the text editor is left out too.|"
     "シェルで開けるファイルの種類を増やすプラグインです。チェックを外すと、テキストエディタも入りません。",
     false},
    {"SetInstallTextEditorChk",
     "The text editor plug-in is installed too.|テキストエディタプラグインもインストールする。", nullptr, true},
    {"SetInstallVoiceRecorderChk",
     "The voice recorder plug-in is installed too.|ボイスレコーダープラグインもインストールする。", nullptr, true},
    {"SetInstallSoftMIDIChk", "Software MIDI sound banks is installed.|ソフトMIDI音源をインストールする。(約14MByte)",
     "The sound banks with which the shell plays MIDI music.|シェルがMIDI曲を演奏するための音源データです。", false},
    {"SetInstallLaunchAppChk", "Accessories (/launch) are installed.|アクセサリ(/launch)をインストールする。(約3MByte)",
     "Accessory programs started from the shell, the voice recorder among them. Unticked, the voice recorder is "
     "left out too.|"
     "シェルから起動するアクセサリ（ボイスレコーダを含む）です。チェックを外すと、ボイスレコーダも入りません。",
     false},
    {"Set101FRAChk", "101 FRA French language support.|101 FRA フランス語サポート (約1MByte)", kLanguageTip, false},
    {"Set866RUSChk", "866 RUS Russian language support.|866 RUS ロシア語サポート (約1MByte)", kLanguageTip, false},
    {"Set932JPNChk", "932 JPN Japanese language support.|932 JPN 日本語サポート (約7MByte)", kLanguageTip, false},
    {"Set936CHSChk", "936 CHS Chinese simplified language support.|936 CHS 両体中文サポート (約14MByte)", kLanguageTip,
     false},
    {"Set949KORChk", "949 KOR Korean language support.|949 KOR 韓国語サポート (約11MByte)", kLanguageTip, false},
    {"Set950CHTChk", "950 CHT Chinese traditional language support.|950 CHT 繁體中文サポート (約14MByte)", kLanguageTip,
     false},
};
}  // namespace

// The group is the parent of the boxes and deletes them; the returned list holds plain pointers
// that are valid only as long as the group.
QList<QCheckBox*> MakeOptionBoxes(QWidget* group, QVBoxLayout* layout) {
  QList<QCheckBox*> boxes;
  for (const OptionText& o : kOptionTexts) {
    auto* box = new QCheckBox(QString::fromUtf8(o.caption), group);
    box->setObjectName(QLatin1String(o.name));
    box->setChecked(true);
    boxes << box;
    if (!o.indented) {
      layout->addWidget(box);
      continue;
    }
    // The row has no parent until addLayout hands it to the outer layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->addSpacing(kIndent);
    row->addWidget(box);
    layout->addLayout(row);
  }
  return boxes;
}

void LocaliseOptionBoxes(const QList<QCheckBox*>& boxes) {
  // Stops at the shorter of list and table, so neither is read past its end.
  for (qsizetype i = 0; i < boxes.size() && i < qsizetype(std::size(kOptionTexts)); ++i) {
    SetMLCaption(boxes[i]);
    const char* tip = kOptionTexts[i].tip;
    // The text comes from the table and not from the box, so a repeated call still finds both
    // halves. A row without a tip gets an empty tooltip.
    boxes[i]->setToolTip(tip ? GetMLStr(QString::fromUtf8(tip)) : QString());
  }
}
