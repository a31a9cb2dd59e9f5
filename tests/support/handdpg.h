// SPDX-License-Identifier: MIT
#pragma once
// A DPG4 file laid out by hand: the header with the streams' places filled
// in from their sizes, the thumbnail, then the sound, the video and the GOP
// list one after another, as the writer lays them out.
#include <QByteArray>

#include "common/picture.h"
#include "dpgfile.h"

// layout gives the frames, the rate and the sound rate; its places and
// sizes are set here.
inline QByteArray HandLaidDpg(DpgLayout& layout, const Picture& thumbnail, const QByteArray& audio,
                              const QByteArray& video, const QByteArray& gops) {
  layout.audioStart = DpgStreamsStart(4);
  layout.audioSize = audio.size();
  layout.movieStart = layout.audioStart + layout.audioSize;
  layout.movieSize = video.size();
  layout.gopListStart = layout.movieStart + layout.movieSize;
  layout.gopListSize = gops.size();
  return DpgHeaderBytes(layout) + DpgThumbnailBytes(thumbnail) + audio + video + gops;
}
