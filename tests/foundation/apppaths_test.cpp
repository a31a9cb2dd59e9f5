// SPDX-License-Identifier: MIT
#include "common/apppaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Saves the current value before changing it, so one variable may be set several times in a
  // test. A null value removes the variable, while an empty one that is not null sets it to empty
  // text. The name pointer is stored as it is and must stay valid until the destructor runs, which
  // string literals do.
  void set(const char* name, const QString& value) {
    // qgetenv gives empty bytes both for an unset variable and for one set to nothing, so the flag
    // is what tells them apart at restore time.
    saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, QFile::encodeName(value));
  }
  ~ScopedEnvironment() {
    // Newest first, so that a variable set twice ends at its first saved value. XDG_STATE_HOME is
    // set three times in the first test below, and oldest first would leave it at "state".
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->wasSet)
        qputenv(it->name, it->value);
      else
        qunsetenv(it->name);
    }
  }

 private:
  struct Saved {
    const char* name;
    QByteArray value;
    bool wasSet;
  };
  QList<Saved> saved_;
};

class ProgramPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", path("home"));
    // The null string unsets these variables, so the expected folders follow from HOME alone,
    // whatever the machine running the tests has set.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) env.set(name, QString());
  }
  QString path(const QString& relative) const { return root.path() + u'/' + relative; }
  // Unlike path(), this creates the folder, parents included, and returns it with a trailing
  // slash, ready for a file name to be appended.
  QString folder(const QString& relative) const {
    QDir().mkpath(path(relative));
    return path(relative) + u'/';
  }

  QTemporaryDir root;
  // Declared after root and therefore destroyed first: the environment is restored before the
  // temporary folder it points into is removed.
  ScopedEnvironment env;
};

TEST_F(ProgramPlacesTest, InstalledProgramKeepsItsFilesInTheUserFolders) {
  // This folder must exist before PlacesOf runs, as usr/bin counts as installed by having
  // share/tessaro2-tools next to it.
  folder(QStringLiteral("usr/share/tessaro2-tools"));
  // Writable as it is here (and for root): still nothing lands beside the program.
  const ProgramPlaces p = PlacesOf(folder(QStringLiteral("usr/bin")), QStringLiteral("wallforge"));
  EXPECT_EQ(p.layout, ProgramLayout::Installed);
  EXPECT_FALSE(p.besideProgram);
  EXPECT_EQ(p.dataDir(QStringLiteral("wallforge")), path(QStringLiteral("usr/share/tessaro2-tools/wallforge/")));
  EXPECT_EQ(p.settingsFile, path(QStringLiteral("home/.config/tessaro2-tools/wallforge.ini")));
  EXPECT_EQ(p.logFile, path(QStringLiteral("home/.local/state/tessaro2-tools/wallforge.log")));
  EXPECT_EQ(p.workDir, path(QStringLiteral("home/.local/share/tessaro2-tools/wallforge/")));

  env.set("XDG_CONFIG_HOME", path(QStringLiteral("cfg")));
  env.set("XDG_STATE_HOME", path(QStringLiteral("state")));
  env.set("XDG_DATA_HOME", path(QStringLiteral("data")));
  const ProgramPlaces x = PlacesOf(path(QStringLiteral("usr/bin")), QStringLiteral("wallforge"));
  EXPECT_EQ(x.settingsFile, path(QStringLiteral("cfg/tessaro2-tools/wallforge.ini")));
  EXPECT_EQ(x.logFile, path(QStringLiteral("state/tessaro2-tools/wallforge.log")));
  EXPECT_EQ(x.workDir, path(QStringLiteral("data/tessaro2-tools/wallforge/")));

  // Relative base folders are ignored, as the XDG rules ask.
  env.set("XDG_STATE_HOME", QStringLiteral("state"));
  EXPECT_EQ(PlacesOf(path(QStringLiteral("usr/bin")), QStringLiteral("w")).logFile,
            path(QStringLiteral("home/.local/state/tessaro2-tools/w.log")));
}

TEST_F(ProgramPlacesTest, ProgramInPlaceKeepsItsFilesBesideItself) {
  struct Case {
    const char* programDir;
    const char* alsoMade;  // a folder that is not the installed shape
  };
  // Each case misses the installed shape by one detail: share lacks tessaro2-tools, the program
  // folder is not called bin, or share lies inside bin instead of next to it.
  const Case cases[] = {{"build/bin", "build/share/other"},
                        {"opt/tools", "opt/share/tessaro2-tools"},
                        {"tree/bin", "tree/bin/share/tessaro2-tools"}};
  for (const Case& c : cases) {
    folder(QLatin1String(c.alsoMade));
    const QString dir = folder(QLatin1String(c.programDir));
    const ProgramPlaces p = PlacesOf(dir, QStringLiteral("thumbsmith"));
    SCOPED_TRACE(c.programDir);
    EXPECT_EQ(p.layout, ProgramLayout::InPlace);
    EXPECT_TRUE(p.besideProgram);
    EXPECT_EQ(p.dataDir(QStringLiteral("thumbsmith")), dir + QStringLiteral("thumbsmith-data/"));
    EXPECT_EQ(p.settingsFile, dir + QStringLiteral("thumbsmith.ini"));
    EXPECT_EQ(p.logFile, dir + QStringLiteral("thumbsmith.log"));
    EXPECT_EQ(p.workDir, dir);
  }
}

TEST_F(ProgramPlacesTest, ProgramInAReadOnlyFolderWritesToTheUserFolders) {
  const QString dir = folder(QStringLiteral("ro"));
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
  if (QFileInfo(dir).isWritable()) GTEST_SKIP() << "the superuser writes anywhere";
  const ProgramPlaces p = PlacesOf(dir, QStringLiteral("pictpress"));
  EXPECT_FALSE(p.besideProgram);
  // The data folder is only read, so it stays beside the program even though the settings move to
  // the user folder.
  EXPECT_EQ(p.dataDir(QStringLiteral("pictpress")), dir + QStringLiteral("pictpress-data/"));
  EXPECT_EQ(p.settingsFile, path(QStringLiteral("home/.config/tessaro2-tools/pictpress.ini")));
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ProgramPlacesTest, SettingsFileBesideAReadOnlyProgramStaysInUse) {
  const QString dir = folder(QStringLiteral("ro"));
  QFile ini(dir + QStringLiteral("pictpress.ini"));
  // The file has to be created while the folder is still writable. It stays empty, so its presence
  // alone decides.
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.close();
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_EQ(PlacesOf(dir, QStringLiteral("pictpress")).settingsFile, dir + QStringLiteral("pictpress.ini"));
  // Without write permission on the folder, the temporary folder could not delete the file inside
  // it.
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
}  // namespace
