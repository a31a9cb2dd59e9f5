// SPDX-License-Identifier: MIT
#include "window_main.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "playmath.h"
#include "settings.h"
#include "widgets/filedialogs.h"
#include "widgets/named.h"
#include "widgets/pictureimage.h"
#include "widgets/placement.h"
#include "widgets/toolwindow.h"

// Plays one clip at a time, driven by two single-shot timers. The first opens the file once the
// event loop runs; the second ticks the playback and is set again after each tick, for as long as
// a frame is still to come. Frames go to the view, the status text and the position bar, while
// keys, slider and drops come back as seeks, pauses or another open. opening_ holds off closing
// and further opens, and playing_ admits seeks and aspect resizing only between StartPlayback and
// the teardown.
const QString kClipViewKeys = QStringLiteral(
    "Space: pause and resume.\n"
    "Left / Right: 5 seconds back / forward. Page Up / Page Down: 1 minute back / forward. Home: the start.\n"
    "F or a double-click: full screen; Escape leaves it.\n"
    "Up / Down: volume by 10 %. M: mute.\n"
    "Ctrl+O, or a DPG file dropped here: play another file.\n"
    "スペースキー：一時停止・再開。\n"
    "←／→：5秒戻る／進む。Page Up／Page Down：1分戻る／進む。Home：最初へ。\n"
    "F キーまたはダブルクリック：全画面。Esc キーで戻る。\n"
    "↑／↓：音量を10 %ずつ上げる／下げる。M キー：消音。\n"
    "Ctrl+O、またはここへDPGファイルをドロップ：別のファイルを再生。");

namespace {
// The size until a file is open; OpenFile then fits the window to the video.
constexpr QSize kFirstSize(264, 219);
constexpr double kShortSeekSeconds = 5;
constexpr double kLongSeekSeconds = 60;
// Beside the status text: the status bar's own margins and a gap.
constexpr int kStatusTextMargin = 16;

// The window's font: a Japanese proportional Gothic of 12 pixels.
QFont PlayerFont() {
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")});
  font.setPixelSize(12);
  return font;
}
}  // namespace

// ---- TFrameView --------------------------------------------------------------

TFrameView::TFrameView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrameView"));
  // Qt no longer clears the background for this widget, so paintEvent has to cover the whole area
  // itself; its black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFrameView::ShowFrame(const Picture& frame) {
  image_ = PictureToImage(frame);
  // Only schedules a repaint: frames that arrive before the event loop paints are skipped, and the
  // newest one is drawn.
  update();
}

void TFrameView::Clear() {
  image_ = QImage();
  update();
}

void TFrameView::SetFitted(bool fitted) {
  fitted_ = fitted;
  update();
}

// Unfitted, the picture starts at the top-left corner and takes the full width, even where its
// height runs past the view. Without an image the rectangle is empty.
QRect TFrameView::pictureRect() const {
  if (image_.isNull()) return {};
  if (!fitted_) return QRect(0, 0, width(), FrameDrawHeight(width(), image_.width(), image_.height()));
  // The whole picture inside the view, its aspect kept, centred.
  const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
  // A 256x192 frame in a 1920x1080 view scales to 1440x1080 and lands at x = (1920 - 1440) / 2 =
  // 240, y = 0, leaving black bars at the sides.
  return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void TFrameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(pictureRect(), image_);
}

void TFrameView::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

// ---- TMain -------------------------------------------------------------------

TMain::TMain(const QString& file, const QString& settingsPath, Messenger* messenger)
    : file_(file),
      settingsPath_(settingsPath),
      frame_(new ToolWindow(this, messenger, kClipViewTitle)),
      messenger_(frame_->messenger()) {
  // The initialisers above rely on frame_ being declared before messenger_ in the class: members
  // are set up in that order, and the reference is taken from frame_.
  setObjectName(QStringLiteral("Main"));
  setFont(PlayerFont());
  resize(kFirstSize);

  view_ = new TFrameView(this);
  view_->setToolTip(kClipViewKeys);
  connect(view_, &TFrameView::doubleClicked, this, &TMain::ToggleFullScreen);
  setCentralWidget(view_);
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  setStatusBar(StatusBar1);
  PositionBar = new TPositionBar(StatusBar1);
  StatusBar1->addPermanentWidget(PositionBar);
  connect(PositionBar, &TPositionBar::seekRequested, this, &TMain::SeekTo);

  DPGOpenDlg = Named(new QFileDialog(this, QStringLiteral("再生するDPGファイルを指定して下さい。")), "DPGOpenDlg");
  DPGOpenDlg->setNameFilter(QStringLiteral("nDs-mPeG VideoFile (*.dpg)"));
  DPGOpenDlg->setDefaultSuffix(QStringLiteral("dpg"));
  DPGOpenDlg->setFileMode(QFileDialog::ExistingFile);
  DPGOpenDlg->setAcceptMode(QFileDialog::AcceptOpen);

  // Opening waits for the event loop, so the constructor returns and the window can be shown
  // before a dialog or an error message appears.
  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setSingleShot(true);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &TMain::Timer1Timer);
  IntervalTimer = Named(new QTimer(this), "IntervalTimer");
  IntervalTimer->setSingleShot(true);
  // A coarse timer may be off by some 5 percent of its interval, which would show as uneven
  // frames.
  IntervalTimer->setTimerType(Qt::PreciseTimer);
  IntervalTimer->setInterval(1);
  connect(IntervalTimer, &QTimer::timeout, this, &TMain::IntervalTimerTimer);

  info_ = new TInfo(this);
  // Only the first of several dropped paths is played, and the second function turns false while a
  // file is being opened.
  frame_->takeDrops([this](const QStringList& paths) { PlayAnother(paths.first()); }, [this] { return !opening_; });
  FormCreate();
}

// After a normal close the playback is already gone and this does nothing; it matters when the
// window is destroyed without a close.
TMain::~TMain() { Teardown(); }

void TMain::FormCreate() {
  setWindowTitle(kClipViewTitle);
  IniFile ini(settingsPath_);
  const ClipViewSettings settings = ClipViewSettingsTable().load(ini);
  sound_ = ClipViewSoundTable().load(ini);
  // The file can be edited by hand, so the number is brought into range before anything uses it.
  sound_.Volume = ClampVolume(sound_.Volume);
  showInfo_ = settings.ShowInfomationWindow;
  showStatus_ = settings.ShowStatusBar;
  // Both keys are in the file from the first start on, to be edited there.
  ClipViewSettingsTable().save(settings, ini);
  if (QString error; !ini.save(&error)) messenger_.error(error);
  Timer1->start();
}

// Gives an empty string when the dialog is cancelled; callers take that as "no file".
QString TMain::ChooseFile() {
  // A missing file given on the command line: the dialog opens in its folder.
  const QString folder = file_.isEmpty() ? QString() : QFileInfo(file_).absolutePath();
  if (ExecFileDialog(DPGOpenDlg, {}, folder) != QDialog::Accepted || DPGOpenDlg->selectedFiles().isEmpty()) return {};
  return DPGOpenDlg->selectedFiles().first();
}

void TMain::Timer1Timer() {
  Timer1->stop();
  playing_ = false;
  opening_ = true;
  QString path = file_;
  // Only the local path is cleared: file_ keeps the missing name, from which ChooseFile takes the
  // folder.
  if (!path.isEmpty() && !QFileInfo::exists(path)) path.clear();
  if (path.isEmpty()) path = ChooseFile();
  if (path.isEmpty()) {
    // Cancelled: the program ends.
    opening_ = false;
    ending_ = true;
    // closeEvent refuses while opening_ is set, so the flag has to be cleared before this call.
    close();
    return;
  }
  // When this fails the window stays open without a playback, and Ctrl+O or a drop can still bring
  // another file.
  const bool opened = OpenFile(QFileInfo(path).absoluteFilePath());
  setWindowTitle(kClipViewTitle);
  // A notice of the start (no sound device) is part of the open step too.
  if (opened) StartPlayback();
  opening_ = false;
}

bool TMain::OpenFile(const QString& path) {
  setWindowTitle(QStringLiteral("Read DPGINFO..."));
  TDpgHeader header;
  int64_t fileSize = 0;
  QString error;
  // Zero means the header was not accepted; with no error text the message says that the version
  // is not supported.
  if (ReadDpgHeader(path, header, fileSize, &error) == 0) {
    messenger_.error(error.isEmpty() ? QStringLiteral("対応していないバージョンです。") : error);
    return false;
  }
  setWindowTitle(QStringLiteral("Open DPG..."));
  playback_ = std::make_unique<TPlayback>(messenger_);
  if (!playback_->Open(path, header, fileSize)) {
    // The other methods take a non-null playback_ as one that is open, so a failed one must not
    // stay.
    playback_.reset();
    return false;
  }
  // playing_ is still false here, so resizeEvent leaves this size alone. A 256x192 video with a
  // status bar of 20 pixels gives 256x212.
  resize(playback_->videoWidth(), playback_->videoHeight() + (showStatus_ ? statusBarHeight() : 0));
  if (showInfo_) ShowInfoWindow(path);
  return true;
}

void TMain::ShowInfoWindow(const QString& path) {
  // The information window is placed from the player's frame, so the player has to be in its final
  // place first.
  AwaitWindowPlacement(this);
  info_->ShowText(GetDpgInfoText(path), *this);
}

// The size hint is valid before the bar has been laid out or shown, when its actual height is not.
int TMain::statusBarHeight() const { return StatusBar1->sizeHint().height(); }

void TMain::StartPlayback() {
  playback_->Start();
  ApplyVolume();
  PositionBar->SetClip(playback_->totalFrames(), playback_->header().FramePerSec);
  // Room for the longest status text of this file, the rest for the bar.
  const int total = playback_->totalFrames();
  // The total stands for the current frame as well, since no frame number of the file has more
  // digits.
  const QString longest = PlaybackStatusText(total, total, playback_->header().FramePerSec);
  PositionBar->SetTextRoom(StatusBar1->fontMetrics().horizontalAdvance(longest) + kStatusTextMargin);
  StatusBar1->setVisible(showStatus_);
  playing_ = true;
  // start(1) also resets the interval, which a tick may have left at a longer wait.
  IntervalTimer->start(1);
}

void TMain::ShowShownFrame() {
  view_->ShowFrame(playback_->frame());
  StatusBar1->showMessage(playback_->statusText());
  // The bar counts frames from 0: a currentFrame() of 25 becomes 24, and both 0 and 1 become 0.
  PositionBar->ShowFrame(std::max(0, playback_->currentFrame() - 1));
}

void TMain::IntervalTimerTimer() {
  IntervalTimer->stop();
  if (!playback_) return;
  const int64_t now = MonotonicMs();
  switch (playback_->Tick(now)) {
    case TPlayback::TickResult::Finished:
      close();
      return;
    case TPlayback::TickResult::NotDue:
      if (playback_->paused()) return;  // Space starts the timer again
      // Sleep until the frame is due instead of waking every millisecond:
      // the frame still comes on the first tick at or after its due time.
      IntervalTimer->start(int(std::clamp<int64_t>(playback_->nextDueTick() - now, 1, 1000)));
      return;
    case TPlayback::TickResult::Shown:
      ShowShownFrame();
      IntervalTimer->start(1);
      return;
  }
}

void TMain::Teardown() {
  IntervalTimer->stop();
  // Makes a second call harmless: closing and then destroying the window emits playbackEnded once.
  // The signal comes last, so its receivers find playback() already null.
  if (!playback_) return;
  playback_->Teardown();
  playback_.reset();
  emit playbackEnded();
}

void TMain::closeEvent(QCloseEvent* event) {
  // The open step runs to its end before the window may go.
  if (opening_) {
    event->ignore();
    return;
  }
  if (playing_) {
    IntervalTimer->stop();
    info_->hide();
    setWindowTitle(QStringLiteral("Close DPG..."));
    Teardown();
    playing_ = false;
  }
  info_->hide();
  event->accept();
}

void TMain::keyPressEvent(QKeyEvent* event) {
  if (!PlayerKey(event)) QMainWindow::keyPressEvent(event);
}

bool TMain::PlayerKey(QKeyEvent* event) {
  // Arrow and paging keys on the numeric keypad carry this modifier and would otherwise be refused
  // below.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_O && modifiers == Qt::ControlModifier) {
    OpenAnother();
    return true;
  }
  if (modifiers != Qt::NoModifier) return false;
  switch (event->key()) {
    case Qt::Key_F:
      ToggleFullScreen();
      return true;
    case Qt::Key_Escape:
      // Outside full screen Escape is not taken, so it passes on to QMainWindow.
      if (!isFullScreen()) return false;
      ToggleFullScreen();
      return true;
    case Qt::Key_Up:
      ChangeVolume(kVolumeStep);
      return true;
    case Qt::Key_Down:
      ChangeVolume(-kVolumeStep);
      return true;
    case Qt::Key_M:
      ToggleMute();
      return true;
    default:
      break;
  }
  // The keys above work without a file too; those below use playback_ unchecked.
  if (!playing_ || !playback_) return false;
  switch (event->key()) {
    case Qt::Key_Space:
      TogglePause();
      return true;
    case Qt::Key_Left:
      SeekTo(playback_->FrameAfter(-kShortSeekSeconds));
      return true;
    case Qt::Key_Right:
      SeekTo(playback_->FrameAfter(kShortSeekSeconds));
      return true;
    case Qt::Key_PageUp:
      SeekTo(playback_->FrameAfter(-kLongSeekSeconds));
      return true;
    case Qt::Key_PageDown:
      SeekTo(playback_->FrameAfter(kLongSeekSeconds));
      return true;
    case Qt::Key_Home:
      SeekTo(0);
      return true;
    default:
      return false;
  }
}

void TMain::TogglePause() {
  // Space holds and resumes the playback.
  playback_->SetPaused(!playback_->paused(), MonotonicMs());
  StatusBar1->showMessage(playback_->statusText());
  // The tick handler lets the timer run out during a pause, so resuming has to start it again.
  if (!playback_->paused()) IntervalTimer->start(1);
}

void TMain::SeekTo(int frame) {
  // The slider can ask for a seek when nothing is open, hence the checks here as well as in
  // PlayerKey.
  if (!playing_ || !playback_ || !playback_->Seek(frame, MonotonicMs())) return;
  // Drawn at once, because during a pause no tick would come to show the new place.
  ShowShownFrame();
  if (!playback_->paused()) IntervalTimer->start(1);
}

void TMain::ToggleFullScreen() {
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
}

void TMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Taken from the event, not from ToggleFullScreen, so a change made by the window manager counts
  // too.
  if (event->type() == QEvent::WindowStateChange) view_->SetFitted(isFullScreen());
}

void TMain::ChangeVolume(int step) {
  sound_.Volume = ClampVolume(sound_.Volume + step);
  // Changing the volume ends a mute: muted at 70, a step of 10 up is heard at 80.
  sound_.Mute = false;
  ApplyVolume();
  PositionBar->ShowNote(QString::asprintf("volume %d%%", sound_.Volume));
}

void TMain::ToggleMute() {
  sound_.Mute = !sound_.Mute;
  ApplyVolume();
  PositionBar->ShowNote(sound_.Mute ? QStringLiteral("mute") : QString::asprintf("volume %d%%", sound_.Volume));
}

void TMain::ApplyVolume() {
  // Muting sends 0 but keeps the volume itself, so unmuting returns to it.
  if (playback_) playback_->SetVolume(sound_.Mute ? 0 : sound_.Volume);
  // Kept from one run to the next, in keys of their own.
  IniFile ini(settingsPath_);
  const ClipViewSound stored = ClipViewSoundTable().load(ini);
  // Each start of a clip comes through here too; unchanged values cause no write.
  if (stored.Volume == sound_.Volume && stored.Mute == sound_.Mute) return;
  ClipViewSoundTable().save(sound_, ini);
  if (QString error; !ini.save(&error)) messenger_.error(error);
}

void TMain::OpenAnother() {
  if (opening_) return;
  const QString path = ChooseFile();
  if (!path.isEmpty()) PlayAnother(path);
}

void TMain::PlayAnother(const QString& path) {
  if (opening_) return;
  opening_ = true;
  if (playing_) {
    // The old clip is released before the new one is opened, so if that fails the view stays
    // black. playbackEnded is emitted here too.
    Teardown();
    playing_ = false;
  }
  info_->hide();
  view_->Clear();
  StatusBar1->clearMessage();
  // Remembered so that the next file dialog opens in this file's folder.
  file_ = path;
  const bool opened = OpenFile(QFileInfo(path).absoluteFilePath());
  setWindowTitle(kClipViewTitle);
  if (opened) StartPlayback();
  opening_ = false;
}

void TMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PositionBar->updateGeometry();  // its width follows the window's
  // While playing, the height follows the width so the picture keeps its
  // aspect ratio; full screen fits the picture inside instead.
  if (!playing_ || !playback_ || isFullScreen()) return;
  WindowMetrics m;
  // Qt's width() and height() leave out the window frame, so window and client sizes are the same
  // here.
  m.windowWidth = m.clientWidth = width();
  m.windowHeight = m.clientHeight = height();
  m.statusBarHeight = statusBarHeight();
  m.showStatusBar = showStatus_;
  const int wanted = ResizedWindowHeight(m, width(), playback_->videoWidth(), playback_->videoHeight());
  // This resize brings another resizeEvent; the comparison ends the chain once the height fits.
  if (wanted != height()) resize(width(), wanted);
}

// A second argument is ignored, as the player always did.
int RunClipViewWindow(QApplication& app, const CommandLine& cl) {
  // Damaged streams are reported once by the player, not frame by frame by FFmpeg.
  av_log_set_level(AV_LOG_FATAL);
  // Without an argument value(0) is an empty string, which leads to the file dialog.
  TMain window(cl.positional.value(0), SettingsPath());
  window.show();
  return app.exec();
}
