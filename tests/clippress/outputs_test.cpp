// SPDX-License-Identifier: MIT
// Where a run's DPG files go: never over one of its videos (whatever the
// video is called, a link or another spelling of it included), never twice
// to one name, and each DPG moved to a free name reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "common/messages.h"
#include "common/mltext.h"
#include "outputs.h"

namespace {

// Checks where PlanOutputs sends the DPG files of a run, using small trees of empty files and
// links instead of real videos, so that just names and file identity count. A table row gives the
// tree, the request and the expected result; the parameterised test builds that tree in its
// temporary folder, makes full paths of the relative names, asks for the plan and compares paths,
// notes, refusal and shown messages. A second test pins the whole wording of the notes. Both
// choose English before planning, because they compare message text.
struct PlanCase {
  const char* name;
  std::vector<const char*> entries;                        // files made empty; a trailing "/" makes a folder
  std::vector<std::pair<const char*, const char*>> links;  // symbolic link, its target
  // Each pair has the new name first and the existing file second, as in links. The existing file
  // must also stand in entries, since a hard link cannot be made to a missing file.
  std::vector<std::pair<const char*, const char*>> hardLinks;
  // The order counts: outputs and renamed are matched to it by index, and of two videos wanting
  // one name the earlier gets it.
  std::vector<const char*> sources;
  const char* folder;                // "": beside each video
  const char* file;                  // "": no file named
  std::vector<const char*> outputs;  // expected; empty: refused
  std::vector<bool> renamed;         // which of them carry a note
};

// GoogleTest prints a failing parameter through this. The names hold spaces and punctuation, which
// test names may not, so the instantiation numbers its cases and the readable name appears here.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

const PlanCase kPlanCases[] = {
    {"distinct names keep theirs, an older DPG of the name included",
     {"a.mp4", "b.mkv", "a.dpg"},
     {},
     {},
     {"a.mp4", "b.mkv"},
     "",
     "",
     {"a.dpg", "b.dpg"},
     {false, false}},
    {"same name from two folders into one",
     {"a/clip.mp4", "b/clip.mp4", "out/"},
     {},
     {},
     {"a/clip.mp4", "b/clip.mp4"},
     "out",
     "",
     {"out/clip.dpg", "out/clip (2).dpg"},
     {false, true}},
    {"clip.mp4 beside clip.mkv",
     {"clip.mp4", "clip.mkv"},
     {},
     {},
     {"clip.mp4", "clip.mkv"},
     "",
     "",
     {"clip.dpg", "clip (2).dpg"},
     {false, true}},
    {"names that differ only in case are one name on a card",
     {"Clip.MP4", "clip.mkv"},
     {},
     {},
     {"Clip.MP4", "clip.mkv"},
     "",
     "",
     {"Clip.dpg", "clip (2).dpg"},
     {false, true}},
    {"three of one name",
     {"a/clip.mp4", "b/clip.avi", "c/clip.webm", "out/"},
     {},
     {},
     {"a/clip.mp4", "b/clip.avi", "c/clip.webm"},
     "out",
     "",
     {"out/clip.dpg", "out/clip (2).dpg", "out/clip (3).dpg"},
     {false, true, true}},
    {"a video named .dpg", {"clip.dpg"}, {}, {}, {"clip.dpg"}, "", "", {"clip (2).dpg"}, {true}},
    {"a video named .DPG in another case", {"Clip.DPG"}, {}, {}, {"Clip.DPG"}, "", "", {"Clip (2).dpg"}, {true}},
    {"a video named .dpg beside one whose DPG would take its name",
     {"clip.dpg", "clip.mp4"},
     {},
     {},
     {"clip.dpg", "clip.mp4"},
     "",
     "",
     {"clip (2).dpg", "clip (3).dpg"},
     {true, true}},
    {"the free name is a video too",
     {"clip.dpg", "clip (2).dpg"},
     {},
     {},
     {"clip.dpg", "clip (2).dpg"},
     "",
     "",
     {"clip (3).dpg", "clip (2) (2).dpg"},
     {true, true}},
    {"the output folder is a link to the videos' folder",
     {"videos/clip.dpg"},
     {{"out", "videos"}},
     {},
     {"videos/clip.dpg"},
     "out",
     "",
     {"out/clip (2).dpg"},
     {true}},
    {"a video that is a link named .dpg",
     {"clip.mp4"},
     {{"video.dpg", "clip.mp4"}},
     {},
     {"video.dpg"},
     "",
     "",
     {"video (2).dpg"},
     {true}},
    {"a named file", {"clip.mp4"}, {}, {}, {"clip.mp4"}, "", "named.dpg", {"named.dpg"}, {false}},
    {"--output X.dpg X.dpg", {"X.dpg"}, {}, {}, {"X.dpg"}, "", "X.dpg", {}, {}},
    {"--output naming the video in another spelling", {"X.dpg", "sub/"}, {}, {}, {"sub/../X.dpg"}, "", "X.dpg", {}, {}},
    {"--output naming a link to the video",
     {"clip.mp4"},
     {{"link.dpg", "clip.mp4"}},
     {},
     {"clip.mp4"},
     "",
     "link.dpg",
     {},
     {}},
    {"--output naming a hard link of the video",
     {"clip.mp4"},
     {},
     {{"copy.dpg", "clip.mp4"}},
     {"clip.mp4"},
     "",
     "copy.dpg",
     {},
     {}},
};

class OutputPlanning : public testing::TestWithParam<PlanCase> {
 protected:
  void SetUp() override { SetMLType(kMLEnglish); }
  // The joined path is not tidied up: sub/../X.dpg reaches the planner in that spelling, and a
  // trailing slash survives for Make to see.
  QString Path(const char* relative) const { return dir.filePath(QString::fromUtf8(relative)); }
  // Files come before links, because a hard link needs its target to exist. The return type is
  // void because the ASSERT macros leave the function with a plain return.
  void Make(const PlanCase& c) {
    for (const char* entry : c.entries) {
      const QString path = Path(entry);
      if (path.endsWith(u'/')) {
        ASSERT_TRUE(QDir().mkpath(path));
        continue;
      }
      // Parent folders are made on the way, so a/clip.mp4 needs no entry of its own for a/.
      ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << entry;
    }
    // QFile::link takes the target first and the link's name second, the reverse of the order in
    // the pair.
    for (const auto& [link, target] : c.links) ASSERT_TRUE(QFile::link(Path(target), Path(link))) << link;
    // Qt's QFile makes no hard links, hence the POSIX call. Both names then are the same file with
    // no link to follow, so comparing resolved paths would not show that they are one.
    for (const auto& [link, target] : c.hardLinks)
      ASSERT_EQ(::link(QFile::encodeName(Path(target)).constData(), QFile::encodeName(Path(link)).constData()), 0);
  }

  QTemporaryDir dir;
};

TEST_P(OutputPlanning, NoDpgReplacesAVideoOrAnotherDpgOfTheRun) {
  const PlanCase& c = GetParam();
  ASSERT_TRUE(dir.isValid());
  Make(c);
  OutputRequest request;
  for (const char* source : c.sources) request.sources << Path(source);
  if (*c.folder) request.folder = Path(c.folder);
  if (*c.file) request.file = Path(c.file);
  RecordingMessenger messenger;
  const OutputPlan plan = PlanOutputs(request, messenger);

  // A refusal comes back in the plan alone: no output is planned and nothing goes to the
  // messenger.
  if (c.outputs.empty()) {
    EXPECT_TRUE(plan.outputs.empty());
    EXPECT_TRUE(plan.refusal.contains(QString::fromUtf8(c.file) + " is one of the videos being converted"))
        << plan.refusal.toStdString();
    EXPECT_TRUE(messenger.shown.isEmpty());
    return;
  }
  EXPECT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
  // This must stop the test on a mismatch, as the loop below indexes plan.outputs by the expected
  // count.
  ASSERT_EQ(plan.outputs.size(), c.outputs.size());
  QStringList notes;
  for (size_t i = 0; i < c.outputs.size(); ++i) {
    const PlannedOutput& out = plan.outputs[i];
    EXPECT_EQ(out.path, Path(c.outputs[i]));
    EXPECT_EQ(!out.note.isEmpty(), c.renamed[i]) << c.outputs[i] << ": " << out.note.toStdString();
    if (out.note.isEmpty()) continue;
    // The note names the video and the name written.
    EXPECT_TRUE(out.note.startsWith(Path(c.sources[i]) + ": ")) << out.note.toStdString();
    EXPECT_TRUE(out.note.endsWith(", so its DPG is written as " + QFileInfo(out.path).fileName() + "."))
        << out.note.toStdString();
    notes << out.note;
  }
  // The messenger got exactly the notes, in the order of the videos, and nothing for a DPG that
  // kept its name.
  EXPECT_EQ(messenger.shown, notes);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputPlanning, testing::ValuesIn(kPlanCases));

TEST(OutputPlanningNotes, SayWhetherAVideoOrAnotherDpgHadTheName) {
  SetMLType(kMLEnglish);
  QTemporaryDir dir;
  for (const char* name : {"clip.dpg", "clip.mp4"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  RecordingMessenger messenger;
  // The two empty braces leave folder and file unset, so each DPG goes beside its video.
  const OutputPlan plan = PlanOutputs({{dir.filePath("clip.dpg"), dir.filePath("clip.mp4")}, {}, {}}, messenger);
  ASSERT_EQ(plan.outputs.size(), 2u);
  EXPECT_EQ(plan.outputs[0].note, dir.filePath("clip.dpg") +
                                      ": clip.dpg is one of the videos being converted, so its DPG is written as "
                                      "clip (2).dpg.");
  // clip.dpg is a video; the first free name after it went to the other video.
  EXPECT_EQ(plan.outputs[1].note, dir.filePath("clip.mp4") +
                                      ": clip.dpg is one of the videos being converted, so its DPG is written as "
                                      "clip (3).dpg.");
  // Here clip.dpg is on disk but not among the sources, so it may be replaced and the first entry
  // takes its name. The second entry then meets a name given out in this run, which the note words
  // differently.
  const OutputPlan twice = PlanOutputs({{dir.filePath("clip.mp4"), dir.filePath("clip.mp4")}, {}, {}}, messenger);
  ASSERT_EQ(twice.outputs.size(), 2u);
  EXPECT_EQ(twice.outputs[1].note,
            dir.filePath("clip.mp4") +
                ": clip.dpg is written for another video of this run, so its DPG is written as clip (2).dpg.");
}

}  // namespace
