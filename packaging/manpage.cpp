// SPDX-License-Identifier: MIT
// Writes a program's manual page: the page source of the tool with the parts
// that the program's own --help prints filled in, so that the page and the
// help never tell two stories.
//   tessaro_manpage PROGRAM SOURCE OUTPUT VERSION
// The source is roff with the placeholders @PROGRAM@, @TH@ (the title line),
// @NAME@, @SYNOPSIS@, @OPTIONS@ and @EXIT_STATUS@ on lines of their own.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

namespace {

// The parts of a --help text. Options are pairs of the option with its
// values and the text that explains it.
struct HelpParts {
  QString program;
  QString summary;
  QStringList usage;
  QList<QPair<QString, QString>> options;
  QString exitStatus;
};

// Options are listed as "  --name VALUES   text"; one too long for the
// column has its text on the next line, indented.
constexpr int kOptionColumn = 31;

HelpParts ParseHelp(const QString& help) {
  HelpParts parts;
  const QStringList lines = help.split(u'\n');
  const QString first = lines.value(0);
  const qsizetype dash = first.indexOf(QStringLiteral(" - "));
  parts.program = first.left(dash);
  parts.summary = first.mid(dash + 3);
  enum { None, Usage, Options, Ignored } section = None;
  for (const QString& line : lines.mid(1)) {
    if (line == QLatin1String("Usage:")) {
      section = Usage;
    } else if (line == QLatin1String("Options:")) {
      section = Options;
    } else if (line.startsWith(QLatin1String("Exit status: "))) {
      parts.exitStatus = line.mid(13);
      section = None;
    } else if (line.endsWith(u':') && !line.startsWith(u' ')) {
      section = Ignored;  // the files of the run that printed the help
    } else if (section == Usage && line.startsWith(QLatin1String("  "))) {
      parts.usage << line.mid(2);
    } else if (section == Options && line.startsWith(QLatin1String("  --"))) {
      const QString body = line.mid(2);
      const qsizetype gap = body.indexOf(QStringLiteral("  "));
      if (gap < 0)
        parts.options.append({body, QString()});
      else
        parts.options.append({body.left(gap), body.mid(gap).trimmed()});
    } else if (section == Options && line.size() > kOptionColumn && !parts.options.isEmpty() &&
               line.left(kOptionColumn).trimmed().isEmpty()) {
      parts.options.last().second = line.trimmed();
    }
  }
  return parts;
}

// Text as roff prints it literally.
QString Roff(const QString& text) {
  QString out = text;
  out.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
  if (out.startsWith(u'.') || out.startsWith(u'\'')) out.prepend(QStringLiteral("\\&"));
  return out;
}

QString SynopsisOf(const HelpParts& parts) {
  QString out = QStringLiteral(".nf\n");
  for (const QString& line : parts.usage) {
    const qsizetype space = line.indexOf(u' ');
    const QString program = space < 0 ? line : line.left(space);
    const QString rest = space < 0 ? QString() : line.mid(space);
    out += QStringLiteral("\\fB") + Roff(program) + QStringLiteral("\\fR") + Roff(rest) + u'\n';
  }
  return out + QStringLiteral(".fi");
}

QString OptionsOf(const HelpParts& parts) {
  QStringList out;
  for (const auto& [option, text] : parts.options) {
    const qsizetype space = option.indexOf(u' ');
    QString head = QStringLiteral("\\fB") + Roff(space < 0 ? option : option.left(space)) + QStringLiteral("\\fR");
    if (space >= 0) head += QStringLiteral(" \\fI") + Roff(option.mid(space + 1)) + QStringLiteral("\\fR");
    out << QStringLiteral(".TP\n") + head + u'\n' + Roff(text);
  }
  return out.join(u'\n');
}

QString Fill(const QString& source, const HelpParts& parts, const QString& version) {
  const QString title = QStringLiteral(".TH \"%1\" 1 \"\" \"tessaro2-tools %2\" \"Tessaro2 desktop tools\"")
                            .arg(parts.program.toUpper(), version);
  QString page = source;
  page.replace(QStringLiteral("@TH@"), title)
      .replace(QStringLiteral("@NAME@"), Roff(parts.program) + QStringLiteral(" \\- ") + Roff(parts.summary))
      .replace(QStringLiteral("@SYNOPSIS@"), SynopsisOf(parts))
      .replace(QStringLiteral("@OPTIONS@"), OptionsOf(parts))
      .replace(QStringLiteral("@EXIT_STATUS@"), Roff(parts.exitStatus))
      .replace(QStringLiteral("@PROGRAM@"), Roff(parts.program));
  return page;
}

int Fail(const QString& text) {
  std::fprintf(stderr, "tessaro_manpage: %s\n", text.toLocal8Bit().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 5) return Fail(QStringLiteral("usage: tessaro_manpage PROGRAM SOURCE OUTPUT VERSION"));

  QProcess program;
  program.start(args[1], {QStringLiteral("--help")});
  if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
    return Fail(args[1] + QStringLiteral(" --help failed"));
  const HelpParts parts = ParseHelp(QString::fromUtf8(program.readAllStandardOutput()));
  if (parts.program != QFileInfo(args[1]).fileName() || parts.usage.isEmpty() || parts.options.isEmpty())
    return Fail(args[1] + QStringLiteral(" --help printed no usage and options"));

  QFile source(args[2]);
  if (!source.open(QIODevice::ReadOnly)) return Fail(args[2] + QStringLiteral(": ") + source.errorString());
  const QString page = Fill(QString::fromUtf8(source.readAll()), parts, args[4]);

  QSaveFile out(args[3]);
  if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit())
    return Fail(args[3] + QStringLiteral(": ") + out.errorString());
  return 0;
}
