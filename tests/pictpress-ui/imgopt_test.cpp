// SPDX-License-Identifier: MIT
// The image options window: the preview source and its size information,
// the preview encoded exactly as the run encodes, the enabling rules of the
// format list and the hand-over of the choice to a run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include "common/mltext.h"
#include "customjpeg.h"
#include "fixtures.h"
#include "prepare.h"
#include "preview.h"
#include "ui/previewimage.h"
#include "widgets/pictureimage.h"
#include "ui/window_imgopt.h"

namespace {

// The members are constructed before SetUp runs, so the window already exists when the language is
// set. The texts checked in these tests are therefore ones the window writes later, after
// ShowPreviewSource or a change of the quality bar. TearDown resets the language because it is
// global state that other tests share.
class ImgOptTest : public testing::Test {
 protected:
  void SetUp() override { SetMLType(kMLEnglish); }
  void TearDown() override { ResetMLState(); }

  QString Picture640x480() {
    const QString path = dir.filePath("big.png");
    TestImage(640, 480, 1).save(path);
    return path;
  }

  QTemporaryDir dir;
  TImgOpt window;
};

// The source size counts three bytes per pixel of the cut picture: 256 x 256 x 3 = 196608 bytes,
// and 196608 / 1024 = 192 KByte. The compressed size is left open, since it depends on the
// encoder.
TEST_F(ImgOptTest, APreviewFileIsCutTo256x256) {
  window.ShowPreviewSource(Picture640x480());
  EXPECT_EQ(window.previewPicture().width, 256);
  EXPECT_EQ(window.previewPicture().height, 256);
  EXPECT_EQ(window.SrcImg->size(), QSize(256, 256));
  EXPECT_EQ(window.TransImg->size(), QSize(256, 256));
  EXPECT_TRUE(
      window.CompInfoLbl->text().startsWith(QStringLiteral("Source size 196608byte(192KByte), Compressed size ")))
      << window.CompInfoLbl->text().toStdString();
  EXPECT_EQ(window.customjpeg_QualityLbl->text(), QStringLiteral("Quality 75%  "));
}

// The loaded picture keeps its full size for encoding, 640 x 480 x 3 = 921600 bytes or 900 KByte,
// while the label that shows it stays at 256 x 256.
TEST_F(ImgOptTest, APictureLoadedWithTheButtonIsNotCut) {
  window.ShowPreviewSource();
  window.LoadPreviewFile(Picture640x480());
  EXPECT_EQ(window.previewPicture().width, 640);
  EXPECT_EQ(window.SrcImg->size(), QSize(256, 256));
  EXPECT_TRUE(window.CompInfoLbl->text().startsWith(QStringLiteral("Source size 921600byte(900KByte), ")));
}

TEST_F(ImgOptTest, APreviewFileThatDoesNotLoadIsReported) {
  RecordingMessenger messenger;
  window.setMessenger(&messenger);
  window.ShowPreviewSource();
  const QString broken = dir.filePath("broken.jpg");
  WriteBytes(broken, "not a picture");
  window.LoadPreviewFile(broken);
  ASSERT_EQ(messenger.shown.size(), 1);
  // The text is compared up to the end of the path, so a reason may follow it.
  EXPECT_TRUE(messenger.shown[0].startsWith(QStringLiteral("Can not load the picture.\n") + broken));
  EXPECT_EQ(window.SrcImg->pixmap().toImage().pixelColor(10, 10), QColor(Qt::black));
}

TEST_F(ImgOptTest, WithoutAFileTheBuiltInPictureIsShown) {
  window.ShowPreviewSource();
  EXPECT_EQ(window.previewPicture().width, 256);
  EXPECT_EQ(window.previewPicture().height, 256);
  EXPECT_TRUE(window.previewReady());
  EXPECT_TRUE(window.CompInfoLbl->text().startsWith(QStringLiteral("Source size 196608byte(192KByte)")));
}

TEST_F(ImgOptTest, TheFormatListEnablesItsOwnControls) {
  window.ShowPreviewSource();
  // The last step goes back to position 0, which shows that the enabling follows the list both
  // ways and not just on the first change.
  for (int position : {0, 1, 0}) {
    window.FormatLst->setCurrentIndex(position);
    const bool zlib = position == 0;
    EXPECT_EQ(window.zlib_Dither15bitChk->isEnabled(), zlib);
    EXPECT_EQ(window.customjpeg_QualityLbl->isEnabled(), !zlib);
    EXPECT_EQ(window.customjpeg_QualityBar->isEnabled(), !zlib);
    EXPECT_EQ(window.customjpeg_QualityLowLbl->isEnabled(), !zlib);
    EXPECT_EQ(window.customjpeg_QualityHighLbl->isEnabled(), !zlib);
    EXPECT_EQ(window.bodyChoice().formatPosition, position);
  }
}

TEST_F(ImgOptTest, TheChoiceReachesTheRunAndTheQualityLabel) {
  window.FormatLst->setCurrentIndex(0);
  window.zlib_Dither15bitChk->setChecked(false);
  // Position 0 disables the quality bar, yet its value must still reach bodyChoice and the label.
  // No preview is loaded here, so the choice must not depend on one.
  window.customjpeg_QualityBar->setValue(40);
  const TImgOpt::BodyChoice choice = window.bodyChoice();
  EXPECT_EQ(choice.formatPosition, 0);
  EXPECT_FALSE(choice.dither);
  EXPECT_EQ(choice.quality, 40);
  EXPECT_EQ(window.customjpeg_QualityLbl->text(), QStringLiteral("Quality 40%  "));
}

TEST_F(ImgOptTest, OkClosesAndDropsThePreview) {
  window.ShowPreviewSource();
  window.show();
  window.BitBtn1->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.previewReady());
  EXPECT_TRUE(window.previewPicture().isNull());
}

// The preview's total is what the run's tiles of the same picture pack to.
TEST(PreviewEncodeTest, PacksExactlyAsTheBodyTiles) {
  SetMLType(kMLEnglish);
  const Picture source = ImageToPicture(TestImage(150, 100, 3));  // edge tiles with fill colour
  struct Case {
    int position;
    bool dither;
    int quality;
  };
  // Position 0 runs with and without dithering, position 1 at a low and a high quality.
  for (const Case& c : {Case{0, false, 75}, Case{0, true, 75}, Case{1, false, 20}, Case{1, false, 90}}) {
    const PreviewResult preview = EncodePreview(source, c.position, c.dither, c.quality);
    TImgData img;
    img.picture = source;
    img.BodyFormat = uint8_t(BodyFormatOfListPosition(c.position));
    // Dithering changes the picture itself, so it has to come before EncodeTiles. It works on
    // img.picture, which leaves source as it was for the next case.
    if (img.BodyFormat == kBodyPixel15 && c.dither) PreDither15(img.picture);
    img.jpeg.SetQuality(c.quality);
    RecordingMessenger messenger;
    EncodeTiles(img, messenger);
    int64_t total = 0;
    for (const TTile& tile : img.tiles) total += tile.packedSize;
    EXPECT_EQ(preview.packedTotal, total) << c.position << " " << c.dither << " " << c.quality;
    EXPECT_EQ(preview.shown.width, source.width);
    EXPECT_EQ(preview.shown.height, source.height);
  }
  // These tests have no fixture, so the language set at the top is reset by hand.
  ResetMLState();
}

TEST(PreviewEncodeTest, ShowsFifteenBitColours) {
  const Picture source = ImageToPicture(TestImage(64, 64, 2));
  for (int position : {0, 1}) {
    const PreviewResult preview = EncodePreview(source, position, false, 75);
    // The low three bits of a channel must be zero, which leaves five significant bits per
    // channel. This holds for the picture shown in both formats.
    for (uint8_t channel : preview.shown.bgr) ASSERT_EQ(channel & 7, 0) << position;
  }
  // Without dithering format 0 is plain truncation.
  const PreviewResult zlib = EncodePreview(source, 0, false, 75);
  // The mask 0xF8 clears the low three bits without rounding: 183 becomes 176.
  for (size_t i = 0; i < source.bgr.size(); ++i) ASSERT_EQ(zlib.shown.bgr[i], source.bgr[i] & 0xF8);
}

TEST(PreviewEncodeTest, HigherQualityPacksLarger) {
  const Picture source = ImageToPicture(BuiltInPreviewImage());
  // Both calls use the same picture and differ in quality alone, so the difference in size comes
  // from the quality.
  EXPECT_GT(EncodePreview(source, 1, false, 100).packedTotal, EncodePreview(source, 1, false, 10).packedTotal);
}

}  // namespace
