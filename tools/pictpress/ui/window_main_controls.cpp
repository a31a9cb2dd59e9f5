// SPDX-License-Identifier: MIT
// The layout of pictpress's main window: its controls, menus and captions,
// and the sizes that follow the language's font. Its behaviour is in
// window_main.cpp.
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/mltext.h"
#include "ui/window_imgopt.h"
#include "ui/window_main.h"
#include "widgets/filedialogs.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"

namespace {
// The libraries this program is built on, as their licences ask.
const QString kCredits = QStringLiteral(
    "PNG decoding: libpng, the PNG Reference Library.\n"
    "Deflate: zlib by Jean-loup Gailly and Mark Adler.\n"
    "JPEG decoding: libjpeg-turbo. This software is based in part\n"
    "on the work of the Independent JPEG Group.");

QAction* Item(QMenu* menu, const char* name, const QString& caption, bool checkable = false) {
  QAction* item = Named(menu->addAction(caption), name);
  item->setCheckable(checkable);
  return item;
}

// The item's bilingual caption reduced, then its accelerator text.
void SetMenuCaption(QAction* item, const QString& accelerator) {
  SetMLMenuCaption(item);
  item->setText(item->text() + accelerator);
}

// The size at which a memo shows every line of its text, unwrapped and
// unscrolled, so that it can be centred as a block.
QSize WholeTextSize(const QPlainTextEdit* memo) {
  constexpr int kCursorRoom = 2;    // the layout keeps room for the text cursor
  constexpr int kLineRounding = 1;  // each line is laid out at its height rounded up
  const QFontMetrics metrics(memo->font());
  const QStringList lines = memo->toPlainText().split(u'\n');
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const int margins = 2 * int(std::ceil(memo->document()->documentMargin())) + 2 * memo->frameWidth();
  const int height = int(lines.size()) * (metrics.lineSpacing() + kLineRounding);
  return {widest + margins + kCursorRoom, height + margins + kCursorRoom};
}

// Tooltips of the controls whose caption does not tell all they do.
const QString kFolderListTip = QStringLiteral(
    "The folders to convert, one IPK file each. Drop folders here; right-click a folder to remove it or to make "
    "its cover.|変換するフォルダの一覧です (フォルダ毎に IPK ファイルを一つ作成)。フォルダをここにドロップし、"
    "右クリックで取り外しやカバー画像の作成ができます。");
const QString kCompletionTip = QStringLiteral(
    "Tells when every IPK file is written. Failures and pictures that could not be read are told either way.|"
    "全ての IPK ファイルを作成したときに知らせます。失敗や読み込めなかった画像はどちらの場合も知らせます。");
const QString kThumbnailTip = QStringLiteral(
    "The thumbnails of the image viewer's list: 15-bit colour looks smoother, the 8-bit palette makes a smaller "
    "file.|イメージビューアの一覧のサムネイルです。15bit カラーは滑らかに、8bit パレットはファイルが小さくなります。");
const QString kExifTip = QStringLiteral(
    "Stores the Exif description and date of JPEG pictures with them, for the image viewer to show.|"
    "JPEG 画像の Exif の説明と撮影日時を一緒に格納し、イメージビューアで表示できるようにします。");

}  // namespace

void TMain::buildControls() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  DDLbl = Named(new QLabel(QStringLiteral("Please throw (Drag&Drop) in the conversion source image folder.|"
                                          "変換元画像ファイルの入ったフォルダをドラッグ＆ドロップして下さい。"),
                           central),
                "DDLbl");
  DDLbl->setWordWrap(true);
  SrcPathLst = Named(new QListWidget(central), "SrcPathLst");
  SrcPathLst->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SrcPathLst, &QWidget::customContextMenuRequested, this, &TMain::SrcPathLstContextMenu);

  SrcPathPopupMenu = Named(new QMenu(this), "SrcPathPopupMenu");
  PopupRemoveFolder =
      Item(SrcPathPopupMenu, "PopupRemoveFolder", QStringLiteral("Remove this folder.|このフォルダを取り外す"));
  PopupBootSleevewright =
      Item(SrcPathPopupMenu, "PopupBootSleevewright", QStringLiteral("boot Sleevewright|カバー画像を作成する"));
  connect(PopupRemoveFolder, &QAction::triggered, this, &TMain::PopupRemoveFolderClick);
  connect(PopupBootSleevewright, &QAction::triggered, this, &TMain::MenuFileBootSleevewrightClick);

  StartBtn = Named(new QPushButton(QStringLiteral("Start|変換開始"), central), "StartBtn");
  StartBtn->setMinimumSize(120, 30);
  connect(StartBtn, &QPushButton::clicked, this, &TMain::StartBtnClick);

  PrgPanel = Named(new QFrame(central), "PrgPanel");
  PrgPanel->setFrameShape(QFrame::StyledPanel);
  IPKFilenameLbl = Named(new QLabel(PrgPanel), "IPKFilenameLbl");
  IPKPrgBar = Named(new QProgressBar(PrgPanel), "IPKPrgBar");
  BMFilenameLbl = Named(new QLabel(PrgPanel), "BMFilenameLbl");
  BMPrgBar = Named(new QProgressBar(PrgPanel), "BMPrgBar");
  for (QProgressBar* bar : {IPKPrgBar, BMPrgBar}) bar->setTextVisible(false);
  // A long path is cut at the panel's edge instead of widening the window.
  for (QLabel* label : {IPKFilenameLbl, BMFilenameLbl}) label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  KeepFilenameLinesHigh();
  auto* progress = new QVBoxLayout(PrgPanel);
  for (QWidget* w : {static_cast<QWidget*>(IPKFilenameLbl), static_cast<QWidget*>(IPKPrgBar),
                     static_cast<QWidget*>(BMFilenameLbl), static_cast<QWidget*>(BMPrgBar)})
    progress->addWidget(w);

  // The credits sit where the progress panel shows during a run: 8 pixels
  // below its top, centred.
  GLDPNGMemo = Named(new QPlainTextEdit(kCredits, central), "GLDPNGMemo");
  GLDPNGMemo->setReadOnly(true);
  GLDPNGMemo->setFrameShape(QFrame::NoFrame);
  GLDPNGMemo->setFocusPolicy(Qt::NoFocus);
  GLDPNGMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  GLDPNGMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  GLDPNGMemo->viewport()->setAutoFillBackground(false);
  QFont small = GLDPNGMemo->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  GLDPNGMemo->setFont(small);
  GLDPNGMemo->setFixedSize(WholeTextSize(GLDPNGMemo));
  auto* memoHolder = new QWidget(central);
  auto* memoLayout = new QVBoxLayout(memoHolder);
  memoLayout->setContentsMargins(0, 8, 0, 0);
  memoLayout->addWidget(GLDPNGMemo, 0, Qt::AlignHCenter | Qt::AlignTop);
  memoLayout->addStretch();

  auto* area = new QGridLayout;
  area->addWidget(PrgPanel, 0, 0);
  area->addWidget(memoHolder, 0, 0);
  // The two take turns in one place; keeping the room of the hidden one
  // keeps the folder list from jumping when a run starts or ends.
  for (QWidget* turn : {static_cast<QWidget*>(PrgPanel), static_cast<QWidget*>(GLDPNGMemo)}) {
    QSizePolicy policy = turn->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    turn->setSizePolicy(policy);
  }

  auto* main = new QVBoxLayout(central);
  main->addWidget(DDLbl);
  main->addWidget(SrcPathLst, 1);
  main->addWidget(StartBtn, 0, Qt::AlignHCenter);
  main->addLayout(area);

  OpenDlg = Named(new QFileDialog(this), "OpenDlg");
  OpenDlg->setFileMode(QFileDialog::ExistingFile);
  OpenDlg->setNameFilter(PictureDialogFilter());
  IPKSaveDlg = Named(new QFileDialog(this), "IPKSaveDlg");
  IPKSaveDlg->setAcceptMode(QFileDialog::AcceptSave);
  IPKSaveDlg->setDefaultSuffix(QStringLiteral("ipk"));
  IPKSaveDlg->setNameFilter(QStringLiteral("IPK for Image Viewer (*.ipk)"));
  IPKSaveDlg->setOption(QFileDialog::DontConfirmOverwrite);

  AutoStartTimer = Named(new QTimer(this), "AutoStartTimer");
  AutoStartTimer->setSingleShot(true);
  AutoStartTimer->setInterval(1);
  connect(AutoStartTimer, &QTimer::timeout, this, &TMain::AutoStartTimerTimer);

  // Only while the main window has the focus: as a window shortcut it would
  // also take the key from the image options, a tool window of this one.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &TMain::RequestCancel);
  resize(480, 400);
}

void TMain::buildMenus() {
  MenuFile = Named(menuBar()->addMenu(QStringLiteral("File|ファイル")), "MenuFile");
  MenuFileAddFolder = Item(MenuFile, "MenuFileAddFolder", QStringLiteral("Add source folder|元画像フォルダの追加"));
  MenuFileStart = Item(MenuFile, "MenuFileStart", QStringLiteral("Start IPK file converting|IPKファイル変換開始"));
  MenuFileBootSleevewright = Item(MenuFile, "MenuFileBootSleevewright", QStringLiteral("BootSleevewright"));
  MenuFile->addSeparator();
  MenuFileExit = Item(MenuFile, "MenuFileExit", QStringLiteral("Exit|終了"));

  MenuOpt = Named(menuBar()->addMenu(QStringLiteral("Option|オプション")), "MenuOpt");
  MenuOptShowCompletionDialog =
      Item(MenuOpt, "MenuOptShowCompletionDialog", QStringLiteral("Show completion dialog|完了ダイアログを表示"), true);
  MenuOptOutputPath = Item(MenuOpt, "MenuOptOutputPath", QStringLiteral("IPK file output folder|IPKファイル出力先"));
  MenuOptThumb = Named(MenuOpt->addMenu(QStringLiteral("Thumbnail|サムネイル")), "MenuOptThumb");
  MenuOptThumb4864_15bit = Item(MenuOptThumb, "MenuOptThumb4864_15bit",
                                QStringLiteral("SmallSize: 15bit bitmap is used. (Unchecked uses 8bit palette.)|"
                                               "小さい画像: 15bitビットマップを使用する。(未チェックは8bitパレット)"),
                                true);
  MenuOptThumb192256_15bit = Item(MenuOptThumb, "MenuOptThumb192256_15bit",
                                  QStringLiteral("LargeSize: 15bit bitmap is used. (Unchecked uses 8bit palette.)|"
                                                 "大きい画像: 15bitビットマップを使用する。(未チェックは8bitパレット)"),
                                  true);
  MenuOptImage = Item(MenuOpt, "MenuOptImage", QStringLiteral("Image quality|画質設定"));
  MenuOptUseExif =
      Item(MenuOpt, "MenuOptUseExif", QStringLiteral("Use Exif info. from Jpeg|JpegのExif情報を使う"), true);

  // A menu shows its items' tooltips only when asked to.
  for (QMenu* menu : {MenuOpt, MenuOptThumb}) menu->setToolTipsVisible(true);

  MenuAbout = Named(menuBar()->addAction(QStringLiteral("About|バージョン情報")), "MenuAbout");
  connect(MenuAbout, &QAction::triggered, this, &TMain::MenuAboutClick);

  connect(MenuFileAddFolder, &QAction::triggered, this, &TMain::MenuFileAddFolderClick);
  connect(MenuFileStart, &QAction::triggered, this, &TMain::StartBtnClick);
  connect(MenuFileBootSleevewright, &QAction::triggered, this, &TMain::MenuFileBootSleevewrightClick);
  connect(MenuFileExit, &QAction::triggered, this, &QWidget::close);
  connect(MenuOptOutputPath, &QAction::triggered, this, &TMain::MenuOptOutputPathClick);
  connect(MenuOptImage, &QAction::triggered, this, &TMain::MenuOptImageClick);
}

void TMain::SetCaptions() {
  SetMLCaption(DDLbl);
  SetMLMenuCaption(PopupRemoveFolder);
  SetMLMenuCaption(PopupBootSleevewright);
  StartBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  StartBtn->setText(GetMLStr(QStringLiteral("Start|変換開始")));
  setStartEnabled(SrcPathLst->count() > 0);

  SetMenuCaption(MenuFile->menuAction(), QStringLiteral(" (&F)"));
  SetMenuCaption(MenuFileAddFolder, QStringLiteral(" (&O)"));
  SetMenuCaption(MenuFileStart, QStringLiteral(" (&S)"));
  MenuFileBootSleevewright->setText(PopupBootSleevewright->text());
  SetMenuCaption(MenuFileExit, QStringLiteral(" (&X)"));
  SetMenuCaption(MenuOpt->menuAction(), QStringLiteral(" (&O)"));
  SetMenuCaption(MenuOptShowCompletionDialog, QStringLiteral(" (&C)"));
  SetMenuCaption(MenuOptOutputPath, QStringLiteral(" (&O)"));
  SetMenuCaption(MenuOptThumb->menuAction(), QStringLiteral(" (&T)"));
  SetMenuCaption(MenuOptThumb4864_15bit, QStringLiteral(" (&S)"));
  SetMenuCaption(MenuOptThumb192256_15bit, QStringLiteral(" (&L)"));
  SetMenuCaption(MenuOptImage, QStringLiteral(" (&I)"));
  SetMenuCaption(MenuOptUseExif, QStringLiteral(" (&E)"));
  SetMenuCaption(MenuAbout, QStringLiteral(" (&A)"));
  SrcPathLst->setToolTip(GetMLStr(kFolderListTip));
  MenuOptShowCompletionDialog->setToolTip(GetMLStr(kCompletionTip));
  for (QAction* item : {MenuOptThumb4864_15bit, MenuOptThumb192256_15bit}) item->setToolTip(GetMLStr(kThumbnailTip));
  MenuOptUseExif->setToolTip(GetMLStr(kExifTip));
  ImgOpt->Localise();
}

void TMain::KeepFilenameLinesHigh() {
  // One line of Latin and Japanese text whatever the labels show, so that the
  // panel has one height from idle (empty) to run (a path) in any font.
  for (QLabel* label : {IPKFilenameLbl, BMFilenameLbl})
    label->setFixedHeight(label->fontMetrics().size(Qt::TextSingleLine, QStringLiteral("Ag画像")).height());
}

void TMain::changeEvent(QEvent* event) {
  // The language's font arrives after the window is made: the credits take
  // the size of their text in it.
  if (event->type() == QEvent::FontChange) {
    GLDPNGMemo->setFixedSize(WholeTextSize(GLDPNGMemo));
    KeepFilenameLinesHigh();
  }
  QMainWindow::changeEvent(event);
}
