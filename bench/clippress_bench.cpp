// SPDX-License-Identifier: MIT
// clippress beside the `ffmpeg` program doing the same job: each source (made
// here with FFmpeg's encoders) is converted by `clippress --batch` and by the
// best ffmpeg command for the same output (MPEG-1 256x192 letterboxed at 24
// frames a second, 256 kbit/s with the same maximum rate and buffer, GOPs of
// 15, closed, no B-frames, no extra GOPs at scene cuts; MP2 32000 Hz stereo
// at 128 kbit/s; the frame rate dropped before scaling, its default threads).
// The two run in turn, each as a program of its own, --runs rounds; the
// times are the best of the rounds that other processes left alone;
// for each: wall-clock and CPU time, peak resident memory, the video
// stream's size and its PSNR against the same reference, the source put
// through the same frame-rate drop, bicubic scaling and bars by the ffmpeg
// program. Each filtered picture is encoded once (-fps_mode passthrough), as
// clippress encodes each chosen picture. Measures only; nothing is asserted.
// Run build/bin/clippress_bench [--runs N] [--quick].
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "dpgcheck.h"
#include "sourcefixtures.h"

extern char** environ;

namespace {

// Every source is 16:9, so the letterboxed picture is 256x144 at row 24.
const QString kFitChain = QStringLiteral("fps=24,scale=256:144:flags=bicubic,pad=256:192:0:24:black");
// A run during which other processes kept less than this many cores busy
// counts as undisturbed.
constexpr double kQuietCores = 0.1;
// Where the DPG header gives the video stream (little-endian 32-bit words).
constexpr int kMovieStartField = 28;
constexpr int kMovieSizeField = 32;

struct Source {
  const char* kind;
  sourcefixtures::SourceSpec spec;
  bool quick;  // part of the --quick run
};

// Every source is an MP4 whose picture starts at 0 with exact time stamps, so
// that both programs show the same source frames and the PSNR weighs the
// scaling and the rate control alone. With the millisecond stamps of
// Matroska and WebM, a source frame that starts as near to one output frame
// as its neighbour does lands on either side, and the two programs break
// such ties differently; with a picture that starts later than the sound
// (MPEG-TS), clippress's output frames start with the picture and ffmpeg's
// with the container's clock. Either shifts a few frames against the
// reference, which the PSNR would count as loss.
std::vector<Source> Sources() {
  using sourcefixtures::Pattern;
  std::vector<Source> sources;
  auto add = [&](const char* kind, int w, int h, int fps, int seconds, const char* container, const char* encoder,
                 bool quick) -> sourcefixtures::SourceSpec& {
    sourcefixtures::SourceSpec spec;
    spec.width = w;
    spec.height = h;
    spec.frameRate = {fps, 1};
    spec.frames = fps * seconds;
    spec.audioRate = 48000;
    spec.container = container;
    spec.videoEncoder = encoder;
    sources.push_back({kind, spec, quick});
    return sources.back().spec;
  };
  add("1280x720 30 fps 60 s, MPEG-4 Part 2 + AAC in MP4", 1280, 720, 30, 60, "mp4", nullptr, true);
  add("1280x720 30 fps 15 s, H.264 + AAC in MP4", 1280, 720, 30, 15, "mp4", "libx264", false);
  add("1280x720 30 fps 15 s, fine noise (many bits), MPEG-4 Part 2 + AAC in MP4", 1280, 720, 30, 15, "mp4", nullptr,
      false)
      .pattern = Pattern::Noise;
  add("854x480 30 fps 30 s, H.264 + AAC in MP4", 854, 480, 30, 30, "mp4", "libx264", false);
  add("1920x1080 24 fps 15 s, MPEG-4 Part 2 + AAC in MP4", 1920, 1080, 24, 15, "mp4", nullptr, false);
  return sources;
}

struct Usage {
  double wall = 0, cpu = 0, peakMiB = 0;
  double others = 0;  // the cores that other processes kept busy meanwhile
};

// CPU seconds the whole machine has spent busy since it started.
double MachineBusySeconds() {
  QFile file(QStringLiteral("/proc/stat"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = file.readLine().simplified().split(' ');  // "cpu user nice system idle iowait ..."
  double busy = 0;
  for (qsizetype i = 1; i < fields.size(); ++i)
    if (i != 4 && i != 5) busy += fields[i].toDouble();
  return busy / double(sysconf(_SC_CLK_TCK));
}

// Runs the program to its end with its output thrown away; false when it
// cannot start or fails. Times and peak memory are the child's own.
bool RunProgram(const QStringList& args, Usage& usage) {
  std::vector<QByteArray> bytes;
  for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double busyBefore = MachineBusySeconds();
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return false;
  int status = 0;
  rusage r{};
  if (wait4(pid, &status, 0, &r) != pid) return false;
  usage.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  usage.cpu = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  usage.peakMiB = double(r.ru_maxrss) / 1024;
  usage.others = std::max(0.0, MachineBusySeconds() - busyBefore - usage.cpu) / usage.wall;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).section(' ', 0, 2) : QStringLiteral("?");
}

struct Contender {
  const char* name;
  QStringList args;
  QString videoStream;  // the MPEG-1 stream the PSNR is measured on
  std::vector<Usage> runs;
  qint64 videoBytes = 0, fileBytes = 0;
  double psnrY = 0, psnrAll = 0;

  // The fastest wall-clock and CPU times of the runs that other processes
  // left alone (of all runs when none was), and the largest peak of all.
  Usage best() const {
    const bool anyQuiet = std::any_of(runs.begin(), runs.end(), [](const Usage& u) { return IsQuiet(u); });
    Usage b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), 0, 0};
    for (const Usage& u : runs) {
      b.peakMiB = std::max(b.peakMiB, u.peakMiB);
      if (anyQuiet && !IsQuiet(u)) continue;
      if (u.wall < b.wall) b.others = u.others;
      b.wall = std::min(b.wall, u.wall);
      b.cpu = std::min(b.cpu, u.cpu);
    }
    return b;
  }
  static bool IsQuiet(const Usage& u) { return u.others < kQuietCores; }
};

QStringList FfmpegArgs(const QString& ffmpeg, const QString& source, const QString& video, const QString& audio) {
  QStringList args{ffmpeg, "-nostdin", "-y", "-i", source};
  args << QStringList{"-map", "0:v", "-vf", kFitChain, "-fps_mode", "passthrough"}
       << QStringList{"-c:v", "mpeg1video", "-b:v", "256k", "-maxrate", "256k", "-bufsize", "128k"}
       << QStringList{"-g", "15", "-bf", "0", "-flags", "+cgop", "-sc_threshold", "1000000000"}
       << QStringList{"-f", "mpeg1video", video};
  args << QStringList{"-map", "0:a", "-c:a", "mp2", "-ar", "32000", "-ac", "2", "-b:a", "128k", "-f", "mp2", audio};
  return args;
}

// Cuts the video stream out of a DPG at the header's offsets.
bool ExtractDpgVideo(const QString& dpg, const QString& to) {
  QFile in(dpg), out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = in.readAll();
  if (bytes.size() < kMovieSizeField + 4) return false;
  const qint64 start = dpgcheck::Word(bytes, kMovieStartField), size = dpgcheck::Word(bytes, kMovieSizeField);
  if (start + size > bytes.size()) return false;
  return out.write(bytes.constData() + start, size) == size;
}

// The PSNR (luma, and all planes) of an MPEG-1 stream against the source put
// through the fitting chain, by the ffmpeg program's psnr filter.
bool MeasurePsnr(const QString& ffmpeg, const QString& stream, const QString& source, double& y, double& all) {
  QProcess p;
  p.start(ffmpeg, {"-nostdin", "-hide_banner", "-i", stream, "-i", source, "-filter_complex",
                   QStringLiteral("[1:v]%1[ref];[0:v][ref]psnr").arg(kFitChain), "-f", "null", "-"});
  if (!p.waitForFinished(-1) || p.exitCode() != 0) return false;
  const QString log = QString::fromUtf8(p.readAllStandardError());
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("PSNR y:([0-9.]+) .* average:([0-9.]+)")).match(log);
  if (!m.hasMatch()) return false;
  y = m.captured(1).toDouble();
  all = m.captured(2).toDouble();
  return true;
}

void PrintRow(const char* name, const Usage& b, const Contender& c) {
  std::printf("  %-16s %7.2f %7.2f %8.1f %11lld %11lld %7.2f %7.2f %7.2f\n", name, b.wall, b.cpu, b.peakMiB,
              static_cast<long long>(c.videoBytes), static_cast<long long>(c.fileBytes), c.psnrY, c.psnrAll, b.others);
}

// The source is made by a program of its own (this one, with --make-source):
// a child started from a larger process counts that process's memory as its
// own peak, so the bench stays small.
bool MakeSource(size_t index, const QString& path) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
          {QStringLiteral("--make-source"), QString::number(index), path});
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool Compare(size_t index, const QTemporaryDir& dir, const QString& ffmpeg, int runs) {
  const Source source = Sources().at(index);
  const QString clip = dir.filePath(QStringLiteral("source.") + (QString(source.spec.container) == "mpegts"
                                                                     ? QStringLiteral("ts")
                                                                     : QString(source.spec.container)));
  if (!MakeSource(index, clip)) {
    std::printf("%s cannot be made\n", source.kind);
    return false;
  }
  const QString dpg = dir.filePath("out.dpg"), m1v = dir.filePath("ffmpeg.m1v"), mp2 = dir.filePath("ffmpeg.mp2");
  Contender press{
      "clippress",
      {QStringLiteral(CLIPPRESS_BINARY), "--batch", "--settings", dir.filePath("none.ini"), "--output", dpg, clip},
      dir.filePath("clippress.m1v"),
      {}};
  Contender program{"ffmpeg program", FfmpegArgs(ffmpeg, clip, m1v, mp2), m1v, {}};
  std::printf("\n%s (load average before: %s)\n", source.kind, qPrintable(LoadAverage()));
  // In turn, the first of each round changing, so that neither always runs
  // on a machine the other has just warmed or heated.
  for (int round = 0; round < runs; ++round)
    for (int i = 0; i < 2; ++i) {
      Contender& c = (round + i) % 2 == 0 ? press : program;
      Usage u;
      if (!RunProgram(c.args, u)) {
        std::printf("  %s failed\n", c.name);
        return false;
      }
      c.runs.push_back(u);
    }
  if (!ExtractDpgVideo(dpg, press.videoStream)) return false;
  press.videoBytes = QFileInfo(press.videoStream).size();
  press.fileBytes = QFileInfo(dpg).size();
  program.videoBytes = QFileInfo(m1v).size();
  program.fileBytes = program.videoBytes + QFileInfo(mp2).size();
  for (Contender* c : {&press, &program})
    if (!MeasurePsnr(ffmpeg, c->videoStream, clip, c->psnrY, c->psnrAll)) {
      std::printf("  the PSNR of %s's video cannot be measured\n", c->name);
      return false;
    }
  const Usage a = press.best(), b = program.best();
  std::printf("  best of %d        wall s   CPU s peak MiB video bytes  file bytes  PSNR Y PSNR all  others\n", runs);
  PrintRow(press.name, a, press);
  PrintRow(program.name, b, program);
  std::printf("  %-16s %7.2f %7.2f %8.2f %11.3f %11s %+7.2f %+7.2f\n", "clippress/ffmpeg", a.wall / b.wall,
              a.cpu / b.cpu, a.peakMiB / b.peakMiB, double(press.videoBytes) / double(program.videoBytes), "",
              press.psnrY - program.psnrY, press.psnrAll - program.psnrAll);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && QByteArray(argv[1]) == "--make-source") {
    sourcefixtures::MakeSourceVideo(QString::fromLocal8Bit(argv[3]), Sources().at(size_t(std::atoi(argv[2]))).spec);
    return 0;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured, also into a file
  int runs = 3;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--runs" && i + 1 < argc)
      runs = std::max(1, QByteArray(argv[++i]).toInt());
    else if (arg == "--quick")
      quick = true;
    else {
      std::fprintf(stderr, "usage: clippress_bench [--runs N] [--quick]\n");
      return 2;
    }
  }
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) {
    std::fprintf(stderr, "no ffmpeg program (Debian package ffmpeg)\n");
    return 1;
  }
  QTemporaryDir dir;
  std::printf("clippress --batch against the ffmpeg program, the two in turn, best of %d\n", runs);
  std::printf("ffmpeg command:\n  %s\n",
              qPrintable(FfmpegArgs(QStringLiteral("ffmpeg"), "SOURCE", "out.m1v", "out.mp2").join(' ')));
  std::printf(
      "PSNR reference: SOURCE through -vf %s; ratios are clippress's figure over ffmpeg's; PSNR in dB, "
      "its difference clippress minus ffmpeg; times are the best of the runs during which other processes kept "
      "less than %.1f cores busy (of all runs when none was); others: the cores they kept busy during the fastest "
      "one\n",
      qPrintable(kFitChain), kQuietCores);
  bool ok = true;
  const std::vector<Source> sources = Sources();
  for (size_t i = 0; i < sources.size(); ++i)
    if (!quick || sources[i].quick) ok = Compare(i, dir, ffmpeg, runs) && ok;
  return ok ? 0 : 1;
}
