// SPDX-License-Identifier: MIT
#pragma once
// What the conversion tests share: English texts for the whole program, one
// conversion with the messages it reported, and whole files in and out.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "common/mltext.h"
#include "run.h"

namespace presstest {

class EnglishTexts : public testing::Environment {
  void SetUp() override { SetMLType(kMLEnglish); }
};
inline const auto* const kEnglish = testing::AddGlobalTestEnvironment(new EnglishTexts);

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

struct Converted {
  PressResult result;
  QStringList messages;
  QString text() const { return messages.join(u'\n'); }
};

inline Converted Convert(const QString& source, const QString& output, const PressSettings& settings = {},
                         const PressHooks& hooks = {}) {
  RecordingMessenger messenger;
  Converted c{PressClip({source, output, settings}, hooks, messenger), {}};
  c.messages = messenger.shown;
  return c;
}

}  // namespace presstest
