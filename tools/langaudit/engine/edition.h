// SPDX-License-Identifier: MIT
#pragma once
// The two editions of the checker: one program source, built once per edition
// of the shell. They differ in title, reference key list and the Reload button.
#include <QString>
#include <QStringList>

enum class Edition { Standard, Partner };

struct EditionInfo {
  QString program;   // the executable's name
  QString title;     // application title, window caption and version label
  bool hasReload;    // the partner edition can check its file anew
  QStringList keys;  // the reference key list
};

EditionInfo DescribeEdition(Edition edition);
