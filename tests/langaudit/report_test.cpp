// SPDX-License-Identifier: MIT
// --report of both programs, run as a translator's script runs them: without
// any display, reading the report from standard output and the exit status.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "../support/headlessrun.h"
#include "referencekeys.h"

namespace {

// What a script can see of one run. Both streams stay raw bytes, so line ends and UTF-8 sequences
// are compared exactly.
struct ReportRun {
  int status;
  QByteArray out, err;
};

// The checks are EXPECT, not ASSERT, because ASSERT returns without a value and compiles only in
// void functions. After a run that did not finish, the caller therefore still goes on to compare
// status and output.
ReportRun Report(const char* program, const QString& file) {
  const HeadlessRun r = RunHeadless(QString::fromLocal8Bit(program), {"--report", file}, 30000);
  EXPECT_TRUE(r.finished);
  EXPECT_TRUE(r.normalExit);
  return {r.exitCode, r.out, r.err};
}

// Gives each key once, in list order, with the value x and a CR LF end, so line n holds the n-th
// key. toLatin1 needs keys that stay within Latin-1.
QByteArray KeyFile(const QStringList& keys) {
  QByteArray data;
  for (const QString& key : keys) data += key.toLatin1() + "=x\r\n";
  return data;
}

class ReportTest : public testing::Test {
 protected:
  // WriteOnly truncates, so a second Write in one test replaces the file. The QFile closes on
  // return, which flushes the data before a program is started on it. A failed ASSERT leaves Write
  // only, not the test that called it.
  void Write(const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }
  // dir must stay declared before path, whose initializer uses it. The folder is removed with the
  // fixture.
  QTemporaryDir dir;
  QString path = dir.filePath("messages.eng");
};

// 464 standard keys and the ; line make 465 source lines. The ; line is listed as source but
// counts neither as conformed nor as ignored.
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
  // Five headings, 465 source lines, 464 conformed lines and 79 missing keys: 1013 line ends. The
  // sum leaves no room for ignored lines, so the standard keys are partner keys too.
  EXPECT_EQ(partner.out.count("\n"), 5 + 465 + 464 + 79);
}

TEST_F(ReportTest, DuplicateFailsAndPrintsTheBoxesInOrder) {
  Write(KeyFile(PartnerReferenceKeys()) + "Author=again\r\nZ=\xe3\x81\x82\r\n");
  const ReportRun run = Report(LANGAUDIT_PARTNER_PROGRAM, path);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.out.endsWith("# Missing lines\n# Ignore lines\n545: Z=\xe3\x81\x82\n"
                       "# Duplicate lines\n1 and 544: Author=\n"))
      << run.out.right(200).toStdString();
}

// A file saved with LF line ends has no line the shell reads: the report
// shows exactly that (no source line, every key missing), and standard error
// says why; a file with CR line ends gets no such word.
TEST_F(ReportTest, AFileWithoutCarriageReturnsIsReportedAsTheShellReadsItWithAWarning) {
  const QByteArray emptyReport = "# Source lines\n# Conformed lines\n# Missing lines\n";
  Write("Author=x\nTarget=y\n");
  const ReportRun lf = Report(LANGAUDIT_PROGRAM, path);
  EXPECT_EQ(lf.status, 1);
  EXPECT_TRUE(lf.out.startsWith(emptyReport + "Author=\nTarget=\n")) << lf.out.left(200).toStdString();
  EXPECT_TRUE(lf.out.endsWith("# Ignore lines\n# Duplicate lines\n"));
  EXPECT_EQ(lf.out.count('\n'), 5 + 464);
  EXPECT_TRUE(lf.err.contains(path.toUtf8() + ": The file has no CR line ends")) << lf.err.toStdString();
  EXPECT_TRUE(lf.err.contains("CR LF")) << lf.err.toStdString();

  Write("Author=x\r\nTarget=y\n");
  const ReportRun mixed = Report(LANGAUDIT_PROGRAM, path);
  EXPECT_TRUE(mixed.out.startsWith("# Source lines\n001: Author=x\n# Conformed lines\n"));
  EXPECT_TRUE(mixed.err.isEmpty()) << mixed.err.toStdString();
  Write("");
  EXPECT_TRUE(Report(LANGAUDIT_PROGRAM, path).err.isEmpty()) << "an empty file has no line ends to speak of";
}

// A file that cannot be read is a failure (1) with the reason; 2 is kept for
// a command line that is wrong.
TEST_F(ReportTest, UnreadableFileFailsAndUsageErrorsGiveStatus2) {
  // path is a readable file, so the status 2 cases below fail by their arguments alone.
  Write("Author=x\r\n");
  struct Case {
    QStringList args;
    int status;
    QByteArray message;
  };
  for (const Case& c : {Case{{"--report", dir.filePath("messages.none")}, 1, "messages.none"},
                        Case{{"--report", dir.path()}, 1, dir.path().toUtf8()},
                        Case{{"--report", path, path}, 2, "one file"}, Case{{"--report"}, 2, "--report needs FILE"},
                        Case{{"--report", path, "--lang", "ja"}, 2, "unknown option --lang"},
                        Case{{"--settings", "x.ini", "--report", path}, 2, "unknown option --settings"}}) {
    for (const char* program : {LANGAUDIT_PROGRAM, LANGAUDIT_PARTNER_PROGRAM}) {
      SCOPED_TRACE((QString::fromLocal8Bit(program) + u' ' + c.args.join(u' ')).toStdString());
      const HeadlessRun run = RunHeadless(QString::fromLocal8Bit(program), c.args, 30000);
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(run.exitCode, c.status);
      // Nothing goes to standard output on failure, not even the headings, so a script cannot take
      // the result for a report.
      EXPECT_TRUE(run.out.isEmpty());
      EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
  }
}

TEST_F(ReportTest, HelpTellsFailureFromUsage) {
  const HeadlessRun run = RunHeadless(QStringLiteral(LANGAUDIT_PROGRAM), {"--help"}, 30000);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.contains("1 otherwise or when FILE cannot be read")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("2 usage error")) << run.out.toStdString();
  EXPECT_FALSE(run.out.contains("2 when")) << run.out.toStdString();
  EXPECT_FALSE(run.out.contains("--lang"));
}

}  // namespace
