// SPDX-License-Identifier: MIT
#include "report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/mltext.h"

// Puts a finished CardReport into words for people and into JSON for programs. The text report is
// one ProblemLine per problem, closed by the SummaryLine, all in the run's language. The JSON
// carries the same problems with their codes, plus the facts of each file; its codes, keys and
// kinds do not change with the language, while consequence and action do.
QString ProblemLine(const CardProblem& p) {
  // One arg call fills all five places in a single pass, so a "%1" inside a file name is not taken
  // for a placeholder.
  return GetMLStr(QStringLiteral("%1: %2 Mend: %3, %4 (%5)|%1：%2 対処：%3 で%4（%5）"))
      .arg(p.file, p.consequence, p.mend.program, p.mend.action, p.detail);
}

QString SummaryLine(const CardReport& r) {
  // Tested before the empty list: a stopped check may simply not have reached a problem yet.
  if (r.cancelled) return GetMLStr(QStringLiteral("The check was stopped.|確認を中止しました。"));
  if (r.problems.isEmpty())
    return GetMLStr(
               QStringLiteral("%1 files read: nothing will go wrong.|%1 個のファイルを読みました。問題はありません。"))
        .arg(r.files.size());
  return GetMLStr(QStringLiteral("%1 files read: %2 problems.|%1 個のファイルを読みました。問題は %2 件です。"))
      .arg(r.files.size())
      .arg(r.problems.size());
}

QByteArray FormatTextReport(const CardReport& r) {
  QByteArray text;
  for (const CardProblem& p : r.problems) text += ProblemLine(p).toUtf8() + '\n';
  text += SummaryLine(r).toUtf8() + '\n';
  return text;
}

QByteArray FormatJsonReport(const CardReport& r) {
  QJsonArray files;
  for (const CardFile& f : r.files) {
    QJsonObject facts;
    // A key that occurs twice keeps its last value, and QJsonObject orders by key, not by the
    // order of the facts.
    for (const CardFact& fact : f.facts) facts.insert(fact.key, fact.value);
    files.append(QJsonObject{{QStringLiteral("path"), f.path},
                             {QStringLiteral("kind"), CardFileKindName(f.kind)},
                             {QStringLiteral("readsWhole"), f.readsWhole},
                             {QStringLiteral("facts"), facts}});
  }
  QJsonArray problems;
  for (const CardProblem& p : r.problems)
    problems.append(QJsonObject{{QStringLiteral("code"), p.code},
                                {QStringLiteral("file"), p.file},
                                {QStringLiteral("consequence"), p.consequence},
                                {QStringLiteral("detail"), p.detail},
                                {QStringLiteral("program"), p.mend.program},
                                {QStringLiteral("action"), p.mend.action},
                                {QStringLiteral("target"), p.mend.target}});
  QJsonObject shell{{QStringLiteral("present"), r.shell.present},
                    {QStringLiteral("version"), r.shell.version},
                    {QStringLiteral("backup"), r.shell.backupPresent}};
  // For a plain folder "shell" is null, which differs from a card root without a shell, where it
  // is an object with "present" false.
  const QJsonObject root{{QStringLiteral("card"), r.root},
                         {QStringLiteral("cardRoot"), r.isCardRoot},
                         {QStringLiteral("shell"), r.isCardRoot ? QJsonValue(shell) : QJsonValue()},
                         {QStringLiteral("files"), files},
                         {QStringLiteral("problems"), problems},
                         {QStringLiteral("cancelled"), r.cancelled}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
