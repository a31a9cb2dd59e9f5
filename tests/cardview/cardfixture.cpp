// SPDX-License-Identifier: MIT
#include "cardview/cardfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "common/messages.h"
#include "common/mltext.h"
#include "dldi.h"
#include "dpgfile.h"
#include "support/handdpg.h"
#include "driverstamp/fixtures.h"
#include "edition.h"
#include "install.h"

// The constructor sets the paths, installs the shell from files written here, runs the picture
// tools on the card and adds the video. InstallShell comes first, and a failure there skips the
// pictures; built ends up true only if both succeeded and the messenger holds no error.
// WriteFileBytes makes missing folders and ends the whole process through qFatal when it can't
// write, so its callers need no check.
void WriteFileBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// A file that can't be opened gives an empty array, just as an empty file does.
QByteArray ReadFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray ProgramWithEmptyStub() {
  QByteArray image = fixtures::MakeImage({});
  // The name's 22 characters and a closing zero byte replace 23 bytes, so nothing behind them
  // moves.
  image.replace(0x1010, 23, QByteArray("Default (No interface)", 23));
  fixtures::PutWord(image, 0x1064, 0);
  return image;
}

namespace {

// The seed makes the pictures differ: the corner pixel is (0, 0, 0) for seed 0 and (40, 1, 0) for
// seed 1. The & 255 keeps each channel in QColor's range.
QImage Scene(int w, int h, int seed) {
  QImage image(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixelColor(x, y, QColor((x * 3 + seed * 40) & 255, (y * 2 + seed) & 255, (x + y) & 255));
  return image;
}

// Every key of the partner edition, once: a language file that passes.
QByteArray GoodLanguageFile() {
  QByteArray text;
  for (const QString& key : DescribeEdition(Edition::Partner).keys) text += key.toUtf8() + "=text\r";
  return text;
}

QByteArray HandClip() {
  DpgLayout l;
  l.totalFrame = 2;
  // The rate is in 1/256 frames per second: 24 << 8 = 6144.
  l.framePerSec256 = 24 << 8;
  l.soundRate = 32000;
  const QByteArray video = QByteArray::fromHex("000001B8000000000000010000000000000001000000");
  // The length is given because the bytes contain zeros, where a plain C string would end.
  const QByteArray audio("\xFF\xFD\x00\x00", 4);
  Picture thumb(kDpgWidth, kDpgHeight);
  for (size_t i = 0; i < thumb.bgr.size(); ++i) thumb.bgr[i] = uint8_t(i * 13);
  return HandLaidDpg(l, thumb, audio, video, DpgGopListBytes({{0, 0}}));
}

bool InstallShell(CardFixture& f, RecordingMessenger& messenger) {
  const QString package = f.app + QStringLiteral("tessaro2/");
  WriteFileBytes(package + QStringLiteral("version.dat"), QByteArray::fromHex("11000202"));
  WriteFileBytes(package + QStringLiteral("language.set"), "932\r\n");
  WriteFileBytes(package + QStringLiteral("tessaro2.ini"), "[global]\r\nskin=default\r\n");
  WriteFileBytes(package + QStringLiteral("internal/resume.dat"), QByteArray(16, '\0'));
  WriteFileBytes(package + QStringLiteral("language/messages.437"), GoodLanguageFile());
  WriteFileBytes(package + QStringLiteral("launch/calc.nds"), QByteArray(256, 'c'));
  QByteArray boot = ProgramWithEmptyStub();
  QByteArray driver = fixtures::MakeDriver({});
  if (PatchDLDI(boot, driver) != kDLDIPatched) return false;
  WriteFileBytes(f.app + QStringLiteral("tessaro2.nds"), boot);
  // The list is made once all the package's files are written; a file added or changed later would
  // not match it.
  const QByteArray manifest = MakeManifest(package);
  WriteFileBytes(f.manifest, manifest);
  QString error;
  const auto list = ParseManifest(manifest, &error);
  if (!list) return false;
  f.checksums = *list;
  SetMLType(kMLEnglish);  // cardsetup adapts language.set for English
  TInstallJob job;
  job.paths = MakeInstallPaths(f.app, f.card + u'/');
  job.selection.options.ApplyLanguageDefaults(kMLEnglish);
  job.selection.options.SetBackupChk = false;
  job.checksums = f.checksums;
  // A fixed answer, so the installation doesn't depend on the free space of the machine running
  // the tests.
  job.diskSpace = [](const QString&) { return TDiskSpace{uint64_t(1) << 40, 4096}; };
  return RunInstall(job, {}, messenger) == TInstallOutcome::Completed;
}

bool MakePictures(CardFixture& f, RecordingMessenger& messenger) {
  // Widths 320, 360 and 400. The window test relies on the first being 320 x 240.
  for (int i = 0; i < 3; ++i) Scene(320 + 40 * i, 240, i).save(f.pictures + QStringLiteral("/photo%1.png").arg(i));
  Scene(200, 300, 7).save(f.pictures + QStringLiteral("/_imgview_cover.png"));
  const QString folder = f.pictures + u'/';
  // The pack goes into the shell's folder on the card, so this runs after the installation. The
  // log stays outside the card.
  return MakeThumbCache(folder, messenger) && MakePackage(folder, f.package, messenger) &&
         MakeBgPack(folder, f.card + QStringLiteral("/tessaro2/bgpack.dat"),
                    f.dir.filePath(QStringLiteral("wallforge.log")), messenger);
}

}  // namespace

CardFixture::CardFixture() {
  app = dir.filePath(QStringLiteral("installer")) + u'/';
  card = dir.filePath(QStringLiteral("card"));
  pictures = card + QStringLiteral("/pictures/holiday");
  package = card + QStringLiteral("/pictures/holiday.ipk");
  manifest = dir.filePath(QStringLiteral("package.sums"));
  QDir().mkpath(pictures);
  RecordingMessenger messenger;
  built = InstallShell(*this, messenger) && MakePictures(*this, messenger);
  WriteFileBytes(card + QStringLiteral("/video/clip.dpg"), HandClip());
  // An error message counts as a failure even when each tool returned success.
  built = built && messenger.errors.isEmpty();
  // InstallShell switched the language to English; whoever uses the fixture sets its own
  // afterwards.
  ResetMLState();
}
