// SPDX-License-Identifier: MIT
#pragma once
// The card's check as text and as JSON, for --report and --json.
#include <QByteArray>

#include "card.h"

// One line per problem ("FILE: what happens. Mend: PROGRAM, action (detail)")
// and a summary line, in the run's language; UTF-8, "\n" after every line.
QByteArray FormatTextReport(const CardReport& report);
// The same as a JSON document: the card, the shell's facts, every recognised
// file with its facts, every problem with its stable code.
QByteArray FormatJsonReport(const CardReport& report);
// The summary line: how many files were read and how many problems found.
QString SummaryLine(const CardReport& report);
// The problem's line of the text report.
QString ProblemLine(const CardProblem& problem);
