// SPDX-License-Identifier: MIT
#include "ui/dropreport.h"

#include <QDir>
#include <QStringList>
#include <algorithm>

#include "common/mltext.h"

namespace {
// A picture that did not load keeps its entry with empty blocks, so it is
// counted apart from the thumbnails made.
QString FolderLine(const ThumbResult& r) {
  QString line = QDir::toNativeSeparators(r.folder) + u' ';
  // An entry whose picture failed still counts in entries, so it is taken off here: 10 entries of
  // which 3 did not load give 7 thumbnails.
  const int thumbnails = r.entries - r.unloadable;
  if (r.unloadable == 0) return line + GetMLStr(QStringLiteral("(thumbnails: %1)|（サムネイル: %1個）")).arg(thumbnails);
  return line + GetMLStr(QStringLiteral("(thumbnails: %1, pictures that could not be loaded: %2)|"
                                        "（サムネイル: %1個、読み込めなかった画像: %2個）"))
                    .arg(thumbnails)
                    .arg(r.unloadable);
}
}  // namespace

// A cancel can show up in two ways: stopped is set when it is noticed between two paths, and a
// result is Cancelled when it took effect inside a folder. Either one marks the whole drop.
bool DropReport::cancelled() const {
  return stopped || std::any_of(folders.begin(), folders.end(),
                                [](const ThumbResult& r) { return r.outcome == ThumbOutcome::Cancelled; });
}

int DropReport::writtenCount() const {
  return int(std::count_if(folders.begin(), folders.end(),
                           [](const ThumbResult& r) { return r.outcome == ThumbOutcome::Written; }));
}

// Each outcome other than Written counts as not written. Three results of which two are Written,
// plus one path that was no folder, give 3 - 2 + 1 = 2.
int DropReport::notWrittenCount() const { return int(folders.size()) - writtenCount() + notFolders; }

QString DropReport::statusLine() const {
  // The cancel is tested first, so a drop that had already written some folders still reports only
  // the cancel.
  if (cancelled()) return GetMLStr(QStringLiteral("Canceled.|キャンセルしました。"));
  const int written = writtenCount(), notWritten = notWrittenCount();
  if (written == 0)
    return GetMLStr(QStringLiteral("No thumbnail file was created.|サムネイルファイルは作成されませんでした。"));
  // The wording for a single file fits only when nothing else was dropped in vain; one written and
  // one not falls through to the counts.
  if (written == 1 && notWritten == 0)
    return GetMLStr(
        QStringLiteral("Thumbnail file \"_tsthumb.dat\" created.|"
                       "サムネイルファイル \"_tsthumb.dat\" を作成しました。"));
  return GetMLStr(QStringLiteral("\"_tsthumb.dat\" created in folders: %1, not created: %2.|"
                                 "\"_tsthumb.dat\" を作成したフォルダ: %1、作成できなかったもの: %2。"))
      .arg(written)
      .arg(notWritten);
}

std::optional<Completion> DropReport::completion() const {
  if (cancelled() || writtenCount() == 0) return std::nullopt;
  QStringList lines{
      GetMLStr(QStringLiteral("Thumbnail file \"_tsthumb.dat\" created in:|"
                              "サムネイルファイル \"_tsthumb.dat\" を作成したフォルダ:"))};
  QStringList written;
  for (const ThumbResult& r : folders)
    if (r.outcome == ThumbOutcome::Written) {
      lines << FolderLine(r);
      // At least one folder is Written past the check at the top, so CommonFolder never gets an
      // empty list from here.
      written << r.folder;
    }
  if (const int notWritten = notWrittenCount(); notWritten > 0)
    lines << GetMLStr(QStringLiteral("Not created: %1 (see the messages before).|"
                                     "作成できなかったもの: %1（先に表示したメッセージを参照）。"))
                 .arg(notWritten);
  return Completion{lines.join(u'\n'), CommonFolder(written)};
}

// Starts from the first folder's parts and cuts them back to what each further folder shares.
// "/a/b/c/" and "/a/b/d/" leave "", "a", "b", which join to "/a/b/". Whole parts are compared, so
// "/a/bc/" and "/a/b/" share only "/a/".
QString CommonFolder(const QStringList& folders) {
  if (folders.isEmpty()) return {};
  QStringList common = folders.first().split(u'/');
  common.removeLast();  // after the trailing "/"
  for (const QString& folder : folders) {
    const QStringList parts = folder.split(u'/');
    // The last part of a split folder is the empty text after its trailing "/", so the comparison
    // stops one short of parts.size().
    qsizetype same = 0;
    while (same < common.size() && same < parts.size() - 1 && common[same] == parts[same]) ++same;
    common.resize(same);
  }
  return common.join(u'/') + u'/';
}
