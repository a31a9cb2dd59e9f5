// SPDX-License-Identifier: MIT
#include "common/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "common/inputfile.h"
#include "common/lewriter.h"

namespace {
// Keeps a settings file as a list of text lines and searches them afresh for each lookup, so no
// parsed copy can drift from the text. The constructor splits the file and remembers its line
// ending and whether the last line was ended. Typed reads and writes pass through the string ones,
// which share one search for the key's line. Saving joins the lines with the remembered ending,
// and is refused when the constructor met an existing entry it could not read.
bool IsComment(const QString& trimmed) { return trimmed.startsWith(u';') || trimmed.startsWith(u'#'); }

// "[Name]" gives "Name"; any other line gives a null string.
QString SectionName(const QString& trimmed) {
  if (trimmed.size() < 2 || !trimmed.startsWith(u'[')) return {};
  // Text behind the first closing bracket is ignored: "[Video] ; main" gives "Video".
  const qsizetype close = trimmed.indexOf(u']');
  if (close < 0) return {};
  return trimmed.mid(1, close - 1).trimmed();
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

std::optional<int> ParseIniInteger(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  qlonglong v = 0;
  if (t.startsWith(u'$')) {
    v = t.mid(1).toLongLong(&ok, 16);
  } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    v = t.mid(2).toLongLong(&ok, 16);
  } else {
    v = t.toLongLong(&ok, 10);
  }
  if (!ok || v < INT32_MIN || v > UINT32_MAX) return std::nullopt;
  // Values above INT32_MAX wrap to negative, so "$FFFFFFFF" gives -1, while "$100000000" is
  // refused above.
  return int(uint32_t(v));
}

IniFile::IniFile(const QString& path) : path_(path) {
  QString error;
  const std::optional<QByteArray> bytes = ReadRegularFile(path, kMaxIniFileBytes, error);
  if (!bytes) {
    // A missing file leaves unreadable_ empty, so that save() may create it.
    if (QFileInfo(path).exists()) unreadable_ = error;
    return;
  }
  existed_ = true;
  QString text = QString::fromUtf8(*bytes);
  // Every leading byte-order mark goes, not just one: a mark left in front of
  // the first line would hide its section until a later save removed it.
  while (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  // Must run before the endings are unified below. One CRLF anywhere makes the whole file CRLF
  // when it is saved.
  if (!text.contains(QLatin1String("\r\n")) && text.contains(u'\n')) eol_ = QStringLiteral("\n");
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  finalEol_ = text.isEmpty() || text.endsWith(u'\n');
  // Without this, split would add an empty last line and serialize() would end the text twice.
  if (text.endsWith(u'\n')) text.chop(1);
  if (!text.isEmpty()) lines_ = text.split(u'\n');
}

// One pass finds both the key and the place for a new one. The first match wins: a repeated key,
// or a later section of the same name, is not looked at.
IniFile::Found IniFile::find(const QString& section, const QString& key) const {
  Found found;
  bool inSection = false;
  for (int i = 0; i < lines_.size(); ++i) {
    const QString trimmed = lines_[i].trimmed();
    const QString name = SectionName(trimmed);
    if (!name.isNull()) {
      if (inSection) break;  // the section we looked at has ended
      if (SameName(name, section)) {
        inSection = true;
        found.sectionLine = i;
        found.sectionEnd = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    // Comments count as content, blank lines do not. With the header at 0, a key at 1, a blank at
    // 2 and the next header at 3, this stays 2, so a new key goes above the blank.
    if (!trimmed.isEmpty()) found.sectionEnd = i + 1;
    if (IsComment(trimmed) || found.keyLine >= 0) continue;
    const qsizetype eq = trimmed.indexOf(u'=');
    if (eq > 0 && SameName(trimmed.left(eq).trimmed(), key)) found.keyLine = i;
  }
  return found;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
  const Found f = find(section, key);
  if (f.keyLine < 0) return std::nullopt;
  // Only the first "=" separates, so "a=b=c" gives "b=c".
  const QString& line = lines_[f.keyLine];
  QString v = line.mid(line.indexOf(u'=') + 1).trimmed();
  // A value in matching quotes is read without them, as the Windows reader does.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
  return v;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
  return value(section, key).value_or(def);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
  const auto v = value(section, key);
  if (!v) return def;
  return ParseIniInteger(*v).value_or(def);
}

// A word such as "true" is no integer and so gives the default.
bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  const Found f = find(section, key);
  const QString line = key + u'=' + value;
  if (f.keyLine >= 0) {
    // The whole line is replaced, so the key takes the caller's spelling and old spacing or quotes
    // go.
    lines_[f.keyLine] = line;
  } else if (f.sectionLine >= 0) {
    lines_.insert(f.sectionEnd, line);
  } else {
    // Sets a new section off with one blank line, unless the file is empty or already ends in one.
    if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) lines_ << QString();
    lines_ << u'[' + section + u']' << line;
  }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
  writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
  writeInteger(section, key, value ? 1 : 0);
}

QByteArray IniFile::serialize() const {
  QString text = lines_.join(eol_);
  if (finalEol_ && !lines_.isEmpty()) text += eol_;
  return text.toUtf8();
}

bool IniFile::save(QString* error) const {
  const QString failure =
      unreadable_.isEmpty()
          ? WriteSettingsFile(path_, serialize())
          : QStringLiteral("The settings file is not replaced, since it could not be read. %1").arg(unreadable_);
  if (failure.isEmpty()) return true;
  if (error) *error = failure;
  return false;
}

QString WriteSettingsFile(const QString& path, const QByteArray& text) {
  // Data goes to a temporary file that commit() renames over the old one. If an earlier step
  // fails, commit() is skipped and the temporary file is dropped.
  QSaveFile file(path);
  // Some folders refuse the rename a safe save needs; write in place there.
  file.setDirectWriteFallback(true);
  // Unbuffered, so that a write the disk takes only in part is seen at once
  // and the repeated write gives the system's reason.
  if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && WriteWhole(file, text) && file.commit()) return {};
  return QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString());
}
