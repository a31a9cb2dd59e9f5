// SPDX-License-Identifier: MIT
// The clippress main window's controls, their layout and their tool tips.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/mltext.h"
#include "dpgfile.h"
#include "ui/window_main.h"
#include "widgets/named.h"

namespace {
// Builds the window's widgets once, lays them out and connects their signals, and later gives them
// their tool tips. Captions go in as "English|Japanese" pairs and stay raw here;
// StartupTimerTimer() in window_main.cpp reduces them to one language and calls ShowToolTips() at
// its end. The slots connected here read the controls back through settings(), ShowPreview() and
// UpdateButtons(), so the order of the items in the combo boxes is part of what those methods rely
// on.
const QString kDropPrompt =
    QStringLiteral("Drop video files here, or add them.|動画ファイルをドロップするか、追加してください。");
}  // namespace

// Runs from the constructor, after frame_ and playerPath are set, because the UpdateButtons() call
// at its end asks for the run's state and looks for the player. Every control must exist by then.
void TMain::buildControls() {
  DDLbl = Named(new QLabel(kDropPrompt, this), "DDLbl");
  FileLst = Named(new QTreeWidget(this), "FileLst");
  FileLst->setRootIsDecorated(false);
  FileLst->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FileLst->setHeaderLabels(
      {QStringLiteral("File|ファイル"), QStringLiteral("Length|長さ"), QStringLiteral("State|状態")});
  // The file name takes all spare width; with the last section's stretching off, the state column
  // doesn't compete for it.
  FileLst->header()->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
  FileLst->header()->setStretchLastSection(false);
  AddBtn = Named(new QPushButton(QStringLiteral("Add...|追加..."), this), "AddBtn");
  RemoveBtn = Named(new QPushButton(QStringLiteral("Remove|削除"), this), "RemoveBtn");
  OutputEdt = Named(new QLineEdit(this), "OutputEdt");
  OutputBtn = Named(new QPushButton(QStringLiteral("Browse...|参照..."), this), "OutputBtn");
  FitCmb = Named(new QComboBox(this), "FitCmb");
  // The index is the meaning: 0 is letterbox and 1 is crop in LoadSettings(), settings() and
  // ShowPreview(), so a new entry belongs after these two.
  FitCmb->addItems({QStringLiteral("Whole picture, black bars|全体を表示（黒帯）"),
                    QStringLiteral("Crop to fill|切り取って全面に")});
  FpsSpn = Named(new QSpinBox(this), "FpsSpn");
  // The minimum must stay 0: it stands for the video's own rate, and the spin box shows its
  // special text only at its minimum.
  FpsSpn->setRange(0, kMaxFramesPerSecond);
  VideoKbpsSpn = Named(new QSpinBox(this), "VideoKbpsSpn");
  // A loaded value outside this range is pulled to the nearer end by setValue(), and settings()
  // then returns the changed value.
  VideoKbpsSpn->setRange(32, kMaxVideoKbps);
  DpgCmb = Named(new QComboBox(this), "DpgCmb");
  // Adding the versions from 0 without a gap makes each item's index equal its version, which lets
  // settings() store currentIndex() directly.
  for (int v = 0; v <= kDpgNewestVersion; ++v) DpgCmb->addItem(QStringLiteral("DPG%1").arg(v));
  MonoChk = Named(new QCheckBox(QStringLiteral("Mono sound|モノラル音声"), this), "MonoChk");
  PreviewImg = Named(new QLabel(this), "PreviewImg");
  PreviewImg->setFixedSize(kDpgWidth, kDpgHeight);
  PreviewImg->setStyleSheet(QStringLiteral("background: black"));
  StartBtn = Named(new QPushButton(QStringLiteral("Start|開始"), this), "StartBtn");
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel|中止"), this), "CancelBtn");
  PlayBtn = Named(new QPushButton(QStringLiteral("Play|再生"), this), "PlayBtn");
  FilePrgBar = Named(new QProgressBar(this), "FilePrgBar");
  QueuePrgBar = Named(new QProgressBar(this), "QueuePrgBar");
  TimeLbl = Named(new QLabel(this), "TimeLbl");

  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(AddBtn);
  listButtons->addWidget(RemoveBtn);
  listButtons->addStretch(1);
  auto* output = new QHBoxLayout;
  output->addWidget(OutputEdt, 1);
  output->addWidget(OutputBtn);
  auto* form = new QFormLayout;
  // addRow() makes the label itself, so no member points to it; StartupTimerTimer() finds these
  // labels by walking the form's rows.
  form->addRow(QStringLiteral("Output folder (empty: beside each video)|出力フォルダ（空欄: 動画と同じ場所）"), output);
  form->addRow(QStringLiteral("Picture|画面"), FitCmb);
  form->addRow(
      QStringLiteral("Frames per second (0: as the video, at most 24)|毎秒フレーム数（0: 元の動画のまま、最大 24）"),
      FpsSpn);
  form->addRow(QStringLiteral("Video kbit/s|映像 kbit/s"), VideoKbpsSpn);
  form->addRow(QStringLiteral("Format|形式"), DpgCmb);
  // An empty text gives this row no label widget, a case the walk over the form has to allow for.
  form->addRow(QString(), MonoChk);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(DDLbl);
  left->addWidget(FileLst, 1);
  left->addLayout(listButtons);
  top->addLayout(left, 1);
  top->addWidget(PreviewImg, 0, Qt::AlignTop);
  auto* runButtons = new QHBoxLayout;
  runButtons->addWidget(StartBtn);
  runButtons->addWidget(CancelBtn);
  runButtons->addWidget(PlayBtn);
  runButtons->addStretch(1);
  runButtons->addWidget(TimeLbl);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(form);
  layout->addWidget(FilePrgBar);
  layout->addWidget(QueuePrgBar);
  layout->addLayout(runButtons);
  resize(720, 560);

  AddDlg = Named(new QFileDialog(this), "AddDlg");
  AddDlg->setFileMode(QFileDialog::ExistingFiles);
  connect(AddBtn, &QPushButton::clicked, this, &TMain::AddBtnClick);
  connect(RemoveBtn, &QPushButton::clicked, this, [this] {
    // Deleting an item also takes it out of the tree. selectedItems() returns a separate list, so
    // the deletions don't disturb the loop, and with no nested rows no item is deleted twice
    // through a parent.
    qDeleteAll(FileLst->selectedItems());
    UpdateButtons();
  });
  connect(OutputBtn, &QPushButton::clicked, this, [this] {
    // An empty box means "beside each video", so browsing starts at the last listed video's
    // folder.
    const QString start = OutputEdt->text().isEmpty() ? ListedFolder() : OutputEdt->text();
    const QString folder =
        QFileDialog::getExistingDirectory(this, GetMLStr(QStringLiteral("Output folder|出力フォルダ")), start);
    // A cancelled dialog returns an empty string, which would otherwise wipe the folder already
    // entered.
    if (!folder.isEmpty()) OutputEdt->setText(folder);
  });
  connect(FileLst, &QTreeWidget::itemSelectionChanged, this, [this] {
    ShowPreview();
    UpdateButtons();
  });
  // The preview depends on the fit as well as on the file, so it is decoded again when the choice
  // changes.
  connect(FitCmb, &QComboBox::currentIndexChanged, this, &TMain::ShowPreview);
  connect(StartBtn, &QPushButton::clicked, this, &TMain::StartBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TMain::CancelBtnClick);
  connect(PlayBtn, &QPushButton::clicked, this, &TMain::PlayBtnClick);
  UpdateButtons();
}

// The tips are picked by language at the moment of the call, so this has to run once the language
// is settled; a second call simply replaces them.
void TMain::ShowToolTips() {
  const struct {
    QWidget* control;
    QString tip;
  } tips[] = {
      {OutputEdt, QStringLiteral("Where the DPG files go; empty: each beside its video.|"
                                 "DPGファイルの保存先。空欄なら各動画と同じフォルダ。")},
      {FitCmb, QStringLiteral("How a picture of another shape fills the 256x192 screen: whole with black bars, or "
                              "cropped.|縦横比の違う映像を256x192の画面にどう収めるか：黒帯を付けて全体を表示するか、"
                              "切り取るか。")},
      {FpsSpn, QStringLiteral("Frames per second of the DPG file; 0 keeps the video's own rate (at most 24).|"
                              "DPGファイルの毎秒フレーム数。0なら元の動画のまま（最大24）。")},
      {VideoKbpsSpn, QStringLiteral("The video's bit rate: more looks better and makes a larger file.|"
                                    "映像のビットレート。大きいほど画質が良く、ファイルも大きくなります。")},
      {DpgCmb, QStringLiteral("The DPG version written: DPG4 for the current player, an older one for older players.|"
                              "書き込むDPGのバージョン。現在のプレーヤーにはDPG4、古いプレーヤーには古いバージョン。")},
      {MonoChk, QStringLiteral("One sound channel instead of two: a smaller file.|"
                               "音声を1チャンネルにします。ファイルが小さくなります。")},
      {PreviewImg, QStringLiteral("The selected video's first picture as the console shows it.|"
                                  "選択した動画の最初の画面を本体での見え方で表示します。")},
      {RemoveBtn, QStringLiteral("Takes the selected videos off the list; the files stay.|"
                                 "選択した動画を一覧から外します。ファイルは消えません。")},
      {CancelBtn, QStringLiteral("Stops the conversion; no unfinished DPG file is left.|"
                                 "変換を中止します。途中までのDPGファイルは残りません。")},
      {PlayBtn, QStringLiteral("Plays the selected video's DPG file in clipview.|"
                               "選択した動画のDPGファイルをclipviewで再生します。")},
  };
  for (const auto& t : tips) t.control->setToolTip(GetMLStr(t.tip));
}
