// SPDX-License-Identifier: MIT
// Picture listing: order, accepted extensions, cover files and the folder
// entries of the two tools that list subfolders.
#include <gtest/gtest.h>

#include "common/pictures.h"
#include "testfiles.h"

namespace {

void Touch(const QString& path) { WriteBytes(path, {}); }

class ListingTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString folder() const { return tmp.path() + "/"; }
  void touch(const QString& name) { Touch(folder() + name); }
  void mkdir(const QString& name) { ASSERT_TRUE(QDir(tmp.path()).mkpath(name)); }
};

TEST_F(ListingTest, SortsWithoutCaseAndPicksOutCoverFiles) {
  for (const char* name : {"_imgview_cover.jpg", "_imgview_cover_bg.png", "_imgview_cover_frame.bmp", "B.jpg", "a.png",
                           "c.BMP", "photo.jpeg", "scan.tif", "notes.txt", "noext"})
    touch(name);
  const PictureList list = ListPicturesAndCover(folder());
  EXPECT_EQ(list.names, QStringList({"a.png", "B.jpg", "c.BMP"}));
  EXPECT_EQ(list.cover, "_imgview_cover.jpg");
  EXPECT_EQ(ListPictures(folder()), list.names);
}

TEST_F(ListingTest, CoverPrefixIgnoresCase) {
  touch("_IMGVIEW_COVER.PNG");
  touch("_ImgView_Cover_BG.jpg");
  touch("x.jpg");
  const PictureList list = ListPicturesAndCover(folder());
  EXPECT_EQ(list.names, QStringList({"x.jpg"}));
  EXPECT_EQ(list.cover, "_IMGVIEW_COVER.PNG");
}

TEST_F(ListingTest, CoverFileNeedsAnAcceptedExtension) {
  touch("_imgview_cover.gif");
  const PictureList list = ListPicturesAndCover(folder());
  EXPECT_TRUE(list.names.isEmpty());
  EXPECT_EQ(list.cover, "");
}

TEST_F(ListingTest, HiddenFilesAreListed) {
  touch(".hidden.png");
  EXPECT_EQ(ListPictures(folder()), QStringList({".hidden.png"}));
}

TEST_F(ListingTest, EachListingKeepsItsOwnCover) {
  // A folder listed elsewhere in between (a drop on the window thread while
  // a run lists its folder) leaves the first folder's cover alone.
  touch("_imgview_cover.png");
  touch("a.jpg");
  const PictureList first = ListPicturesAndCover(folder());
  const PictureList missing = ListPicturesAndCover(folder() + "nothere/");
  EXPECT_EQ(first.cover, "_imgview_cover.png");
  EXPECT_EQ(first.names, QStringList{"a.jpg"});
  EXPECT_TRUE(missing.names.isEmpty());
  EXPECT_EQ(missing.cover, "");
}

TEST_F(ListingTest, FilesOnlySkipsFolders) {
  mkdir("sub.jpg");
  touch("sub.jpg/folder.bmp");
  touch("a.jpg");
  EXPECT_EQ(ListPictures(folder(), ListMode::FilesOnly), QStringList({"a.jpg"}));
}

TEST_F(ListingTest, WithFoldersListsSubfoldersHoldingFolderBmp) {
  mkdir("Sub");
  touch("Sub/folder.bmp");
  mkdir("upper");
  touch("upper/FOLDER.BMP");  // found without regard to case
  mkdir("empty");
  touch("empty/other.bmp");
  touch("b.png");
  EXPECT_EQ(ListPictures(folder(), ListMode::WithFolders), QStringList({"b.png", "Sub", "upper"}));
}

TEST_F(ListingTest, WithFoldersTreatsDotEntriesLikeOtherFolders) {
  touch("folder.bmp");  // the parent of "child" holds one
  mkdir("child");
  touch("child/a.png");
  EXPECT_EQ(ListPictures(folder() + "child/", ListMode::WithFolders), QStringList({"..", "a.png"}));
  // The scanned folder itself holds one: "." is listed, and so is the file.
  EXPECT_EQ(ListPictures(folder(), ListMode::WithFolders), QStringList({".", "folder.bmp"}));
}

TEST(LoadPicture, RefusesOtherExtensionsAndMissingFiles) {
  QTemporaryDir tmp;
  Picture p;
  QString error;
  WriteBytes(tmp.path() + "/x.jpeg", {0xFF, 0xD8});
  EXPECT_FALSE(LoadPicture(tmp.path() + "/x.jpeg", p, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(LoadPicture(tmp.path() + "/missing.png", p, &error));
  EXPECT_TRUE(p.isNull());
}

}  // namespace
