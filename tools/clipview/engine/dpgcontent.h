// SPDX-License-Identifier: MIT
#pragma once
// What lies behind a DPG header: the embedded thumbnail (a 256x192 picture of
// little-endian Pixel15 values right behind the "THM0" tag), the GOP list
// (per GOP two little-endian 32-bit values: the number of its first frame and
// the offset of its GOP header, start code 00 00 01 B8, in the video stream)
// and the pictures the video stream holds (one picture start code 00 00 01 00
// each). The player reads none of them; they tell whether a file's header
// agrees with its streams before it goes to the console.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/inputfile.h"
#include "common/pixel15image.h"
#include "dpg.h"

inline constexpr int kDpgThumbnailWidth = 256;
inline constexpr int kDpgThumbnailHeight = 192;
inline constexpr int kDpgGopEntryBytes = 8;

// The thumbnail of a file whose header has HasThumbnail set (magic from
// ReadDpgHeader); nullopt with error set when it is cut short.
std::optional<Pixel15Image> ReadDpgThumbnail(const ByteSource& source, uint32_t magic, const TDpgHeader& header,
                                             QString* error);

// The number of pictures in the video stream (its picture start codes), read
// in pieces of 1 MiB; stopped (nullopt) when stop returns true between pieces
// or when the stream does not lie inside the file.
std::optional<int64_t> CountDpgPictures(const ByteSource& source, const TDpgHeader& header,
                                        const std::function<bool()>& stop = {});

// Where the header disagrees with the streams, one sentence each (English):
// a video or sound stream outside the file, a frame count other than the
// pictures in the video stream, a GOP list outside the file or of a length
// that is no whole number of entries, entries out of order, beyond the frame
// count or pointing at no GOP header. Empty when everything agrees; nullopt
// when stopped.
std::optional<QStringList> DpgStreamDisagreements(const ByteSource& source, uint32_t magic, const TDpgHeader& header,
                                                  const std::function<bool()>& stop = {});
