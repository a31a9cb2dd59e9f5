// SPDX-License-Identifier: MIT
#include "ui/window_imgopt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "common/mltext.h"
#include "common/pictures.h"
#include "preview.h"
#include "ui/previewimage.h"
#include "widgets/filedialogs.h"
#include "widgets/pictureimage.h"
#include "widgets/imagecontrol.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"

namespace {
// Lets the user choose how pictures are stored and shows the effect beside the source picture. A
// changed control runs its handler, which copies the control values into members with noteChoice
// and then calls RefreshPreview to encode preview_ again and show the result with its size.
// ShowPreviewSource has to run when the window opens: it fills preview_, prepares both image
// controls and sets previewReady_, without which RefreshPreview does nothing. Closing goes through
// done, which drops the picture and clears that flag again.
constexpr int kPreviewBox = 256;  // the preview controls and the source cut

// A frame of the preview box size in which an image control sits top-left.
QWidget* PreviewBox(QLabel* image, QWidget* parent) {
  // The box keeps its fixed size whatever the label does, so a picture smaller than 256x256 is
  // surrounded by grey and the layout does not move.
  auto* box = new QWidget(parent);
  box->setFixedSize(kPreviewBox, kPreviewBox);
  box->setAutoFillBackground(true);
  QPalette pal = box->palette();
  pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  box->setPalette(pal);
  image->setParent(box);
  image->move(0, 0);
  image->resize(kPreviewBox, kPreviewBox);
  return box;
}

// The top-left part of the picture that fits in side x side.
Picture CutToBox(const Picture& src, int side) {
  // Cuts without scaling, so that the preview shows real pixels: 4000x200 with side 256 becomes
  // 256x200. A picture that already fits is returned whole.
  const int w = std::min(src.width, side), h = std::min(src.height, side);
  if (w == src.width && h == src.height) return src;
  Picture cut(w, h);
  // Copied row by row because a row of the cut is shorter than one of the source; 3 bytes per
  // pixel.
  for (int y = 0; y < h; ++y) std::copy_n(src.row(y), size_t(w) * 3, cut.row(y));
  return cut;
}
// Tooltips of the controls whose caption does not tell all they do.
const QString kFormatTip = QStringLiteral(
    "How the pictures are stored: ZLIB keeps every pixel in 15-bit colour; customjpeg makes far smaller files "
    "that the console shows quickly.|画像の格納方法です。ZLIB は全ての画素を 15bit カラーのまま格納し、"
    "customjpeg はファイルがずっと小さく、本体で素早く表示できます。");
const QString kDitherTip = QStringLiteral(
    "Spreads the rounding error of the reduction to 15-bit colour over the neighbouring pixels: smooth gradients "
    "instead of bands.|15bit カラーへの減色の誤差を周りの画素に拡散し、グラデーションの縞を防ぎます。");
const QString kQualityTip = QStringLiteral(
    "Higher quality keeps more detail, but the file grows and the console decodes it more slowly.|"
    "画質を上げると細部が残りますが、ファイルが大きくなり、本体での展開が遅くなります。");
const QString kLoadPreviewTip = QStringLiteral(
    "Shows another picture in the preview; the conversion is not affected.|"
    "別の画像でプレビューします。変換には影響しません。");
const QString kSourceTip = QStringLiteral("The picture as it is.|元の画像です。");
const QString kConvertedTip = QStringLiteral("The picture as the console will show it.|本体で表示される画像です。");
}  // namespace

// The handlers are connected after buildControls, so the starting values set there trigger none of
// them. The members behind bodyChoice therefore follow the controls from the first handler call
// on, at the latest the ones made by ShowPreviewSource.
TImgOpt::TImgOpt(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImgOpt"));
  setWindowTitle(QStringLiteral("Image setting|画質設定ウィンドウ"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  buildControls();

  connect(FormatLst, &QComboBox::currentIndexChanged, this, &TImgOpt::FormatLstChange);
  connect(customjpeg_QualityBar, &QSlider::valueChanged, this, &TImgOpt::customjpeg_QualityBarChange);
  connect(zlib_Dither15bitChk, &QCheckBox::toggled, this, &TImgOpt::zlib_Dither15bitChkClick);
  connect(LoadPrevImgBtn, &QPushButton::clicked, this, &TImgOpt::LoadPrevImgBtnClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TImgOpt::BitBtn1Click);
}

void TImgOpt::buildControls() {
  FormatLbl = Named(new QLabel(QStringLiteral("Image format|画像フォーマット"), this), "FormatLbl");
  FormatLst = Named(new QComboBox(this), "FormatLst");
  // The order of the entries is a contract: the index is used as the format list position, so it
  // must match kFormatListZlib (0) and kFormatListCustomJpeg (1).
  FormatLst->addItem(QStringLiteral("ZLIB only (loss-less)|ZLIBのみ (無損失)"));
  FormatLst->addItem(QStringLiteral("customjpeg (Recommended)|customjpeg (推奨)"));
  FormatLst->setCurrentIndex(1);
  zlib_Dither15bitChk =
      Named(new QCheckBox(QStringLiteral("The dithering with 15bit conversion.|15bit変換時に誤差拡散する。"), this),
            "zlib_Dither15bitChk");
  zlib_Dither15bitChk->setChecked(true);
  customjpeg_QualityLbl = Named(new QLabel(QStringLiteral("Quality|画質"), this), "customjpeg_QualityLbl");
  customjpeg_QualityBar = Named(new QSlider(Qt::Horizontal, this), "customjpeg_QualityBar");
  // The slider clamps whatever value it is given to this range, so the noted quality stays within
  // 0 to 100.
  customjpeg_QualityBar->setRange(0, 100);
  customjpeg_QualityBar->setValue(75);
  customjpeg_QualityBar->setPageStep(10);
  customjpeg_QualityBar->setTickPosition(QSlider::NoTicks);
  customjpeg_QualityLowLbl =
      Named(new QLabel(QStringLiteral("fast decode, small size|展開が速い/サイズが小さい"), this),
            "customjpeg_QualityLowLbl");
  customjpeg_QualityHighLbl =
      Named(new QLabel(QStringLiteral("slow decode, large size|展開が遅い/サイズが大きい"), this),
            "customjpeg_QualityHighLbl");
  customjpeg_QualityHighLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LoadPrevImgBtn =
      Named(new QPushButton(QStringLiteral("Load preview image|確認画像読み込み"), this), "LoadPrevImgBtn");
  CompInfoLbl = Named(new QLabel(this), "CompInfoLbl");
  // Both labels start without a parent; PreviewBox below puts them into its frame, which then owns
  // them.
  SrcImg = Named(new QLabel, "SrcImg");
  TransImg = Named(new QLabel, "TransImg");
  // Never shown: the label merely holds the built-in picture, which ShowPreviewSource reads back
  // when there is no other picture to show.
  PrevImg = Named(new QLabel(this), "PrevImg");
  PrevImg->setPixmap(QPixmap::fromImage(BuiltInPreviewImage()));
  PrevImg->hide();
  BitBtn1 = Named(new QPushButton(QStringLiteral("OK"), this), "BitBtn1");
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtn1->setDefault(true);
  OpenImgDlg = Named(new QFileDialog(this), "OpenImgDlg");
  OpenImgDlg->setFileMode(QFileDialog::ExistingFile);
  OpenImgDlg->setNameFilter(PictureDialogFilter());

  auto* options = new QGridLayout;
  options->addWidget(FormatLbl, 0, 0);
  options->addWidget(FormatLst, 0, 1, 1, 2);
  options->addWidget(zlib_Dither15bitChk, 1, 1, 1, 2);
  options->addWidget(customjpeg_QualityLbl, 2, 0);
  options->addWidget(customjpeg_QualityBar, 2, 1, 1, 2);
  options->addWidget(customjpeg_QualityLowLbl, 3, 1);
  options->addWidget(customjpeg_QualityHighLbl, 3, 2);

  auto* previews = new QHBoxLayout;
  previews->addWidget(PreviewBox(SrcImg, this));
  previews->addWidget(PreviewBox(TransImg, this));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LoadPrevImgBtn);
  buttons->addStretch();
  buttons->addWidget(BitBtn1);

  auto* main = new QVBoxLayout(this);
  main->addLayout(options);
  main->addLayout(previews);
  main->addWidget(CompInfoLbl);
  main->addLayout(buttons);
  // Ties the window to its size hint: the user cannot resize it, and it adapts when captions of
  // another language need more or less room.
  main->setSizeConstraint(QLayout::SetFixedSize);
}

// Answers from the noted members, not from the controls, so it is as current as the last
// noteChoice.
TImgOpt::BodyChoice TImgOpt::bodyChoice() const { return {formatPosition_, dither_, quality_}; }

// Every handler of a changed option calls this before RefreshPreview; in the other order the
// preview would be encoded with the previous choice.
void TImgOpt::noteChoice() {
  formatPosition_ = FormatLst->currentIndex();
  dither_ = zlib_Dither15bitChk->isChecked();
  quality_ = customjpeg_QualityBar->value();
}

// The caption of customjpeg_QualityLbl is left out as it contains the current value;
// customjpeg_QualityBarChange writes it, and has to run again after a change of language.
void TImgOpt::Localise() {
  SetMLCaption(this);
  SetMLCaption(FormatLbl);
  SetMLItems(FormatLst);
  SetMLCaption(zlib_Dither15bitChk);
  SetMLCaption(customjpeg_QualityLowLbl);
  SetMLCaption(customjpeg_QualityHighLbl);
  SetMLCaption(LoadPrevImgBtn);
  FormatLst->setToolTip(GetMLStr(kFormatTip));
  zlib_Dither15bitChk->setToolTip(GetMLStr(kDitherTip));
  customjpeg_QualityBar->setToolTip(GetMLStr(kQualityTip));
  LoadPrevImgBtn->setToolTip(GetMLStr(kLoadPreviewTip));
  SrcImg->setToolTip(GetMLStr(kSourceTip));
  TransImg->setToolTip(GetMLStr(kConvertedTip));
}

// Draws the image onto the control's picture at (0, 0); whatever exceeds the
// control is not shown.
void TImgOpt::drawInto(QLabel* control, const QImage& image) {
  // Works on a copy of the label's pixmap, which is why it is set again at the end. The label must
  // hold a pixmap already, as nothing can be painted on a null one; hence PrepareImageControl
  // comes first in the callers that load a picture.
  QPixmap pixmap = control->pixmap();
  QPainter painter(&pixmap);
  painter.drawImage(0, 0, image);
  // Ended before the pixmap is handed over, because a pixmap must not be shared while a painter is
  // still active on it.
  painter.end();
  control->setPixmap(pixmap);
}

void TImgOpt::ShowPreviewSource(const QString& path) {
  Picture picture;
  // An empty path goes straight to the built-in picture without a message; a file that fails to
  // load is reported first and then replaced by it too.
  if (path.isEmpty() || !LoadReported(path, picture)) picture = ImageToPicture(PrevImg->pixmap().toImage());
  preview_ = CutToBox(picture, kPreviewBox);
  const QSize size(preview_.width, preview_.height);
  PrepareImageControl(SrcImg, size);
  PrepareImageControl(TransImg, size);
  drawInto(SrcImg, PictureToImage(preview_));
  previewReady_ = false;  // one refresh at the end, not one per handler
  // Called directly, since controls that kept their values have sent no signal: this brings the
  // noted choice, the enabled states and the quality caption in line with the controls.
  FormatLstChange();
  customjpeg_QualityBarChange();
  previewReady_ = true;
  RefreshPreview();
}

void TImgOpt::RefreshPreview() {
  if (!previewReady_) return;
  const BodyChoice choice = bodyChoice();
  const PreviewResult result =
      EncodePreview(preview_, choice.formatPosition, choice.dither, choice.quality, *messenger_);

  drawInto(TransImg, PictureToImage(result.shown));

  // Widened before multiplying, as the byte count of a large picture exceeds an int: 30000 x 30000
  // x 3 is 2,700,000,000.
  const qint64 source = qint64(preview_.width) * preview_.height * 3;
  // An empty preview picture would make the percentage below a division by zero.
  if (source == 0) {
    CompInfoLbl->setText(QStringLiteral("size error"));
    return;
  }
  // Truncated, not rounded: a 256x256 picture has 196608 bytes, so 30000 packed bytes are 15.26
  // percent and show as 15. The KByte figures drop their fraction likewise, here 192 and 29.
  const int percent = int(double(result.packedTotal) / double(source) * 100);
  CompInfoLbl->setText(GetMLStr(QStringLiteral("Source size %1byte(%2KByte), Compressed size %3byte(%4KByte) (%5%)|"
                                               "元サイズ %1byte(%2KByte) / 圧縮サイズ %3byte(%4KByte) (%5%)"))
                           .arg(source)
                           .arg(source / 1024)
                           .arg(result.packedTotal)
                           .arg(result.packedTotal / 1024)
                           .arg(percent));
}

void TImgOpt::customjpeg_QualityBarChange() {
  noteChoice();
  customjpeg_QualityLbl->setText(GetMLStr(QStringLiteral("Quality %1%|画質 %1%")).arg(customjpeg_QualityBar->value()) +
                                 QStringLiteral("  "));
  RefreshPreview();
}

void TImgOpt::FormatLstChange() {
  noteChoice();
  const bool zlib = FormatLst->currentIndex() == 0;
  const bool customjpeg = FormatLst->currentIndex() == 1;
  // With no entry selected the index is -1, and the controls keep the enabled state they had.
  // Otherwise dithering is open for zlib alone and the quality controls for customjpeg alone.
  if (zlib || customjpeg) {
    zlib_Dither15bitChk->setEnabled(zlib);
    // The casts give the braced list one element type; labels and a slider together would not
    // compile.
    for (QWidget* c : {static_cast<QWidget*>(customjpeg_QualityLbl), static_cast<QWidget*>(customjpeg_QualityLowLbl),
                       static_cast<QWidget*>(customjpeg_QualityHighLbl), static_cast<QWidget*>(customjpeg_QualityBar)})
      c->setEnabled(customjpeg);
  }
  RefreshPreview();
}

void TImgOpt::zlib_Dither15bitChkClick() {
  noteChoice();
  RefreshPreview();
}

void TImgOpt::LoadPrevImgBtnClick() {
  OpenImgDlg->setWindowTitle(LoadPrevImgBtn->text());
  // The selection is checked as well, because constFirst must not be called on an empty list.
  if (ExecFileDialog(OpenImgDlg, {}, startFolder_) == QDialog::Accepted && !OpenImgDlg->selectedFiles().isEmpty())
    LoadPreviewFile(OpenImgDlg->selectedFiles().constFirst());
  // A closed dialog (or message box) leaves the focus to the window manager,
  // which gives it to the main window rather than to this tool window: taken
  // back, so that Escape and the keys keep reaching these controls.
  activateWindow();
  LoadPrevImgBtn->setFocus();
}

void TImgOpt::LoadPreviewFile(const QString& path) {
  PrepareImageControl(SrcImg);
  PrepareImageControl(TransImg);
  Picture picture;
  // A failed load has been reported by now and leaves preview_ as it was, since the file is read
  // into a local picture.
  if (!LoadReported(path, picture)) return;
  drawInto(SrcImg, PictureToImage(picture));
  // Moved only after SrcImg is drawn, because the local picture is empty from here on;
  // RefreshPreview then encodes the new preview_.
  preview_ = std::move(picture);
  RefreshPreview();
}

bool TImgOpt::LoadReported(const QString& path, Picture& picture) {
  QString error;
  if (LoadPicture(path, picture, &error)) return true;
  // Both texts are filled in by one arg call, so a "%2" inside the path is not mistaken for the
  // place of the error.
  messenger_->error(GetMLStr(QStringLiteral("Can not load the picture.\n%1\n%2|画像を読み込めませんでした。\n%1\n%2"))
                        .arg(path, error));
  return false;
}

void TImgOpt::BitBtn1Click() {
  // There is nothing to apply here, as each change was noted when it was made. close() reaches
  // done() through QDialog's reject(), just as Escape and the title bar button do, so the dialog
  // result does not tell OK from the others.
  previewReady_ = false;
  close();
}

void TImgOpt::done(int result) {
  preview_ = Picture();  // the preview picture lives only while the window is open
  // Cleared before QDialog::done hides the window and sends its signals: a control changed after
  // this point is still noted, but no longer encodes the emptied picture.
  previewReady_ = false;
  QDialog::done(result);
}
