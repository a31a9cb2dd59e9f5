// SPDX-License-Identifier: MIT
#pragma once
// A run allocates and frees large buffers over and over: each picture (36 MB
// for 12 megapixels) and its copies, and the deflate state of every tile
// (some 270 KB). By default the C library maps the large ones fresh from the
// system and hands freed memory back at once, so every picture and every tile
// pays again for page faults; that costs more than decoding and compressing.
// KeepHeapForRun makes freed memory stay in the process for reuse: it sets
// the C library's thresholds for the whole process, so the program calls it
// once when it starts (the window and batch mode), never per run.
// ReleaseHeapAfterRun hands what is free back when a folder is done. Both do
// nothing outside the GNU C library.

void KeepHeapForRun();
void ReleaseHeapAfterRun();

// Hands the free heap back when the object goes (the end of a folder).
struct ReleaseHeapAtEnd {
  ReleaseHeapAtEnd() = default;
  ~ReleaseHeapAtEnd() { ReleaseHeapAfterRun(); }
  ReleaseHeapAtEnd(const ReleaseHeapAtEnd&) = delete;
  ReleaseHeapAtEnd& operator=(const ReleaseHeapAtEnd&) = delete;
};
