// SPDX-License-Identifier: MIT
#pragma once
// The language file check: reads a language file of the shell as the shell
// reads it (carriage-return lines, its own UTF-8 decoder), picks out the
// key=value lines and sorts them against a reference key list into the five
// result boxes. Plain code without widgets; the window and --report share it.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One expected key of the reference table.
struct TItem {
  QString Name;
  bool Matched = false;
  qint32 LineIndex = -1;  // 0-based line where the key was first found
};

// The five result boxes. The source box has a line for every line of the
// file, so it is kept as one text (the numbered lines joined by "\n"), which
// keeps its memory to a few bytes per byte of the file even for a file of
// bare carriage returns; the others are lists of display lines.
struct CheckBoxes {
  QString Source;
  QStringList Conformed, Missing, Ignore, Duplicate;
  // The file holds bytes but not one carriage return (a file saved with LF
  // line ends): the shell reads no line of it. See NoCarriageReturnWarning.
  bool noCarriageReturn = false;
};

// Why such a file shows no lines, in both languages, for the window and for
// standard error beside the report.
QString NoCarriageReturnWarning();

// Turns the bytes of one line into text by the shell's decoding table. A
// character value 0 is dropped; a value that is no character of its own (a
// lone surrogate half), a control character (only reachable through an
// over-long sequence) or a line or paragraph separator is shown as U+FFFD so
// that one line stays one line. A
// 2- or 3-byte sequence cut off by the end of the line becomes "?", like the
// other bytes the decoder cannot read, and ends the line.
QString DecodeUtf8Line(QByteArrayView bytes);

// Splits the bytes of a language file into decoded lines: a carriage return
// ends a line, every other byte below 32 is dropped, and the bytes after the
// last carriage return belong to no line. Lines may be of any length.
QStringList SplitLanguageLines(QByteArrayView data);

// The largest language file read (the shell's own are some tens of KiB).
constexpr qint64 kMaxLanguageFileBytes = qint64(64) << 20;

// Reads the bytes of the language file at path: a regular file of at most
// kMaxLanguageFileBytes. On failure returns nullopt and puts the reason into
// error.
std::optional<QByteArray> ReadLanguageFile(const QString& path, QString* error);

// The reference table and the boxes that CheckLine fills.
class LangChecker {
 public:
  // BuildReferenceTable: one unmatched TItem per key, in order.
  explicit LangChecker(const QStringList& referenceKeys);

  // Sorts line lineIndex (0-based) into the conformed, ignore or duplicate box.
  void CheckLine(int lineIndex, const QString& line);
  // Index of the first entry named key that is already matched, or -1.
  int FindMatchedKey(const QString& key) const;
  // Marks the first entry named key as found on line lineIndex; false when no
  // entry has that name.
  bool MarkKey(int lineIndex, const QString& key);
  // "Name=" of every entry still unmatched, in reference order.
  QStringList MissingLines() const;

  const QList<TItem>& items() const { return items_; }
  const QStringList& conformed() const { return conformed_; }
  const QStringList& ignored() const { return ignored_; }
  const QStringList& duplicates() const { return duplicates_; }

 private:
  QList<TItem> items_;
  QHash<QString, int> firstIndexByName_;
  QStringList conformed_, ignored_, duplicates_;
};

// "%03d: %s": the 1-based line number, at least three digits, and the text.
QString NumberedLine(int lineNumber, const QString& text);

// The check of already read lines against the reference keys.
CheckBoxes CheckLines(const QStringList& referenceKeys, const QStringList& lines);
// The check of a language file's bytes, line by line as they are split.
CheckBoxes CheckLanguageData(const QStringList& referenceKeys, QByteArrayView data);

// RunCheck: the whole check of one file. nullopt (with the reason in error)
// when the file cannot be read; no partial result is given then.
std::optional<CheckBoxes> RunCheck(const QString& path, const QStringList& referenceKeys, QString* error);

// The report of --report: each box under its "# ... lines" header, in the
// order Source, Conformed, Missing, Ignore, Duplicate; UTF-8, "\n" after
// every line.
QByteArray FormatReport(const CheckBoxes& boxes);

// A file passes when no expected key is missing and none is repeated.
bool PassesCheck(const CheckBoxes& boxes);
