#include "ui/window_main.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QSlider>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "ui/window_imgopt.h"
#include "widgets/boxmessenger.h"
#include "widgets/filedialogs.h"
#include "widgets/runcontroller.h"
#include "widgets/mlcaption.h"
#include "widgets/startup.h"

namespace {
// Where the cover tool lives, below the program's folder.
const QString kCoverToolFolder = QStringLiteral("misc/Sleevewright/");
const QString kCoverToolProgram = QStringLiteral("Sleevewright.exe");
// The settings file's name in the language dialog's save texts.
const QString kSettingsFileName = QStringLiteral("pictpress.ini");
// Longest dropped path taken, as the shell's drop buffer held.
constexpr int kMaxDroppedPath = 1024;

// The libraries this program is built on, as their licences ask.
const QString kCredits = QStringLiteral(
    "PNG decoding: libpng, the PNG Reference Library.\n"
    "Deflate: zlib by Jean-loup Gailly and Mark Adler.\n"
    "JPEG decoding: libjpeg-turbo. This software is based in part\n"
    "on the work of the Independent JPEG Group.");

template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QLatin1String(name));
  return object;
}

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

// Folder paths compare with A-Z turned into a-z, nothing else.
QString AsciiLower(const QString& text) {
  QString lower = text;
  for (QChar& c : lower)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  return lower;
}

// Position 0 of maximum; a maximum of 0 shows an empty bar rather than Qt's
// busy indicator.
void ResetBar(QProgressBar* bar, int maximum) {
  bar->setRange(0, std::max(maximum, 1));
  bar->setValue(0);
}

// The size at which a memo shows every line of its text, unwrapped and
// unscrolled, so that it can be centred as a block.
QSize WholeTextSize(const QPlainTextEdit* memo) {
  constexpr int kCursorRoom = 2;  // the layout keeps room for the text cursor
  constexpr int kLineRounding = 1;  // each line is laid out at its height rounded up
  const QFontMetrics metrics(memo->font());
  const QStringList lines = memo->toPlainText().split(u'\n');
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const int margins = 2 * int(std::ceil(memo->document()->documentMargin())) + 2 * memo->frameWidth();
  const int height = int(lines.size()) * (metrics.lineSpacing() + kLineRounding);
  return {widest + margins + kCursorRoom, height + margins + kCursorRoom};
}

QString Caption() { return ProgramName() + u' ' + QLatin1String(kPictpressVersion); }
}  // namespace

TMain::TMain(const CommandLine& cl, Messenger* messenger, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Main"));
  if (!messenger) {
    ownMessenger_ = std::make_unique<BoxMessenger>(this, Caption());
    messenger = ownMessenger_.get();
  }
  messenger_ = messenger;
  run_ = new RunController(*messenger_, this);
  connect(run_, &RunController::finished, this, &TMain::RunEnded);

  buildControls();
  buildMenus();
  // Created in this order: the main window, the language dialog, the image
  // options window.
  startup_ = new StartupSequence(this, TSelML::Variant::Standard, kSettingsFileName,
                                 {[this] { CreateDefaultSettingsFile(); },
                                  [this] {
                                    LoadSettings();
                                    SetCaptions();
                                  }});
  connect(startup_, &StartupSequence::finished, this, &TMain::StartupFinished);
  ImgOpt = new TImgOpt(this);
  ImgOpt->setMessenger(messenger_);

  // Window creation.
  setWindowTitle(Caption());
  setAcceptDrops(true);
  SrcPathLst->clear();
  PrgPanel->hide();
  GLDPNGMemo->show();
  setStartEnabled(false);
  // The command line's folder is added once the language is known, so that
  // its messages can be shown; the run starts after that.
  const QString first = cl.positional.value(0);
  if (!first.isEmpty() && QFileInfo(first).isDir()) autoStartFolder_ = first;
  startup_->arm();
}

// The run's job uses this window's members: it is stopped before they go.
TMain::~TMain() { run_->abandon(); }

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
  for (QLabel* label : {IPKFilenameLbl, BMFilenameLbl})
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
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
  OpenDlg->setNameFilter(QStringLiteral("JPEG or PNG or BMP (*.jpg *.jpeg *.png *.bmp)"));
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
  MenuOptShowCompletionDialog = Item(MenuOpt, "MenuOptShowCompletionDialog",
                                     QStringLiteral("Show completion dialog|完了ダイアログを表示"), true);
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
  MenuOptUseExif = Item(MenuOpt, "MenuOptUseExif", QStringLiteral("Use Exif info. from Jpeg|JpegのExif情報を使う"), true);

  MenuAbout = Named(menuBar()->addAction(QStringLiteral("About|バージョン情報")), "MenuAbout");
  connect(MenuAbout, &QAction::triggered, this, &TMain::MenuAboutClick);

  connect(MenuFileAddFolder, &QAction::triggered, this, &TMain::MenuFileAddFolderClick);
  connect(MenuFileStart, &QAction::triggered, this, &TMain::StartBtnClick);
  connect(MenuFileBootSleevewright, &QAction::triggered, this, &TMain::MenuFileBootSleevewrightClick);
  connect(MenuFileExit, &QAction::triggered, this, &QWidget::close);
  connect(MenuOptOutputPath, &QAction::triggered, this, &TMain::MenuOptOutputPathClick);
  connect(MenuOptImage, &QAction::triggered, this, &TMain::MenuOptImageClick);
}

// ---- start-up -------------------------------------------------------------

void TMain::CreateDefaultSettingsFile() {
  const QString path = SettingsPath();
  if (QFileInfo::exists(path)) return;
  if (const QString error = WriteSettingsFile(path, DefaultSettingsText()); !error.isEmpty()) messenger_->show(error);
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
  ImgOpt->Localise();
}

void TMain::StartupFinished() {
  if (autoStartFolder_.isEmpty()) return;
  AddFolder(autoStartFolder_);
  AutoStartTimer->start();
}

void TMain::AutoStartTimerTimer() {
  autoMode_ = true;
  setStartEnabled(true);
  StartBtnClick();
}

// ---- settings -------------------------------------------------------------

void TMain::LoadSettings() {
  settings_ = ::LoadSettings(IniFile(SettingsPath()));
  MenuOptShowCompletionDialog->setChecked(settings_.ShowCompletionDialog);
  MenuOptThumb4864_15bit->setChecked(settings_.Thumb4864_15bit);
  MenuOptThumb192256_15bit->setChecked(settings_.Thumb192256_15bit);
  MenuOptUseExif->setChecked(settings_.UseExif);
  // A position outside the list leaves it without a selection.
  ImgOpt->FormatLst->setCurrentIndex(settings_.Format >= 0 && settings_.Format < ImgOpt->FormatLst->count()
                                         ? settings_.Format
                                         : -1);
  ImgOpt->zlib_Dither15bitChk->setChecked(settings_.zlib_Dither15bitChk);
  ImgOpt->customjpeg_QualityBar->setValue(settings_.customjpeg_QualityBar);
  settingsLoaded_ = true;
}

PictpressSettings TMain::currentSettings() const {
  PictpressSettings s = settings_;
  s.ShowCompletionDialog = MenuOptShowCompletionDialog->isChecked();
  s.Thumb4864_15bit = MenuOptThumb4864_15bit->isChecked();
  s.Thumb192256_15bit = MenuOptThumb192256_15bit->isChecked();
  s.UseExif = MenuOptUseExif->isChecked();
  const TImgOpt::BodyChoice body = ImgOpt->bodyChoice();
  s.Format = body.formatPosition;
  s.zlib_Dither15bitChk = body.dither;
  s.customjpeg_QualityBar = body.quality;
  return s;
}

void TMain::SaveSettings() {
  IniFile ini(SettingsPath());
  ::SaveSettings(currentSettings(), ini);
  QString error;
  if (!ini.save(&error)) messenger_->show(error);
}

// ---- folder list ----------------------------------------------------------

QStringList TMain::folders() const {
  QStringList list;
  for (int i = 0; i < SrcPathLst->count(); ++i) list << SrcPathLst->item(i)->text();
  return list;
}

bool TMain::AddFolder(const QString& given) {
  // A name in another case is found as the Windows file system would find
  // it; the list keeps the real name.
  const QString found = FindFileIgnoringCase(given.endsWith(u'/') ? given.chopped(1) : given);
  if (QFileInfo(found).isFile()) {
    messenger_->show(GetMLStr(QStringLiteral("Can not add file. Request folder.\n%1|"
                                             "ファイル単体は追加できません。\nフォルダをドラッグ＆ドロップしてください。\n%1"))
                         .arg(given));
    return false;
  }
  const QString path = WithTrailingSlash(given);
  const QString folder = WithTrailingSlash(found);
  if (!QFileInfo(folder).isDir()) {
    messenger_->show(GetMLStr(QStringLiteral("not found folder.\n%1|フォルダが見つかりません。\n%1")).arg(path));
    return false;
  }
  const QString key = AsciiLower(path);
  for (const QString& listed : folders())
    if (AsciiLower(listed) == key) return true;
  if (!ListPictures(folder).isEmpty()) {
    SrcPathLst->addItem(folder);
    setStartEnabled(true);
    return true;
  }
  messenger_->show(GetMLStr(QStringLiteral("not found image files.\n%1|画像ファイルが見つかりません。\n%1")).arg(path));
  return false;
}

void TMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  // Message boxes must not open inside the drop itself: the file manager
  // would wait for them.
  QStringList paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) paths << url.toLocalFile().left(kMaxDroppedPath);
  QTimer::singleShot(0, this, [this, paths] { AddDroppedFolders(paths); });
}

void TMain::AddDroppedFolders(const QStringList& paths) {
  // The list is the run's: its end clears it, and its rows show the run's
  // progress, so a drop waits for the next run.
  if (run_->running()) {
    messenger_->show(GetMLStr(QStringLiteral("Folders can not be added during a conversion.|"
                                             "変換中はフォルダを追加できません。")));
    return;
  }
  for (const QString& path : paths) AddFolder(path);
}

void TMain::SrcPathLstContextMenu(const QPoint& pos) {
  QListWidgetItem* item = SrcPathLst->itemAt(pos);
  if (!item) return;
  SrcPathLst->setCurrentItem(item);
  SrcPathPopupMenu->popup(SrcPathLst->viewport()->mapToGlobal(pos));
}

void TMain::PopupRemoveFolderClick() {
  const QList<QListWidgetItem*> selected = SrcPathLst->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.constFirst();
  if (SrcPathLst->count() == 0) setStartEnabled(false);
}

void TMain::MenuFileAddFolderClick() {
  OpenDlg->setWindowTitle(GetMLStr(QStringLiteral("Select images folder.|変換する画像を選択 （フォルダ内全てが対象になります）")));
  OpenDlg->setDirectory(settings_.InputPath);
  if (ExecFileDialog(OpenDlg) != QDialog::Accepted || OpenDlg->selectedFiles().isEmpty()) return;
  const QString folder = WithTrailingSlash(QFileInfo(OpenDlg->selectedFiles().constFirst()).absolutePath());
  settings_.InputPath = folder;
  if (!AddFolder(folder)) messenger_->show(GetMLStr(QStringLiteral("Add folder error|フォルダの追加に失敗しました。")));
}

void TMain::MenuOptOutputPathClick() {
  IPKSaveDlg->setWindowTitle(GetMLStr(QStringLiteral("Save IPK as...|IPK保存先選択")));
  IPKSaveDlg->setDirectory(settings_.OutputPath);
  const QString autoName =
      GetMLStr(QStringLiteral("Auto detect filename.ipk|保存先を指定して下さい。ファイル名は自動です。"));
  if (ExecFileDialog(IPKSaveDlg, autoName) != QDialog::Accepted || IPKSaveDlg->selectedFiles().isEmpty()) return;
  settings_.OutputPath = WithTrailingSlash(QFileInfo(IPKSaveDlg->selectedFiles().constFirst()).absolutePath());
}

void TMain::MenuOptImageClick() {
  QString preview;
  if (SrcPathLst->count() > 0) {
    const QList<QListWidgetItem*> selected = SrcPathLst->selectedItems();
    const QString folder = selected.isEmpty() ? SrcPathLst->item(0)->text() : selected.constFirst()->text();
    const QStringList pictures = ListPictures(folder);
    if (!pictures.isEmpty() && QFileInfo::exists(folder + pictures.constFirst())) preview = folder + pictures.constFirst();
  }
  ImgOpt->ShowPreviewSource(preview);
  ImgOpt->adjustSize();
  // Centred on the main window, but never pushed off the screen's top left.
  const QPoint centred = geometry().center() - ImgOpt->rect().center();
  ImgOpt->move(std::max(centred.x(), 0), std::max(centred.y(), 0));
  ImgOpt->show();
  ImgOpt->raise();
  ImgOpt->activateWindow();
}

void TMain::MenuAboutClick() {
  QMessageBox::information(this, GetMLStr(QStringLiteral("About...|バージョン情報")),
                           Caption() + QStringLiteral("\n\nImage files to IPK file converter.\nIPK file for Image Viewer.\n"));
}

// ---- cover tool -----------------------------------------------------------

void TMain::MenuFileBootSleevewrightClick() {
  // The cover tool speaks Japanese only; its messages are fixed texts.
  if (GetMLType() != kMLJapanese) {
    messenger_->show(QStringLiteral("This application is Japanese only."));
    return;
  }
  const QList<QListWidgetItem*> selected = SrcPathLst->selectedItems();
  if (selected.isEmpty()) {
    messenger_->show(QStringLiteral("作成対象フォルダを選択してから実行してください。"));
    return;
  }
  LaunchProgram(CoverToolFolder(), kCoverToolProgram, selected.constFirst()->text());
}

void TMain::LaunchProgram(const QString& folder, const QString& programFile, const QString& argument) {
  const QString program = folder + programFile;
  if (!QFileInfo::exists(program)) messenger_->show(QStringLiteral("not found ") + program);
  // An argument list, never a shell command line: the folder reaches the
  // program as one argument whatever it contains.
  if (!QProcess::startDetached(program, {argument}, folder)) messenger_->show(QStringLiteral("失敗しました。"));
}

// ---- the run --------------------------------------------------------------

void TMain::setStartEnabled(bool enabled) {
  StartBtn->setEnabled(enabled);
  MenuFileStart->setEnabled(enabled);
}

void TMain::setMenusEnabled(bool enabled) {
  for (QAction* menu : {MenuFile->menuAction(), MenuOpt->menuAction(), MenuAbout}) menu->setEnabled(enabled);
  // Removing folders would shift the list under the run's progress display.
  PopupRemoveFolder->setEnabled(enabled);
}

void TMain::StartBtnClick() {
  if (run_->running())
    RequestCancel();
  else if (StartBtn->isEnabled())
    StartRun();
}

bool TMain::running() const { return run_->running(); }

bool TMain::cancelRequested() const { return run_->cancelled(); }

bool TMain::runHeld() const { return run_->workerHeld(); }

PictpressSettings TMain::runSettings() const {
  PictpressSettings s = runBase_;
  const TImgOpt::BodyChoice body = ImgOpt->bodyChoice();
  s.Format = body.formatPosition;
  s.zlib_Dither15bitChk = body.dither;
  s.customjpeg_QualityBar = body.quality;
  // A cancel that comes too late to stop the last picture still leaves out
  // the completion message.
  s.ShowCompletionDialog = runBase_.ShowCompletionDialog && !run_->cancelled();
  return s;
}

void TMain::StartRun() {
  const QStringList list = folders();
  ResetBar(IPKPrgBar, int(list.size()));
  IPKFilenameLbl->clear();
  ResetBar(BMPrgBar, 1);
  BMFilenameLbl->clear();

  StartBtn->setText(GetMLStr(QStringLiteral("Cancel|キャンセル")));
  StartBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  setStartEnabled(true);
  setMenusEnabled(false);
  GLDPNGMemo->hide();
  PrgPanel->show();

  runBase_ = currentSettings();

  RunHooks hooks;
  // Taken before each picture and before the completion message: an open
  // cancel question holds the run until it is answered, so that an OK still
  // stops the folder and leaves out the completion message.
  hooks.settings = [this] {
    run_->holdWhileAsking();
    return runSettings();
  };
  hooks.progress = [this](const RunProgress& p) {
    run_->post([this, p] { ShowProgress(p); });
    if (runProgressHook) runProgressHook(p);
  };
  hooks.cancelRequested = [this] { return run_->cancelRequested(); };
  // A hand-edited output folder without its closing "/" still names the folder.
  const QString output = WithTrailingSlash(runBase_.OutputPath);
  const bool autoMode = autoMode_;
  run_->start([this, list, output, autoMode, hooks] {
    runResult_ = RunConversion(list, output, autoMode, hooks, run_->messenger());
  });
}

void TMain::ShowProgress(const RunProgress& p) {
  if (!run_->running()) return;
  if (p.pictureIndex == 0) {
    if (p.folderIndex < SrcPathLst->count()) SrcPathLst->setCurrentRow(p.folderIndex);
    IPKPrgBar->setValue(p.folderIndex);
    IPKFilenameLbl->setText(p.ipkFile);
    ResetBar(BMPrgBar, p.pictureCount);
    BMFilenameLbl->clear();
  } else {
    BMPrgBar->setValue(p.pictureIndex);
    BMFilenameLbl->setText(p.pictureName);
  }
}

void TMain::RequestCancel() {
  run_->askToStop(GetMLStr(QStringLiteral("May I discontinue thumbnail generation?|"
                                          "サムネイル生成を中止してもよろしいですか？")));
}

void TMain::RunEnded() {
  StartBtn->setText(GetMLStr(QStringLiteral("Start|変換開始")));
  StartBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  setStartEnabled(false);
  setMenusEnabled(true);
  PrgPanel->hide();
  GLDPNGMemo->show();
  SrcPathLst->clear();
  emit runFinished();
  if (autoMode_) run_->closeWhenFinished(this);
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

void TMain::closeEvent(QCloseEvent* event) {
  if (run_->running()) {
    event->ignore();
    // The first attempt asks and is refused whatever the answer; once a
    // cancel is requested the window closes as soon as the run has stopped.
    if (run_->cancelled())
      run_->closeWhenFinished(this);
    else
      RequestCancel();
    return;
  }
  if (settingsLoaded_) SaveSettings();
  setAcceptDrops(false);
  ImgOpt->close();
  event->accept();
}

namespace {
// Two switches for scripts/screenshots, which cannot click: PICTPRESS_HOLD_RUN=F:P
// holds a run at picture P of folder F (both from 1) until it is cancelled;
// PICTPRESS_SHOW_IMAGE_OPTIONS=1 opens the image options window after start-up.
void ApplyScreenshotSwitches(TMain& window) {
  const QStringList at = qEnvironmentVariable("PICTPRESS_HOLD_RUN").split(u':');
  if (at.size() == 2) {
    const int folder = at[0].toInt() - 1, picture = at[1].toInt();
    window.runProgressHook = [&window, folder, picture](const RunProgress& p) {
      while (p.folderIndex == folder && p.pictureIndex == picture && !window.cancelRequested()) QThread::msleep(50);
    };
  }
  if (qEnvironmentVariableIntValue("PICTPRESS_SHOW_IMAGE_OPTIONS") == 1)
    QObject::connect(window.startup(), &StartupSequence::finished, &window, &TMain::MenuOptImageClick);
}
}  // namespace

QString CoverToolFolder() { return ToolDataDir(QStringLiteral("pictpress")) + kCoverToolFolder; }

QString CoverToolPath() { return CoverToolFolder() + kCoverToolProgram; }

int RunPictpressWindow(QApplication& app, const CommandLine& cl) {
  TMain window(cl);
  ApplyScreenshotSwitches(window);
  window.show();
  return app.exec();
}
