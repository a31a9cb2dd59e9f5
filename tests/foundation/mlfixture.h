// SPDX-License-Identifier: MIT
#pragma once
// Each test starts with no language chosen, its own settings file and a
// recorder for the messages.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/apppaths.h"
#include "common/messages.h"
#include "common/mltext.h"

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMLState();
    SetSettingsPath(dir_.filePath(QStringLiteral("tool.ini")));
    SetAppMessenger(&messages_);
  }
  void TearDown() override {
    SetAppMessenger(nullptr);
    SetSettingsPath({});
    ResetMLState();
  }
  void Store(const QByteArray& text) {
    QFile f(SettingsPath());
    f.open(QIODevice::WriteOnly);
    f.write(text);
  }

  QTemporaryDir dir_;
  RecordingMessenger messages_;
};
