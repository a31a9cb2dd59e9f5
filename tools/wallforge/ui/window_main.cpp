#include "ui/window_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "screenimages.h"
#include "ui/window_colorpick.h"
#include "ui/window_option.h"
#include "widgets/boxmessenger.h"
#include "widgets/imagecontrol.h"
#include "widgets/mlcaption.h"
#include "widgets/pictureimage.h"
#include "widgets/runcontroller.h"
#include "widgets/startup.h"

namespace {
const QString kCaption = QStringLiteral("BG package maker for Tessaro2.");
const QString kSettingsFileName = QStringLiteral("wallforge.ini");
const QString kSampleFile = QStringLiteral("sample.png");
const QString kReadmeFiles = QStringLiteral("readme_eng.txt|readme_jpn.txt");
const QString kDropPrompt = QStringLiteral(
    "Please drag and drop folder for background image. (.png/.jpg/.bmp)|"
    "背景用画像ファイル (.png/.jpg/.bmp) の入ったフォルダをドラッグ＆ドロップしてください。");
const QString kLogSeparator = QStringLiteral("-------------");
constexpr int kSwatchSide = 20;
constexpr uint32_t kPickerStartColor = 0xFF00FF;  // magenta: full red and full blue
constexpr int kStepsPerPicture = 6;
// Longest dropped path taken, as the shell's drop buffer held.
constexpr int kMaxDroppedPath = 1024;
// A readme larger than this is no readme; the memo shows its start.
constexpr qint64 kMaxReadmeBytes = 1 << 20;

template <typename T>
T* Named(T* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  return control;
}

QSlider* Slider(const char* name, int maximum, int pageStep, int position, QWidget* parent) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(0, maximum);
  slider->setPageStep(pageStep);
  slider->setValue(position);
  return slider;
}

// A slider's position as its label shows it.
QString LevelText(int position) {
  return position == 0 ? GetMLStr(QStringLiteral("None|無し")) : QString::number(position);
}

}  // namespace

QString WallforgeDataDir() { return ToolDataDir(QStringLiteral("wallforge")); }

TMain::TMain(Messenger* messenger, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Main"));
  if (!messenger) {
    ownMessenger_ = std::make_unique<BoxMessenger>(this, kCaption);
    messenger = ownMessenger_.get();
  }
  messenger_ = messenger;
  run_ = new RunController(*messenger_, this);
  connect(run_, &RunController::finished, this, &TMain::JobEnded);
  packFile = WorkDir() + QLatin1String(kBgPackFileName);
  logFile = LogPath();
  dataDir = WallforgeDataDir();

  buildControls();
  startup_ = new StartupSequence(this, TSelML::Variant::Standard, kSettingsFileName,
                                 {[this] { ReadmeMemo->clear(); }, [this] { StartupTimerTimer(); }});
  Option = new TOption(this);
  ColorPick = new TColorPick(this);
  ColorPick->setMessenger(messenger_);

  // Window creation.
  setWindowTitle(kCaption);
  setAcceptDrops(true);
  startup_->arm();
}

// The job uses this window's members: it ends before they go.
TMain::~TMain() { run_->abandon(); }

bool TMain::busy() const { return run_->running(); }

bool TMain::cancelRequested() const { return run_->cancelRequested(); }

void TMain::buildControls() {
  DDLbl = Named(new QLabel(kDropPrompt, this), "DDLbl");
  DDLbl->setWordWrap(true);
  DDLbl->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Long file names are cut at the window's edge instead of widening it.
  DDLbl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  DDLbl->setMinimumHeight(2 * DDLbl->fontMetrics().lineSpacing() + 6);

  GlassLbl = Named(new QLabel(QStringLiteral("Glass filter|グラスフィルタ"), this), "GlassLbl");
  GlassLevBar = Slider("GlassLevBar", 8, 1, 5, this);
  GlassLevLbl = Named(new QLabel(this), "GlassLevLbl");
  PastelLbl = Named(new QLabel(QStringLiteral("Pastel filter|パステルフィルタ"), this), "PastelLbl");
  PastelColImg = Named(new QLabel(this), "PastelColImg");
  PastelColImg->setFixedSize(kSwatchSide, kSwatchSide);
  PastelColImg->setCursor(Qt::PointingHandCursor);
  PastelColImg->installEventFilter(this);
  PastelLevBar = Slider("PastelLevBar", 256, 32, 96, this);
  PastelLevBar->setTickInterval(32);
  PastelLevBar->setTickPosition(QSlider::TicksBelow);
  PastelLevLbl = Named(new QLabel(this), "PastelLevLbl");
  // Room for the widest of "---", "None", "無し" and "256".
  for (QLabel* level : {GlassLevLbl, PastelLevLbl}) {
    const QFontMetrics metrics(level->font());
    int widest = 0;
    for (const QString& text : {QStringLiteral("---"), QStringLiteral("None"), QStringLiteral("無し"), QStringLiteral("256")})
      widest = std::max(widest, metrics.horizontalAdvance(text));
    level->setFixedWidth(widest + 8);
  }

  PrvSrcImg = Named(new QLabel(this), "PrvSrcImg");
  PrvDstImg = Named(new QLabel(this), "PrvDstImg");
  for (QLabel* preview : {PrvSrcImg, PrvDstImg}) {
    preview->setFixedSize(kScreenWidth, kScreenHeight);
    PrepareImageControl(preview);
  }
  PrvDstImg->setAttribute(Qt::WA_TransparentForMouseEvents);

  MoreSettingBtn = Named(new QPushButton(QStringLiteral("More setting|詳細設定"), this), "MoreSettingBtn");
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel|キャンセル"), this), "CancelBtn");
  CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  CancelBtn->hide();
  CancelBtn->setEnabled(false);
  PrgBar = Named(new QProgressBar(this), "PrgBar");
  PrgBar->setTextVisible(false);
  PrgBar->setRange(0, 1);
  PrgBar->setValue(0);
  ReadmeMemo = Named(new QPlainTextEdit(this), "ReadmeMemo");
  ReadmeMemo->setReadOnly(true);
  ReadmeMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ReadmeMemo->setFixedHeight(200);

  connect(GlassLevBar, &QSlider::valueChanged, this, &TMain::GlassLevBarChange);
  connect(PastelLevBar, &QSlider::valueChanged, this, &TMain::PastelLevBarChange);
  connect(MoreSettingBtn, &QPushButton::clicked, this, &TMain::MoreSettingBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TMain::CancelBtnClick);

  auto* previews = new QHBoxLayout;
  previews->addWidget(PrvSrcImg);
  previews->addWidget(PrvDstImg);

  auto* filters = new QGridLayout;
  filters->addWidget(GlassLbl, 0, 0);
  filters->addWidget(GlassLevBar, 0, 2);
  filters->addWidget(GlassLevLbl, 0, 3);
  filters->addWidget(PastelLbl, 1, 0);
  filters->addWidget(PastelColImg, 1, 1);
  filters->addWidget(PastelLevBar, 1, 2);
  filters->addWidget(PastelLevLbl, 1, 3);
  filters->setColumnStretch(2, 1);
  // The two buttons take turns in one place.
  auto* buttons = new QGridLayout;
  buttons->addWidget(MoreSettingBtn, 0, 0);
  buttons->addWidget(CancelBtn, 0, 0);
  for (QPushButton* button : {MoreSettingBtn, CancelBtn}) {
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
  }
  auto* controls = new QHBoxLayout;
  controls->addLayout(filters, 1);
  controls->addSpacing(12);
  controls->addLayout(buttons);

  auto* main = new QVBoxLayout(this);
  main->addWidget(DDLbl);
  main->addLayout(previews);
  main->addLayout(controls);
  main->addWidget(PrgBar);
  main->addWidget(ReadmeMemo);
  // Fixed size: the layout's own size, kept when texts change language.
  main->setSizeConstraint(QLayout::SetFixedSize);
}

// ---- start-up -------------------------------------------------------------

// After the language is known, in the start-up order: the colour, the
// settings, the captions, the readme, the options window's captions, the
// first preview.
void TMain::StartupTimerTimer() {
  pastelColor_ = 0xFFFFFF;
  LoadSettings();
  SetCaptions();
  LoadReadme();
  Option->Localise();
  ColorPick->Localise();
  LoadSamplePicture();
  UpdatePreview();
}

void TMain::SetCaptions() {
  for (QWidget* control : std::initializer_list<QWidget*>{CancelBtn, MoreSettingBtn, DDLbl, GlassLbl, PastelLbl})
    SetMLCaption(control);
}

void TMain::LoadReadme() {
  const QString path = FindFileIgnoringCase(dataDir + GetMLStr(kReadmeFiles));
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    ReadmeMemo->setPlainText(GetMLStr(QStringLiteral("The readme file could not be read:|説明ファイルを読み込めませんでした:")) +
                             u'\n' + QDir::toNativeSeparators(path));
    return;
  }
  ReadmeMemo->setPlainText(QString::fromUtf8(file.read(kMaxReadmeBytes)));
}

void TMain::LoadSamplePicture() {
  Picture sample;
  const QString path = FindFileIgnoringCase(dataDir + kSampleFile);
  if (!QFileInfo(path).isFile() || !LoadPicture(path, sample) || sample.isNull())
    sample = MakeBlankBitmap(kScreenWidth, kScreenHeight);  // the preview works on black
  if (sample.width != kScreenWidth || sample.height != kScreenHeight)
    sample = StretchPicture(sample, kScreenWidth, kScreenHeight);
  previewSource_ = sample;
  PrvSrcImg->setPixmap(QPixmap::fromImage(PictureToImage(previewSource_)));
}

// ---- settings -------------------------------------------------------------

ConvertSettings TMain::currentSettings() const {
  ConvertSettings s;
  s.GlassLev = GlassLevBar->value();
  s.PastelLev = PastelLevBar->value();
  s.PastelColor = pastelColor_;
  s.AutoChangeChk = Option->AutoChangeChk->isChecked();
  s.AutoChangeTimeSecLst = Option->AutoChangeTimeSecLst->currentIndex();
  s.Dither15bitChk = Option->Dither15bitChk->isChecked();
  s.NotUseFilterWithDesktopChk = Option->NotUseFilterWithDesktopChk->isChecked();
  s.NotDrawHelpTextChk = Option->NotDrawHelpTextChk->isChecked();
  s.SpaceClippingChk = Option->SpaceClippingChk->isChecked();
  s.SSApplyChk = Option->SSApplyChk->isChecked();
  s.SSUseFilterChk = Option->SSUseFilterChk->isChecked();
  s.SSNotDrawDaysChk = Option->SSNotDrawDaysChk->isChecked();
  s.TopBottomSameImageChk = Option->TopBottomSameImageChk->isChecked();
  return s;
}

void TMain::ApplySettings(const ConvertSettings& s) {
  pastelColor_ = s.PastelColor;
  GlassLevBar->setValue(s.GlassLev);
  PastelLevBar->setValue(s.PastelLev);
  Option->AutoChangeChk->setChecked(s.AutoChangeChk);
  Option->AutoChangeTimeSecLst->setCurrentIndex(s.AutoChangeTimeSecLst);
  Option->Dither15bitChk->setChecked(s.Dither15bitChk);
  Option->NotUseFilterWithDesktopChk->setChecked(s.NotUseFilterWithDesktopChk);
  Option->NotDrawHelpTextChk->setChecked(s.NotDrawHelpTextChk);
  Option->SpaceClippingChk->setChecked(s.SpaceClippingChk);
  Option->SSApplyChk->setChecked(s.SSApplyChk);
  Option->SSUseFilterChk->setChecked(s.SSUseFilterChk);
  Option->SSNotDrawDaysChk->setChecked(s.SSNotDrawDaysChk);
  Option->TopBottomSameImageChk->setChecked(s.TopBottomSameImageChk);
}

void TMain::LoadSettings() {
  settingsLoaded_ = true;
  // A key that is missing keeps the control's state at the time of reading.
  ApplySettings(LoadConvertSettings(IniFile(SettingsPath()), currentSettings()));
  Option->UpdateOptionStates();
}

void TMain::SaveSettings() {
  IniFile ini(SettingsPath());
  SaveConvertSettings(currentSettings(), ini);
  QString error;
  if (!ini.save(&error)) messenger_->show(error);
}

void TMain::MoreSettingBtnClick() {
  SaveSettings();
  // The dialog's own OK and Cancel, Escape and its close box all count: only
  // OK keeps the changes.
  if (Option->exec() != QDialog::Accepted) LoadSettings();
}

// ---- preview --------------------------------------------------------------

void TMain::GlassLevBarChange(int position) {
  glassLev_ = position;
  if (position == lastGlass_) return;
  lastGlass_ = position;
  UpdatePreview();
}

void TMain::PastelLevBarChange(int position) {
  pastelLev_ = position;
  if (position == lastPastel_) return;
  lastPastel_ = position;
  UpdatePreview();
}

void TMain::DrawSwatch() {
  QPixmap swatch(kSwatchSide, kSwatchSide);
  const uint32_t c = pastelColor_;
  swatch.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
  QPainter painter(&swatch);
  painter.setPen(Qt::black);
  const int last = kSwatchSide - 1;
  painter.drawPolyline(QPolygon({QPoint(0, 0), QPoint(last, 0), QPoint(last, last), QPoint(0, last), QPoint(0, 0)}));
  painter.end();
  PastelColImg->setPixmap(swatch);
}

void TMain::UpdatePreview() {
  if (!settingsLoaded_) return;  // nothing to draw before start-up has read the settings
  for (QLabel* level : {PastelLevLbl, GlassLevLbl}) {
    level->setText(QStringLiteral("---"));
    level->repaint();
  }
  DrawSwatch();
  Picture filtered = MakeBlankBitmap(kScreenWidth, kScreenHeight);
  if (!previewSource_.isNull()) {
    ApplyGlass(previewSource_, 0, 0, kScreenWidth, kScreenHeight, filtered, GlassLevBar->value());
    ApplyPastel(filtered, PastelLevBar->value(), pastelColor_);
  }
  PrepareImageControl(PrvDstImg);
  PrvDstImg->setPixmap(QPixmap::fromImage(PictureToImage(filtered)));
  PrvDstImg->repaint();
  PastelLevLbl->setText(LevelText(PastelLevBar->value()));
  GlassLevLbl->setText(LevelText(GlassLevBar->value()));
  emit previewRedrawn();
}

void TMain::ShowPreview(const Picture& source, const Picture& filtered) {
  previewSource_ = source;
  PrvSrcImg->setPixmap(QPixmap::fromImage(PictureToImage(source)));
  PrvDstImg->setPixmap(QPixmap::fromImage(PictureToImage(filtered)));
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PastelColImg && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    PastelColImgClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TMain::PastelColImgClick() {
  if (!settingsLoaded_) return;
  ColorPick->SetColors(kPickerStartColor);
  if (ColorPick->exec() != QDialog::Accepted) return;
  pastelColor_ = ColorPick->selectedColor();
  UpdatePreview();
}

// ---- drops ----------------------------------------------------------------

void TMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile().left(kMaxDroppedPath);
  event->acceptProposedAction();
  // Message boxes must not open inside the drop itself: the file manager
  // would wait for them.
  QTimer::singleShot(0, this, [this, paths] { DropPaths(paths); });
}

void TMain::DropPaths(const QStringList& paths) {
  if (paths.isEmpty() || !settingsLoaded_) return;
  if (busy()) {
    // One pack at a time: the running one holds bgpack.dat.
    messenger_->show(GetMLStr(QStringLiteral("Please wait until the current conversion has finished.|"
                                             "変換中です。終わってからもう一度ドロップしてください。")));
    return;
  }
  dropped_ = paths;
  ProcessDropped();
}

void TMain::ProcessDropped() {
  while (!dropped_.isEmpty() && !busy()) {
    const QString path = dropped_.takeFirst();
    if (!QFileInfo(path).isDir()) {
      // A picture file: shown in the preview; the rest of the drop is ignored.
      dropped_.clear();
      DDLbl->setText(GetMLStr(QStringLiteral("Show preview from file.|ファイルからプレビュー画像を作成しました。")) + u' ' +
                     QFileInfo(path).fileName());
      PreviewFromFile(path);
      return;
    }
    BuildBgPack(WithTrailingSlash(path));
  }
}

// ---- jobs on the worker ---------------------------------------------------

void TMain::PreviewFromFile(const QString& path) {
  ReadmeMemo->clear();
  ReadmeMemo->appendPlainText(kLogSeparator);
  ReadmeMemo->appendPlainText(QStringLiteral("Create preview ") + QFileInfo(path).fileName());
  PrgBar->setRange(0, kStepsPerPicture);
  PrgBar->setValue(0);
  const ConvertSettings settings = currentSettings();
  runActive_ = false;
  run_->start([this, path, settings] {
    Picture picture;
    QString reason;
    TImgFile entry;
    entry.Name = QFileInfo(path).fileName();
    ScreenImageHooks hooks;
    hooks.step = [this] { run_->post([this] { PrgBar->setValue(std::min(PrgBar->value() + 1, PrgBar->maximum())); }); };
    hooks.preview = [this](const Picture& crop, const Picture& bottom) {
      run_->post([this, crop, bottom] { ShowPreview(crop, bottom); });
    };
    // Only regular files are read: a FIFO or a device would never end.
    if (!QFileInfo(path).isFile() || !LoadPicture(path, picture, &reason) ||
        !MakeScreenImages(entry, picture, settings, hooks, &reason))
      run_->messenger().show(ImageLoadErrorMessage(path, reason));
  });
}

void TMain::BuildBgPack(const QString& folder) {
  runActive_ = true;
  runBase_ = currentSettings();
  BuildHooks hooks;
  hooks.settings = [this] {
    ConvertSettings s = runBase_;
    s.GlassLev = glassLev_;
    s.PastelLev = pastelLev_;
    s.PastelColor = pastelColor_;
    return s;
  };
  hooks.started = [this](const QStringList&) { run_->post([this] { RunStarted(); }); };
  hooks.log = [this](const QString& line) { run_->post([this, line] { ReadmeMemo->appendPlainText(line); }); };
  hooks.progress = [this](const BuildProgress& p) {
    run_->post([this, p] { ShowProgress(p); });
    if (runProgressHook) runProgressHook(p);
  };
  hooks.preview = [this](const Picture& crop, const Picture& bottom) {
    run_->post([this, crop, bottom] { ShowPreview(crop, bottom); });
  };
  hooks.cancelRequested = [this] { return run_->cancelRequested(); };
  const QString pack = packFile, log = logFile;
  const ConvertSettings base = runBase_;
  run_->start([this, folder, pack, log, base, hooks] {
    runResult_ = ::BuildBgPack(folder, pack, log, base, hooks, run_->messenger());
  });
}

void TMain::RunStarted() {
  pictureShown_ = false;
  MoreSettingBtn->hide();
  CancelBtn->setEnabled(true);
  CancelBtn->show();
  ReadmeMemo->clear();
}

void TMain::ShowProgress(const BuildProgress& p) {
  PrgBar->setRange(0, std::max(p.maximum, 1));
  PrgBar->setValue(p.position);
  if (p.index > 0) {
    pictureShown_ = true;
    DDLbl->setText(GetMLStr(QStringLiteral("converting...|変換中…")) +
                   QStringLiteral(" %1/%2 %3").arg(p.index).arg(p.count).arg(p.name));
  } else if (pictureShown_) {
    // The loop is over: the buttons are back before the completion message.
    RestoreButtons();
  }
}

void TMain::RestoreButtons() {
  CancelBtn->hide();
  CancelBtn->setEnabled(false);
  MoreSettingBtn->show();
}

void TMain::CancelBtnClick() {
  CancelBtn->setEnabled(false);
  run_->cancel();
  repaint();
}

void TMain::JobEnded() {
  PrgBar->setValue(0);
  if (runActive_) {
    runActive_ = false;
    RestoreButtons();
    if (runResult_.outcome == BuildOutcome::Cancelled)
      DDLbl->setText(GetMLStr(QStringLiteral("Canceled.|キャンセルしました。")));
    else if (runResult_.outcome == BuildOutcome::Written)
      DDLbl->setText(GetMLStr(QStringLiteral("Complited.|変換が完了しました。")));
    else if (runResult_.outcome == BuildOutcome::Failed)
      DDLbl->setText(GetMLStr(kDropPrompt));  // the failure has had its message; ready for the next drop
    // A cancel ends the whole drop, not only its current folder.
    if (runResult_.outcome == BuildOutcome::Cancelled) dropped_.clear();
  }
  repaint();
  ProcessDropped();
  if (!busy()) emit jobFinished();
}

void TMain::closeEvent(QCloseEvent* event) {
  if (busy()) {
    // The run stops after its current picture and the window closes then.
    event->ignore();
    dropped_.clear();
    CancelBtnClick();
    run_->closeWhenFinished(this);
    return;
  }
  if (settingsLoaded_) SaveSettings();
  setAcceptDrops(false);
  event->accept();
}

namespace {
// Switches for scripts/screenshots, which cannot click or drop:
// WALLFORGE_DROP=PATH drops PATH on the window after start-up;
// WALLFORGE_HOLD_RUN=P holds a run at picture P (from 1) until it is
// cancelled; WALLFORGE_SHOW=options|colorpick opens that window after start-up.
void ApplyScreenshotSwitches(TMain& window) {
  const int hold = qEnvironmentVariableIntValue("WALLFORGE_HOLD_RUN");
  if (hold > 0)
    window.runProgressHook = [&window, hold](const BuildProgress& p) {
      while (p.index == hold && !window.cancelRequested()) QThread::msleep(50);
    };
  const QString drop = qEnvironmentVariable("WALLFORGE_DROP");
  const QString show = qEnvironmentVariable("WALLFORGE_SHOW");
  QObject::connect(window.startup(), &StartupSequence::finished, &window, [&window, drop, show] {
    if (!drop.isEmpty()) window.DropPaths({drop});
    if (show == QLatin1String("options")) QTimer::singleShot(0, &window, &TMain::MoreSettingBtnClick);
    if (show == QLatin1String("colorpick")) QTimer::singleShot(0, &window, &TMain::PastelColImgClick);
  });
}
}  // namespace

int RunWallforgeWindow(QApplication& app, const CommandLine&) {
  TMain window;
  ApplyScreenshotSwitches(window);
  window.show();
  return app.exec();
}
