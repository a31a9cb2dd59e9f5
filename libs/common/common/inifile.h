// SPDX-License-Identifier: MIT
#pragma once
// Settings files with the semantics of Windows INI files: section and key
// names compare without case, integers read with a default (a value that is
// not an integer counts as missing), booleans are written 1/0 and read as
// "any non-zero integer is true", and a write keeps every other line of the
// file, comments included. The file is read once when the object is made;
// writes change the lines in memory until save(). Only a regular file of at
// most kMaxIniFileBytes is read: a FIFO or a device named as a settings file
// would block or never end.
#include <QString>
#include <QStringList>
#include <optional>

// Far more than any settings file holds.
inline constexpr qint64 kMaxIniFileBytes = 1 << 20;

class IniFile {
 public:
  IniFile() = default;
  // Reads the file. A file that is missing or cannot be read (not a regular
  // file, or larger than kMaxIniFileBytes) leaves the object empty, so every
  // read gives its default.
  explicit IniFile(const QString& path);

  const QString& path() const { return path_; }
  bool existed() const { return existed_; }

  std::optional<QString> value(const QString& section, const QString& key) const;
  QString readString(const QString& section, const QString& key, const QString& def) const;
  int readInteger(const QString& section, const QString& key, int def) const;
  bool readBool(const QString& section, const QString& key, bool def) const;

  void writeString(const QString& section, const QString& key, const QString& value);
  void writeInteger(const QString& section, const QString& key, int value);
  void writeBool(const QString& section, const QString& key, bool value);

  // Writes the file (replacing it whole, never leaving a half-written file).
  // An entry under the name that could not be read is never replaced (it may
  // be something the user needs). On failure returns false and fills error
  // with a message naming the file.
  bool save(QString* error = nullptr) const;

  // The file's text as save() would write it.
  QByteArray serialize() const;

 private:
  struct Found {
    int sectionLine = -1;  // line of the [section] header, -1 when absent
    int keyLine = -1;      // line of the key, -1 when absent
    int sectionEnd = -1;   // index after the last non-blank line of the section
  };
  Found find(const QString& section, const QString& key) const;

  QString path_;
  QStringList lines_;
  QString eol_ = QStringLiteral("\r\n");
  bool finalEol_ = true;
  bool existed_ = false;
  QString unreadable_;  // why an entry under the name could not be read
};

// Writes text as the whole new settings file at path, every byte or a
// message naming the file and the system's reason (returned; empty on
// success).
QString WriteSettingsFile(const QString& path, const QByteArray& text);

// Parses an integer the way the settings reader does: surrounding blanks
// ignored, decimal with an optional sign, or hexadecimal written "$1F" or
// "0x1F". Anything else is no integer.
std::optional<int> ParseIniInteger(const QString& text);
