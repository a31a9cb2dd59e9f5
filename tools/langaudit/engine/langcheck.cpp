// SPDX-License-Identifier: MIT
#include "langcheck.h"

#include <QDir>
#include <QFile>

#include "common/inputfile.h"

namespace {

constexpr char kCarriageReturn = 13;
constexpr uchar kFirstTextByte = 32;  // every byte below this, CR aside, is dropped
constexpr QChar kUnreadable = u'?';   // the decoder's mark for bytes it cannot read
constexpr QChar kCommentMark = u';';
constexpr QChar kKeySeparator = u'=';

struct DecodeStep {
  char16_t value;
  qsizetype length;  // bytes consumed
};

// One step of the decoding table at the lead byte data[pos].
DecodeStep DecodeAt(QByteArrayView data, qsizetype pos) {
  const uchar b = uchar(data[pos]);
  const qsizetype left = data.size() - pos;
  auto next = [&](qsizetype offset) { return uchar(data[pos + offset]) & 0x3F; };
  if (b <= 0x7F) return {char16_t(b), 1};
  if (b >= 0xC0 && b <= 0xDF) {
    if (left < 2) return {kUnreadable.unicode(), left};
    return {char16_t(((b & 0x1F) << 6) | next(1)), 2};
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3) return {kUnreadable.unicode(), left};
    return {char16_t(((b & 0x0F) << 12) | (next(1) << 6) | next(2)), 3};
  }
  // Continuation bytes out of place and 4-byte leads: one mark for four bytes.
  return {kUnreadable.unicode(), qMin<qsizetype>(4, left)};
}

// Characters that a text box takes as the end of a line.
bool BreaksLine(QChar c) { return c == QChar::LineSeparator || c == QChar::ParagraphSeparator; }

// A decoded value as a character of the line (see DecodeUtf8Line).
QChar DisplayChar(char16_t value) {
  const QChar c(value);
  if (c.isSurrogate() || value < kFirstTextByte || BreaksLine(c)) return QChar::ReplacementCharacter;
  return c;
}

}  // namespace

QString DecodeUtf8Line(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (qsizetype pos = 0; pos < bytes.size();) {
    const DecodeStep step = DecodeAt(bytes, pos);
    if (step.value != 0) text += DisplayChar(step.value);
    pos += step.length;
  }
  return text;
}

namespace {
// Calls take(line) for every decoded line of a language file.
template <typename Take>
void ForEachLanguageLine(QByteArrayView data, Take&& take) {
  QByteArray line;
  for (const char byte : data) {
    if (byte == kCarriageReturn) {
      take(DecodeUtf8Line(line));
      line.clear();
    } else if (uchar(byte) >= kFirstTextByte) {
      line += byte;
    }
  }
}

// Fills the boxes one line at a time, so that no list of the file's lines is
// ever held.
class BoxFiller {
 public:
  explicit BoxFiller(const QStringList& referenceKeys) : checker_(referenceKeys) {}

  // Room for the whole source box at once, so that growing it never holds
  // twice its size.
  void reserveSource(qsizetype characters) { boxes_.Source.reserve(characters); }

  void add(const QString& line) {
    if (lineIndex_ > 0) boxes_.Source += u'\n';
    boxes_.Source += NumberedLine(lineIndex_ + 1, line);
    checker_.CheckLine(lineIndex_, line);
    ++lineIndex_;
  }

  CheckBoxes finish() {
    boxes_.Source.squeeze();
    boxes_.Conformed = checker_.conformed();
    boxes_.Missing = checker_.MissingLines();
    boxes_.Ignore = checker_.ignored();
    boxes_.Duplicate = checker_.duplicates();
    return std::move(boxes_);
  }

 private:
  LangChecker checker_;
  CheckBoxes boxes_;
  int lineIndex_ = 0;
};
}  // namespace

QStringList SplitLanguageLines(QByteArrayView data) {
  QStringList lines;
  ForEachLanguageLine(data, [&lines](const QString& line) { lines << line; });
  return lines;
}

std::optional<QByteArray> ReadLanguageFile(const QString& path, QString* error) {
  QString reason;
  std::optional<QByteArray> data = ReadRegularFile(path, kMaxLanguageFileBytes, reason);
  if (!data) *error = QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason);
  return data;
}

LangChecker::LangChecker(const QStringList& referenceKeys) {
  items_.reserve(referenceKeys.size());
  for (const QString& key : referenceKeys) {
    if (!firstIndexByName_.contains(key)) firstIndexByName_.insert(key, int(items_.size()));
    items_.append(TItem{key});
  }
}

int LangChecker::FindMatchedKey(const QString& key) const {
  const int index = firstIndexByName_.value(key, -1);
  return index >= 0 && items_[index].Matched ? index : -1;
}

bool LangChecker::MarkKey(int lineIndex, const QString& key) {
  const int index = firstIndexByName_.value(key, -1);
  if (index < 0) return false;
  items_[index].Matched = true;
  items_[index].LineIndex = lineIndex;
  return true;
}

void LangChecker::CheckLine(int lineIndex, const QString& line) {
  if (line.startsWith(kCommentMark)) return;
  const qsizetype separator = line.indexOf(kKeySeparator);
  if (separator < 0) return;
  const QString key = line.left(separator);
  const int lineNumber = lineIndex + 1;
  if (const int found = FindMatchedKey(key); found >= 0) {
    const TItem& first = items_[found];
    duplicates_ << QStringLiteral("%1 and %2: %3=").arg(first.LineIndex + 1).arg(lineNumber).arg(first.Name);
  } else if (MarkKey(lineIndex, key)) {
    conformed_ << NumberedLine(lineNumber, line);
  } else {
    ignored_ << NumberedLine(lineNumber, line);
  }
}

QStringList LangChecker::MissingLines() const {
  QStringList missing;
  for (const TItem& item : items_)
    if (!item.Matched) missing << item.Name + kKeySeparator;
  return missing;
}

QString NumberedLine(int lineNumber, const QString& text) {
  return QStringLiteral("%1: ").arg(lineNumber, 3, 10, QLatin1Char('0')) + text;
}

CheckBoxes CheckLines(const QStringList& referenceKeys, const QStringList& lines) {
  BoxFiller filler(referenceKeys);
  for (const QString& line : lines) filler.add(line);
  return filler.finish();
}

// At most the source box's length: a line decodes to at most one character a
// byte, and takes its number, ": " and a line break.
qsizetype SourceBoxBound(QByteArrayView data) {
  const qsizetype lines = data.count(kCarriageReturn);
  return data.size() + lines * (QString::number(std::max<qsizetype>(lines, 100)).size() + 3);
}

CheckBoxes CheckLanguageData(const QStringList& referenceKeys, QByteArrayView data) {
  BoxFiller filler(referenceKeys);
  filler.reserveSource(SourceBoxBound(data));
  ForEachLanguageLine(data, [&filler](const QString& line) { filler.add(line); });
  CheckBoxes boxes = filler.finish();
  boxes.noCarriageReturn = !data.isEmpty() && !data.contains(kCarriageReturn);
  return boxes;
}

QString NoCarriageReturnWarning() {
  return QStringLiteral(
      "The file has no CR line ends (it was saved with LF line ends only): the shell ends each line at a CR, so it "
      "reads no line of this file. Save it with CR LF line ends.\n"
      "このファイルには CR の改行がありません（LF だけの改行で保存されています）。シェルは CR で行を区切るため、"
      "このファイルの行を1行も読めません。CR LF の改行で保存してください。");
}

std::optional<CheckBoxes> RunCheck(const QString& path, const QStringList& referenceKeys, QString* error) {
  const auto data = ReadLanguageFile(path, error);
  if (!data) return std::nullopt;
  return CheckLanguageData(referenceKeys, *data);
}

QByteArray FormatReport(const CheckBoxes& boxes) {
  const std::pair<const char*, const QStringList*> sections[] = {
      {"# Conformed lines", &boxes.Conformed},
      {"# Missing lines", &boxes.Missing},
      {"# Ignore lines", &boxes.Ignore},
      {"# Duplicate lines", &boxes.Duplicate},
  };
  QByteArray report("# Source lines\n");
  // The source box in pieces, so that no second whole copy of it is made.
  constexpr qsizetype kPiece = 1 << 20;
  for (qsizetype at = 0; at < boxes.Source.size(); at += kPiece)
    report += QStringView(boxes.Source).mid(at, kPiece).toUtf8();
  if (!boxes.Source.isEmpty()) report += '\n';
  for (const auto& [header, lines] : sections) {
    report += header;
    report += '\n';
    for (const QString& line : *lines) {
      report += line.toUtf8();
      report += '\n';
    }
  }
  return report;
}

bool PassesCheck(const CheckBoxes& boxes) { return boxes.Missing.isEmpty() && boxes.Duplicate.isEmpty(); }
