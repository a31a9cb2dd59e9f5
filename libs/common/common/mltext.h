// SPDX-License-Identifier: MIT
#pragma once
// Bilingual texts: one string holds the English text, a "|", then the
// Japanese text ("Cancel|キャンセル"). The process-wide language number
// chooses the half that GetMLStr hands out; it may be stored in the settings
// file, section "system", key "isJP".
#include <QString>
#include <QStringList>

constexpr int kMLEnglish = 0;
constexpr int kMLJapanese = 1;
constexpr int kMLNotChosen = 2;

void LoadMLType();
void SaveMLType();
void SaveMLTypeOrFail();
void SetMLType(int language);
int GetMLType();
bool IsMLTypeSet();
QString GetMLStr(const QString& text);
// The chosen language, or English while none is chosen: for texts of code
// that also runs where no language is ever chosen (the picture decoders'
// reasons in tests and fuzz targets). Reads no settings file.
int LanguageOrEnglish();
// A message of several lines: the language half of a bilingual first line,
// then the given lines as they are (paths, the system's reasons).
QString Message(const QString& bilingual, const QStringList& lines);
// A long list in a message: its first `shown` lines, then, when there are
// more, the language half of moreBilingual with %1 replaced by how many were
// left out.
QStringList FirstLines(const QStringList& lines, int shown, const QString& moreBilingual);

// Back to the start state (no language, MLType 2). For tests.
void ResetMLState();
