// SPDX-License-Identifier: MIT
#pragma once
// The image options window: body format, 15-bit dithering and customjpeg
// quality, with a preview of the source beside the same picture encoded as
// the run would encode it. The run reads the choice through bodyChoice(),
// which any thread may call; a change applies from the run's next picture.
#include <QDialog>
#include <QImage>
#include <atomic>

#include "common/messages.h"
#include "common/picture.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QSlider;

class TImgOpt : public QDialog {
  Q_OBJECT
 public:
  explicit TImgOpt(QWidget* parent = nullptr);

  // The state of the controls the run reads before each picture.
  struct BodyChoice {
    int formatPosition;  // FormatLst position, -1 when nothing is selected
    bool dither;
    int quality;
  };
  BodyChoice bodyChoice() const;

  // Where the window's messages go (a picture that does not load, a zlib
  // failure of the preview); the process messenger until set.
  void setMessenger(Messenger* messenger) { messenger_ = messenger; }

  // Reduces the bilingual captions to the chosen language.
  void Localise();
  // Takes the picture of the file (the built-in picture when path is empty),
  // cut to 256x256, as the preview source and encodes it.
  void ShowPreviewSource(const QString& path = {});
  // The folder the preview file dialog first opens in: the folder the
  // pictures come from. Later it opens where it was last left.
  void SetPictureFolder(const QString& folder) { startFolder_ = folder; }
  void RefreshPreview();

  bool previewReady() const { return previewReady_; }
  const Picture& previewPicture() const { return preview_; }

  QLabel* FormatLbl;
  QComboBox* FormatLst;
  QCheckBox* zlib_Dither15bitChk;
  QLabel* customjpeg_QualityLbl;
  QSlider* customjpeg_QualityBar;
  QLabel* customjpeg_QualityLowLbl;
  QLabel* customjpeg_QualityHighLbl;
  QPushButton* LoadPrevImgBtn;
  QLabel* CompInfoLbl;
  QLabel* SrcImg;
  QLabel* TransImg;
  QLabel* PrevImg;
  QPushButton* BitBtn1;
  QFileDialog* OpenImgDlg;

 public slots:
  void FormatLstChange();
  void customjpeg_QualityBarChange();
  void zlib_Dither15bitChkClick();
  void LoadPrevImgBtnClick();
  void BitBtn1Click();
  // The part of LoadPrevImgBtnClick after the file is picked.
  void LoadPreviewFile(const QString& path);

 protected:
  void done(int result) override;

 private:
  void buildControls();
  void drawInto(QLabel* control, const QImage& image);
  void noteChoice();
  // LoadPicture, with a message when the picture does not load.
  bool LoadReported(const QString& path, Picture& picture);

  Messenger* messenger_ = &AppMessenger();
  Picture preview_;
  QString startFolder_;
  bool previewReady_ = false;
  std::atomic<int> formatPosition_{1};
  std::atomic<bool> dither_{true};
  std::atomic<int> quality_{75};
};
