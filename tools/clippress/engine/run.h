// SPDX-License-Identifier: MIT
#pragma once
// One conversion: a video file that FFmpeg reads becomes a DPG file for the
// console. The window (on a worker thread) and batch mode drive the same run
// through PressHooks and a Messenger.
#include <QString>
#include "common/messages.h"
#include "common/runhooks.h"
#include "settings.h"

struct PressProgress {
  int64_t frames = 0;     // video frames encoded so far
  int64_t estimated = 0;  // the frames the source's announced length gives (0: unknown)
};

// What to convert and how.
struct PressJob {
  QString source;
  QString output;
  PressSettings settings;
};

// progress: as the video's frames are encoded; the cancel request is checked
// after every packet read.
using PressHooks = RunHooks<PressProgress>;

enum class PressOutcome {
  Written,    // the DPG file is complete
  Failed,     // bad input or a write error (reported); an older file of the name stays as it was
  Cancelled,  // stopped on request; an older file stays as it was
};

struct PressResult {
  QString source;
  QString output;
  PressOutcome outcome = PressOutcome::Failed;
  QString reason;  // why it failed, as reported
  int32_t frames = 0;
  double framesPerSecond = 0;
};

// Converts job.source into job.output. The file is written under a temporary name
// beside output and takes its name only when complete; the video stream is
// staged in a second temporary file there until the audio's length is known.
// A failure is reported through the messenger with the file's name.
PressResult PressClip(const PressJob& job, const PressHooks& hooks, Messenger& messenger);

// The DPG beside a source, or in folder when it is not empty: the source's
// name with the extension ".dpg".
QString DpgPathFor(const QString& source, const QString& folder);
