// SPDX-License-Identifier: MIT
#pragma once
// Where a run's DPG files go, planned once for the whole run before the first
// file is converted (batch mode and the window alike), so that no DPG replaces
// a video of the run (a video renamed to .dpg, --output naming the video, a
// link to it) and no DPG of the run replaces another (two videos of one name
// converted into one folder, clip.mp4 beside clip.mkv).
//
// Two paths name the same file when they lead to one file (same device and
// inode), or when they differ at most in case within one folder: the console's
// cards are FAT, where Clip.dpg and clip.dpg are one name. A DPG whose name is
// taken is written as "NAME (2).dpg" (then (3)...), the first name free both
// of the run's videos and of its other DPG files; an older file of that name
// from an earlier run is replaced, as with any output.
#include <QString>
#include <QStringList>
#include <vector>

class Messenger;

struct OutputRequest {
  QStringList sources;  // the run's videos, in order
  QString folder;       // where the DPG files go; empty: each beside its video
  QString file;         // for a single video: its DPG's path as named (folder is then unused)
};

struct PlannedOutput {
  QString path;  // absolute
  QString note;  // why the DPG has another name than its video's, as reported; empty when it has not
};

struct OutputPlan {
  std::vector<PlannedOutput> outputs;  // one per source, in order; empty when refused
  QString refusal;                     // the named file is one of the videos: nothing may be written
};

// Plans the path of every source's DPG. Each DPG that takes a free name is
// reported through messenger (show) with the video's name, the name that was
// taken and the one written. A file named in request.file that is one of the
// videos is refused: no paths, and the refusal says why (not reported).
OutputPlan PlanOutputs(const OutputRequest& request, Messenger& messenger);
