// SPDX-License-Identifier: MIT
#include "ui/window_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "common/apppaths.h"
#include "common/cli.h"
#include "common/mltext.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"
#include "widgets/runcontroller.h"
#include "widgets/startup.h"
#include "widgets/toolwindow.h"

namespace {
// The facts keep the stable English names and words of --json; the window
// shows them in the chosen language. A name or word not listed here is shown
// as it is.
struct FactText {
  // Compared exactly, upper and lower case included, with the key or value of a fact.
  const char* stable;
  const char* shown;  // "English|Japanese"
};
constexpr FactText kFactNames[] = {
    {"listed", "Pictures listed|一覧の画像数"},
    {"pictures", "Pictures|画像数"},
    {"cover", "Cover|カバー画像"},
    {"bodyFormat", "Picture format|画像の形式"},
    {"entries", "Entries|項目数"},
    {"changeIntervalMinutes", "Change every (minutes)|切り替え間隔（分）"},
    {"notDrawHelpText", "Help text hidden|ヘルプ文字を表示しない"},
    {"screenSaverApply", "Screen saver|スクリーンセーバー"},
    {"screenSaverUseFilter", "Screen saver filter|スクリーンセーバーのフィルタ"},
    {"screenSaverNotDrawDays", "Screen saver without date|スクリーンセーバーで日付を表示しない"},
    {"largeThumbnails", "Large thumbnails|大きいサムネイル"},
    {"version", "Version|バージョン"},
    {"frames", "Frames|フレーム数"},
    {"framesPerSecond", "Frames per second|毎秒のフレーム数"},
    {"soundRate", "Sound rate (Hz)|音声のサンプルレート（Hz）"},
    {"soundKind", "Sound kind|音声の種類"},
    {"gopListBytes", "GOP list (bytes)|GOP リスト（バイト）"},
    {"thumbnail", "Thumbnail|サムネイル"},
    {"driverArea", "Driver area|ドライバ領域"},
    {"driver", "Driver|ドライバ"},
    {"edition", "Edition|版"},
    {"conformed", "Conformed|一致"},
    {"missing", "Missing|不足"},
    {"duplicate", "Duplicate|重複"},
    {"ignored", "Ignored|無視"},
};
// Kept apart from the names because these are matched against values. A value is replaced only
// when it matches as a whole, so numbers and version texts pass through unchanged.
constexpr FactText kFactWords[] = {
    {"yes", "yes|あり"},
    {"no", "no|なし"},
    {"none", "none|なし"},
    {"empty stub", "empty stub (cannot read the card)|空のスタブ（カードを読めません）"},
    {"patched", "patched|パッチ済み"},
    {"patched by driverstamp", "patched by driverstamp|driverstamp でパッチ済み"},
};

QString ShownFact(const QString& stable, const FactText* begin, const FactText* end) {
  const FactText* found =
      std::find_if(begin, end, [&](const FactText& t) { return stable == QLatin1String(t.stable); });
  // The shown text is read as UTF-8 because of its Japanese half; the stable one is plain ASCII.
  return found == end ? stable : GetMLStr(QString::fromUtf8(found->shown));
}
QString FactName(const QString& key) { return ShownFact(key, std::begin(kFactNames), std::end(kFactNames)); }
QString FactWord(const QString& value) { return ShownFact(value, std::begin(kFactWords), std::end(kFactWords)); }
const QString kAppTitle = QStringLiteral("cardview: the card as the console will show it");
// Still holds both languages: CardLbl is built with the whole pair, and Localise later turns it
// into the chosen one.
const QString kWaiting = QStringLiteral(
    "Drop a card or a folder of one on this "
    "window.|カードまたはカードのフォルダをこのウィンドウにドロップしてください。");
constexpr int kGridIcon = 64;
// On a tree item, the index into report_.files. Folder items carry none, which is how the
// selection handler tells them from files.
constexpr int kFileRole = Qt::UserRole;
// On a grid item, the index into pictures_, which is not its row in the grid, as thumbnails get no
// item of their own.
constexpr int kPictureRole = Qt::UserRole + 1;
// The values are the positions at which buildControls inserts the pages into ViewStack, so both
// must change together.
enum Page { kPicturesPage = 0, kVideoPage = 1, kNothingPage = 2 };

QString KindLabel(CardFileKind kind) {
  switch (kind) {
    case CardFileKind::Package:
      return GetMLStr(QStringLiteral("package|画像パッケージ"));
    case CardFileKind::BgPack:
      return GetMLStr(QStringLiteral("backgrounds|背景"));
    case CardFileKind::ThumbCache:
      return GetMLStr(QStringLiteral("thumbnail cache|サムネイルキャッシュ"));
    case CardFileKind::Video:
      return GetMLStr(QStringLiteral("video|動画"));
    case CardFileKind::Program:
      return GetMLStr(QStringLiteral("program|プログラム"));
    case CardFileKind::LanguageFile:
      return GetMLStr(QStringLiteral("language file|言語ファイル"));
  }
  return {};
}

// Recognises a package's thumbnail by the export name that PackagePictures gives it; a change of
// that ending must be made in both places.
bool IsThumbEntry(const CardPicture& p) { return p.fileName.endsWith(QLatin1String(".thumb.png")); }
}  // namespace

// The picture is widened once and kept at its own size in image_. Each zoom scales from that copy,
// so switching back and forth loses nothing, and the view no longer depends on the file being
// shown in the window.
TPictureView::TPictureView(const Pixel15Image& image, const QString& title, QWidget* parent)
    : QDialog(parent), image_(ToImage(image)) {
  setObjectName(QStringLiteral("PictureView"));
  setWindowTitle(title);
  PictureImg = Named(new QLabel(this), "PictureImg");
  ZoomBtn = Named(new QPushButton(this), "ZoomBtn");
  connect(ZoomBtn, &QPushButton::clicked, this, [this] { setZoom(zoom_ == 1 ? 2 : 1); });
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(PictureImg);
  // The label must keep the size setZoom gives it; otherwise the scroll area would resize it to
  // suit the view.
  scroll->setWidgetResizable(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(ZoomBtn, 0, Qt::AlignRight);
  // Comes after the label and the button are made, because it writes to both.
  setZoom(1);
  // Leaves room for 2:1 from the start, so the zoom button need not resize the dialog. A 256x192
  // picture gives 2 * 256 + 40 = 552 by 2 * 192 + 80 = 464; larger ones stop at 900x700 and
  // scroll.
  resize(std::min(2 * image_.width() + 40, 900), std::min(2 * image_.height() + 80, 700));
}

void TPictureView::setZoom(int zoom) {
  zoom_ = zoom;
  // Each console pixel becomes a square of zoom x zoom screen pixels.
  PictureImg->setPixmap(
      QPixmap::fromImage(image_.scaled(image_.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
  // The scroll area does not size its widget here, so the label has to follow its new pixmap by
  // hand.
  PictureImg->resize(PictureImg->pixmap().size());
  // The button names the zoom that a click leads to, not the present one.
  ZoomBtn->setText(zoom == 1 ? GetMLStr(QStringLiteral("Show at 2:1|2倍で表示"))
                             : GetMLStr(QStringLiteral("Show at 1:1|等倍で表示")));
}

// The order matters: the controls exist before the startup is given Localise, which writes to
// them, and the startup is armed last, when drops, arguments and the finished handler are in
// place.
TMain::TMain(Messenger* messenger, const QStringList& cards, TChecksumList checksums, QWidget* parent)
    : QWidget(parent), frame_(new ToolWindow(this, messenger, kAppTitle)), checksums_(std::move(checksums)) {
  setObjectName(QStringLiteral("Main"));
  // Starts programs detached, so they live on when this window closes. Being a member, it can be
  // replaced by another way of starting them.
  launcher = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
  buildControls();
  frame_->makeStartup(TSelML::Variant::Standard, ProgramName() + QStringLiteral(".ini"), {{}, [this] { Localise(); }});
  setWindowTitle(kAppTitle);
  frame_->takeDrops(
      [this](const QStringList& paths) {
        // Opens the first folder among the dropped paths and passes over plain files. The second
        // function below refuses drops while a card is being read.
        for (const QString& path : paths)
          if (QFileInfo(path).isDir()) return OpenCard(path);
      },
      [this] { return !running(); });
  // Only the first folder is taken; mid gives an empty list when there are no arguments.
  frame_->takeArguments(cards.mid(0, 1));
  if (cards.isEmpty()) {
    // Without a folder, the card that cardsetup would install on.
    connect(frame_->startup(), &StartupSequence::finished, this, [this] {
      // Looked up only once the startup has finished. Without a removable card the window goes on
      // showing its invitation to drop one.
      if (const QString card = DefaultCard(); !card.isEmpty()) OpenCard(card);
    });
  }
  frame_->startup()->arm();
}

// The functions of a run hold a pointer to this window, so the run is given up while the members
// still exist.
TMain::~TMain() { frame_->run()->abandon(); }

StartupSequence* TMain::startup() const { return frame_->startup(); }

bool TMain::running() const { return frame_->run()->running(); }

// Builds the widgets and joins them up. Captions are set as "English|Japanese" pairs here, and
// Localise picks the language; buttons that need a card, a run or a selected problem start
// disabled.
void TMain::buildControls() {
  CardLbl = Named(new QLabel(kWaiting, this), "CardLbl");
  RecheckBtn = Named(new QPushButton(QStringLiteral("Read again|読み直す"), this), "RecheckBtn");
  RecheckBtn->setEnabled(false);
  connect(RecheckBtn, &QPushButton::clicked, this, [this] { OpenCard(card_); });
  PrgBar = Named(new QProgressBar(this), "PrgBar");
  // Not 0 to 0, which Qt would draw as a busy indicator.
  PrgBar->setRange(0, 1);
  PrgBar->setValue(0);
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel|キャンセル"), this), "CancelBtn");
  CancelBtn->setEnabled(false);
  connect(CancelBtn, &QPushButton::clicked, this, &TMain::CancelBtnClick);

  CardTree = Named(new QTreeWidget(this), "CardTree");
  CardTree->setHeaderHidden(true);
  // Both a folder and no selection end in ShowFile(nullptr), which empties the view. The pointer
  // handed on for a file points into report_ and holds only until the next report replaces it.
  connect(CardTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    const QVariant index = item ? item->data(0, kFileRole) : QVariant();
    ShowFile(index.isValid() ? &report_.files[index.toInt()] : nullptr);
  });

  FactTbl = Named(new QTableWidget(0, 2, this), "FactTbl");
  FactTbl->horizontalHeader()->setStretchLastSection(true);
  FactTbl->verticalHeader()->hide();
  FactTbl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PictureGrid = Named(new QListWidget(this), "PictureGrid");
  PictureGrid->setViewMode(QListView::IconMode);
  PictureGrid->setIconSize(QSize(kGridIcon, kGridIcon));
  PictureGrid->setResizeMode(QListView::Adjust);
  PictureGrid->setUniformItemSizes(true);
  connect(PictureGrid, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { ShowPicture(item->data(kPictureRole).toInt()); });
  connect(PictureGrid, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ShowPicture(item->data(kPictureRole).toInt()); });
  VideoImg = Named(new QLabel(this), "VideoImg");
  VideoImg->setAlignment(Qt::AlignCenter);
  PlayBtn = Named(new QPushButton(QStringLiteral("Play|再生"), this), "PlayBtn");
  connect(PlayBtn, &QPushButton::clicked, this, &TMain::PlayBtnClick);
  auto* videoPage = new QWidget(this);
  auto* videoLayout = new QVBoxLayout(videoPage);
  videoLayout->addWidget(VideoImg, 1);
  videoLayout->addWidget(PlayBtn, 0, Qt::AlignCenter);
  ViewStack = Named(new QStackedWidget(this), "ViewStack");
  ViewStack->insertWidget(kPicturesPage, PictureGrid);
  ViewStack->insertWidget(kVideoPage, videoPage);
  ViewStack->insertWidget(kNothingPage, new QWidget(this));
  ViewStack->setCurrentIndex(kNothingPage);
  auto* view = new QWidget(this);
  auto* viewLayout = new QVBoxLayout(view);
  viewLayout->setContentsMargins(0, 0, 0, 0);
  viewLayout->addWidget(FactTbl, 1);
  viewLayout->addWidget(ViewStack, 2);

  ProblemLst = Named(new QTreeWidget(this), "ProblemLst");
  ProblemLst->setColumnCount(3);
  ProblemLst->setRootIsDecorated(false);
  // MendBtn is made just below. The function reads the member only when a problem is selected, and
  // the list is still empty here.
  connect(ProblemLst, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { MendBtn->setEnabled(item != nullptr); });
  connect(ProblemLst, &QTreeWidget::itemDoubleClicked, this, &TMain::MendBtnClick);
  MendBtn = Named(new QPushButton(QStringLiteral("Mend...|修正する..."), this), "MendBtn");
  MendBtn->setEnabled(false);
  connect(MendBtn, &QPushButton::clicked, this, &TMain::MendBtnClick);

  auto* top = new QHBoxLayout;
  top->addWidget(CardLbl, 1);
  top->addWidget(RecheckBtn);
  top->addWidget(PrgBar);
  top->addWidget(CancelBtn);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(CardTree);
  split->addWidget(view);
  split->setStretchFactor(1, 2);
  auto* problems = new QVBoxLayout;
  problems->addWidget(ProblemLst, 1);
  problems->addWidget(MendBtn, 0, Qt::AlignRight);
  auto* bottom = new QSplitter(Qt::Vertical, this);
  bottom->addWidget(split);
  auto* problemBox = new QWidget(this);
  problemBox->setLayout(problems);
  bottom->addWidget(problemBox);
  bottom->setStretchFactor(0, 3);
  bottom->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(bottom, 1);
  resize(960, 680);
}

// Puts the chosen language on what was built with both. Texts made later, such as tree items and
// progress, go through GetMLStr when they are written.
void TMain::Localise() {
  for (QWidget* control : std::initializer_list<QWidget*>{CardLbl, RecheckBtn, CancelBtn, PlayBtn, MendBtn})
    SetMLCaption(control);
  FactTbl->setHorizontalHeaderLabels({GetMLStr(QStringLiteral("Fact|項目")), GetMLStr(QStringLiteral("Value|値"))});
  ProblemLst->setHeaderLabels({GetMLStr(QStringLiteral("File|ファイル")),
                               GetMLStr(QStringLiteral("What the console will do|本体での症状")),
                               GetMLStr(QStringLiteral("What mends it|対処"))});
  MendBtn->setToolTip(GetMLStr(
      QStringLiteral("Opens the program that mends the selected problem.|選んだ問題を直すプログラムを開きます。")));
  RecheckBtn->setToolTip(
      GetMLStr(QStringLiteral("Reads the card again, after mending.|修正の後、カードをもう一度読みます。")));
}

void TMain::OpenCard(const QString& folder) {
  // One read at a time: a second call during a run does nothing, and neither does an empty folder
  // name.
  if (running() || folder.isEmpty()) return;
  // Made absolute and cleaned, because this path is both shown in the window and handed to the
  // scan as the card's folder.
  card_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  CardLbl->setText(GetMLStr(QStringLiteral("Reading %1...|%1 を読んでいます…")).arg(card_));
  CancelBtn->setEnabled(true);
  RecheckBtn->setEnabled(false);
  PrgBar->setValue(0);
  // The scan fills a report of its own, so the previous card in report_ can still be browsed until
  // the new one is complete. Both functions share it, which keeps it alive between them.
  auto reading = std::make_shared<CardReport>();
  RunController& run = *frame_->run();
  const CardJob job{card_, checksums_};
  run.start(
      [this, &run, job, reading] {
        RunHooks<CardProgress> hooks = run.hooks<CardProgress>();
        hooks.progress = [this, &run](const CardProgress& p) {
          // Posted instead of called, since ShowProgress touches widgets and the scan runs apart
          // from them. The progress is copied, as the reference lasts only for this call.
          run.post([this, p] { ShowProgress(p); });
          if (progressHook) progressHook(p);
        };
        *reading = ScanCard(job, hooks, run.messenger());
      },
      [this, reading] {
        // From here on shown_ points into the replaced report. ReadEnded has to follow directly,
        // because its FillTree resets that pointer.
        report_ = std::move(*reading);
        ReadEnded();
      });
}

void TMain::ShowProgress(const CardProgress& p) {
  // At least 1, because a maximum of 0 would turn the bar into a busy indicator on a card without
  // recognised files.
  PrgBar->setMaximum(std::max(p.count, 1));
  PrgBar->setValue(p.index);
  // The index counts files already read, so the one being read is index + 1: index 0 of 5 shows
  // "1/5" with the bar at 0. The file name goes in last, so a "%" in it is not taken for a
  // placeholder.
  CardLbl->setText(
      GetMLStr(QStringLiteral("Reading %1/%2 %3|読み込み中 %1/%2 %3")).arg(p.index + 1).arg(p.count).arg(p.file));
}

void TMain::CancelBtnClick() {
  // One request is enough. The buttons are set again in ReadEnded, which a cancelled run reaches
  // as well.
  CancelBtn->setEnabled(false);
  frame_->run()->cancel();
}

void TMain::ReadEnded() {
  CancelBtn->setEnabled(false);
  RecheckBtn->setEnabled(true);
  PrgBar->setValue(PrgBar->maximum());
  // The cancelled case comes first, since an empty problem list after a stopped read proves
  // nothing. The path is joined on outside arg, so a "%" in it stays as it is.
  CardLbl->setText(
      card_ + QStringLiteral(": ") +
      (report_.cancelled ? GetMLStr(QStringLiteral("reading stopped; what was read is shown.|"
                                                   "読み込みを中止しました。読めた分を表示しています。"))
       : report_.problems.isEmpty()
           ? GetMLStr(QStringLiteral("nothing will go wrong.|問題はありません。"))
           : GetMLStr(QStringLiteral("%1 problems.|問題が %1 件あります。")).arg(report_.problems.size())));
  FillTree();
  FillProblems();
  // Sent last, when the tree and the problem list already show the new report.
  emit cardRead();
}

void TMain::FillTree() {
  CardTree->clear();
  // Drops the pointer to the former report's file and empties the facts and pictures before new
  // items are made.
  ShowFile(nullptr);
  QHash<QString, QTreeWidgetItem*> folders;
  auto* root = new QTreeWidgetItem(CardTree, {card_ + ShellText()});
  folders.insert(QString(), root);
  for (const QString& folder : report_.folders) {
    if (folder.isEmpty()) continue;
    // For "a/b/c" the parent is "a/b" and the item's own name is "c"; a name without "/" hangs
    // under the root. A parent must come before its children in the list, or the child falls back
    // to the root.
    const QString parent = folder.contains(u'/') ? folder.section(u'/', 0, -2) : QString();
    folders.insert(folder, new QTreeWidgetItem(folders.value(parent, root), {folder.section(u'/', -1)}));
  }
  QSet<QString> troubled;
  // A problem of the card itself has "." as its file and so marks no item in the tree.
  for (const CardProblem& p : report_.problems) troubled.insert(p.file);
  for (int i = 0; i < report_.files.size(); ++i) {
    const CardFile& file = report_.files[i];
    const QString parent = file.path.contains(u'/') ? file.path.section(u'/', 0, -2) : QString();
    auto* item = new QTreeWidgetItem(folders.value(parent, root),
                                     {QStringLiteral("%1  [%2]%3")
                                          .arg(file.path.section(u'/', -1), KindLabel(file.kind),
                                               troubled.contains(file.path) ? QStringLiteral(" !") : QString())});
    // Position in report_.files, read back by the selection handler in buildControls.
    item->setData(0, kFileRole, i);
    if (troubled.contains(file.path)) item->setForeground(0, QBrush(Qt::red));
  }
  root->setExpanded(true);
  CardTree->expandAll();
}

// The shell's installation, told beside a card's root.
QString TMain::ShellText() const {
  // A plain folder is not expected to hold a shell, so nothing is said about one.
  if (!report_.isCardRoot) return {};
  if (!report_.shell.present) return GetMLStr(QStringLiteral("  (no shell)|  （シェルなし）"));
  return GetMLStr(QStringLiteral("  (shell %1, %2)|  （シェル %1、%2）"))
      .arg(report_.shell.version, report_.shell.backupPresent ? GetMLStr(QStringLiteral("backup kept|バックアップあり"))
                                                              : GetMLStr(QStringLiteral("no backup|バックアップなし")));
}

void TMain::FillProblems() {
  ProblemLst->clear();
  MendBtn->setEnabled(false);
  // Rows follow report_.problems one to one. MendBtnClick uses the row as the index, so sorting or
  // filtering the list would make it open the wrong program.
  for (const CardProblem& p : report_.problems) {
    auto* item =
        new QTreeWidgetItem(ProblemLst, {p.file, p.consequence, p.mend.program + QStringLiteral(": ") + p.mend.action});
    item->setToolTip(1, p.detail);
    item->setToolTip(0, p.code);
  }
  for (int c = 0; c < 2; ++c) ProblemLst->resizeColumnToContents(c);
}

void TMain::ShowFile(const CardFile* file) {
  // Kept for PlayBtnClick and the error text of ShowPicture; null while no file is selected.
  shown_ = file;
  FactTbl->setRowCount(0);
  PictureGrid->clear();
  pictures_.clear();
  if (!file) {
    ViewStack->setCurrentIndex(kNothingPage);
    return;
  }
  // One row more than there are facts: row 0 tells the kind, and fact r stands in row r + 1.
  FactTbl->setRowCount(int(file->facts.size()) + 1);
  FactTbl->setItem(0, 0, new QTableWidgetItem(GetMLStr(QStringLiteral("kind|種類"))));
  FactTbl->setItem(0, 1, new QTableWidgetItem(KindLabel(file->kind)));
  for (int r = 0; r < file->facts.size(); ++r) {
    FactTbl->setItem(r + 1, 0, new QTableWidgetItem(FactName(file->facts[r].key)));
    FactTbl->setItem(r + 1, 1, new QTableWidgetItem(FactWord(file->facts[r].value)));
  }
  // Lists the pictures without decoding them; that happens below for the icons and in ShowPicture
  // for the full size.
  pictures_ = PicturesOf(report_.root, *file);
  if (file->kind == CardFileKind::Video) {
    ViewStack->setCurrentIndex(kVideoPage);
    // The reason of a failed decode is not asked for: a video without a thumbnail and one whose
    // thumbnail cannot be read show the same text.
    const auto image = pictures_.isEmpty() ? std::nullopt : pictures_.first().decode(nullptr);
    VideoImg->setPixmap(image ? QPixmap::fromImage(ToImage(*image)) : QPixmap());
    VideoImg->setText(image ? QString() : GetMLStr(QStringLiteral("No thumbnail.|サムネイルはありません。")));
    return;
  }
  ViewStack->setCurrentIndex(pictures_.isEmpty() ? kNothingPage : kPicturesPage);
  for (int i = 0; i < pictures_.size(); ++i) {
    if (IsThumbEntry(pictures_[i])) continue;
    // A package's picture shows its thumbnail in the grid; the picture
    // itself is decoded when it is opened.
    const bool hasThumb = i + 1 < pictures_.size() && IsThumbEntry(pictures_[i + 1]);
    // In a package of two pictures and a cover, pictures_ holds picture, thumbnail, picture,
    // thumbnail, cover. The items stand for 0, 2 and 4, with icons from 1, 3 and 4, the cover
    // having no thumbnail after it.
    const auto icon = pictures_[hasThumb ? i + 1 : i].decode(nullptr);
    auto* item = new QListWidgetItem(pictures_[i].label, PictureGrid);
    // A picture that fails to decode keeps its item with the label alone, so opening it can still
    // tell the reason.
    if (icon) item->setIcon(QIcon(QPixmap::fromImage(ToImage(*icon))));
    // The index of the full picture, even where the icon came from the entry after it.
    item->setData(kPictureRole, i);
  }
}

void TMain::ShowPicture(int index) {
  if (index < 0 || index >= pictures_.size()) return;
  QString why;
  const auto image = pictures_[index].decode(&why);
  if (!image) {
    frame_->messenger().error(Message(QStringLiteral("The picture cannot be shown:|この画像は表示できません："),
                                      {shown_ ? shown_->path : QString(), pictures_[index].label, why}));
    return;
  }
  lastView_ = new TPictureView(*image, pictures_[index].label, this);
  // Closing the view deletes it, and one left open goes with this window, its parent. show does
  // not block, so several pictures can be open side by side.
  lastView_->setAttribute(Qt::WA_DeleteOnClose);
  lastView_->show();
}

bool TMain::Launch(const QString& program, const QStringList& arguments) {
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(program);
  // A program lying beside this one is preferred. Otherwise the bare name is passed on, which
  // leaves the search to the system.
  if (launcher(QFileInfo::exists(path) ? path : program, arguments)) return true;
  frame_->messenger().error(
      Message(QStringLiteral("The program could not be started:|プログラムを起動できませんでした："), {program}));
  return false;
}

void TMain::MendBtnClick() {
  const int row = ProblemLst->indexOfTopLevelItem(ProblemLst->currentItem());
  // Without a current item the row is -1 and nothing is started.
  if (row < 0 || row >= report_.problems.size()) return;
  const CardMend& mend = report_.problems[row].mend;
  // An empty target means no argument at all, not an empty one.
  Launch(mend.program, mend.target.isEmpty() ? QStringList() : QStringList{mend.target});
}

void TMain::PlayBtnClick() {
  // report_.root is absolute, so the player finds the file whatever its working folder is.
  if (shown_ && shown_->kind == CardFileKind::Video)
    Launch(QStringLiteral("clipview"), {report_.root + u'/' + shown_->path});
}

void TMain::closeEvent(QCloseEvent* event) {
  RunController& run = *frame_->run();
  if (run.running()) {
    // A close during a read is put off: the run is asked to stop, and the window closes once it
    // has finished, so its functions do not meet a closed window.
    event->ignore();
    run.cancel();
    run.closeWhenFinished(this);
    return;
  }
  event->accept();
}

int RunCardviewWindow(QApplication& app, const CommandLine& cl) {
  // Passes on all positional arguments, of which the constructor opens the first. The checksum
  // list is left to its default.
  TMain window(nullptr, cl.positional);
  window.show();
  return app.exec();
}
