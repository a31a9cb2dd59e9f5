// --report of both programs, run as a translator's script runs them: without
// any display, reading the report from standard output and the exit status.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "../support/headlessrun.h"
#include "referencekeys.h"

namespace {

struct ReportRun {
  int status;
  QByteArray out, err;
};

ReportRun Report(const char* program, const QString& file) {
  const HeadlessRun r = RunHeadless(QString::fromLocal8Bit(program), {"--report", file}, 30000);
  EXPECT_TRUE(r.finished);
  EXPECT_TRUE(r.normalExit);
  return {r.exitCode, r.out, r.err};
}

QByteArray KeyFile(const QStringList& keys) {
  QByteArray data;
  for (const QString& key : keys) data += key.toLatin1() + "=x\r\n";
  return data;
}

class ReportTest : public testing::Test {
 protected:
  void Write(const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }
  QTemporaryDir dir;
  QString path = dir.filePath("messages.eng");
};

TEST_F(ReportTest, CompleteFilePassesItsOwnEditionOnly) {
  Write(KeyFile(StandardReferenceKeys()) + "; end\r\n");
  const ReportRun standard = Report(LANGAUDIT_PROGRAM, path);
  EXPECT_EQ(standard.status, 0) << standard.err.toStdString();
  EXPECT_TRUE(standard.out.startsWith("# Source lines\n001: Author=x\n002: Target=x\n"));
  EXPECT_TRUE(standard.out.contains("465: ; end\n# Conformed lines\n001: Author=x\n"));
  EXPECT_TRUE(standard.out.endsWith("# Missing lines\n# Ignore lines\n# Duplicate lines\n"));

  const ReportRun partner = Report(LANGAUDIT_PARTNER_PROGRAM, path);
  EXPECT_EQ(partner.status, 1);
  EXPECT_TRUE(partner.out.contains("# Missing lines\nERRMSG0_PleasePerformMusic=\n"));
  EXPECT_EQ(partner.out.count("\n"), 5 + 465 + 464 + 79);
}

TEST_F(ReportTest, DuplicateFailsAndPrintsTheBoxesInOrder) {
  Write(KeyFile(PartnerReferenceKeys()) + "Author=again\r\nZ=\xe3\x81\x82\r\n");
  const ReportRun run = Report(LANGAUDIT_PARTNER_PROGRAM, path);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.endsWith("# Missing lines\n# Ignore lines\n545: Z=\xe3\x81\x82\n"
                               "# Duplicate lines\n1 and 544: Author=\n"))
      << run.out.right(200).toStdString();
}

TEST_F(ReportTest, UnreadableFileGivesStatus2AndTheReason) {
  const ReportRun run = Report(LANGAUDIT_PROGRAM, dir.filePath("messages.none"));
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_TRUE(run.err.contains("messages.none")) << run.err.toStdString();
}

}  // namespace
