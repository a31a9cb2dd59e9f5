// SPDX-License-Identifier: MIT
#include "common/mltext.h"

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/messages.h"

namespace {
const QString kSection = QStringLiteral("system");
const QString kKey = QStringLiteral("isJP");

int g_mlType = kMLNotChosen;
bool g_mlSet = false;

// Accepts a language number: 2 or more means "none chosen" and falls back to
// English; anything smaller (negative numbers too) counts as chosen.
void AcceptMLType(int language) {
  g_mlType = language;
  if (language >= kMLNotChosen) {
    g_mlType = kMLEnglish;
    g_mlSet = false;
  } else {
    g_mlSet = true;
  }
}

void Fatal(const QString& text) { AppMessenger().fatal(text); }
}  // namespace

void LoadMLType() {
  if (g_mlSet) return;
  const IniFile ini(SettingsPath());
  AcceptMLType(ini.readInteger(kSection, kKey, g_mlType));
}

void SaveMLType() {
  if (!g_mlSet) return;
  IniFile ini(SettingsPath());
  ini.writeInteger(kSection, kKey, g_mlType);
  QString error;
  if (!ini.save(&error)) AppMessenger().error(error);
}

void SaveMLTypeOrFail() {
  if (!g_mlSet) {
    Fatal(QStringLiteral("FatalError: MLType no set."));
    return;
  }
  SaveMLType();
}

void SetMLType(int language) { AcceptMLType(language); }

int GetMLType() { return g_mlType; }

bool IsMLTypeSet() {
  if (!g_mlSet) LoadMLType();
  return g_mlSet;
}

QString GetMLStr(const QString& text) {
  LoadMLType();
  if (!g_mlSet) {
    Fatal(QStringLiteral("FatalError: MLType no set."));
    return {};
  }
  // Texts are UTF-16 here, so a "|" can never be the second half of a
  // double-byte character: the first one found is the separator.
  const qsizetype sep = text.indexOf(u'|');
  if (sep < 0) {
    Fatal(QStringLiteral("FatalError: GetMLStr(") + text + QStringLiteral("); is not sepchar."));
    return {};
  }
  switch (g_mlType) {
    case kMLEnglish:
      return text.left(sep);
    case kMLJapanese:
      return text.mid(sep + 1);
    default:
      Fatal(QStringLiteral("FatalError: MLType=") + QString::number(g_mlType) + QStringLiteral(" is not defined."));
      return {};
  }
}

int LanguageOrEnglish() { return g_mlSet ? g_mlType : kMLEnglish; }

void ResetMLState() {
  g_mlType = kMLNotChosen;
  g_mlSet = false;
}

QString Message(const QString& bilingual, const QStringList& lines) {
  return (QStringList{GetMLStr(bilingual)} + lines).join(u'\n');
}

QStringList FirstLines(const QStringList& lines, int shown, const QString& moreBilingual) {
  if (lines.size() <= shown) return lines;
  return lines.first(shown) << GetMLStr(moreBilingual).arg(lines.size() - shown);
}
