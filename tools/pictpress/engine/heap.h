#pragma once
// A run allocates and frees large buffers over and over: each picture (36 MB
// for 12 megapixels) and its copies, and the deflate state of every tile
// (some 270 KB). By default the C library maps the large ones fresh from the
// system and hands freed memory back at once, so every picture and every tile
// pays again for page faults; that costs more than decoding and compressing.
// KeepHeapForRun makes freed memory stay in the process for reuse;
// ReleaseHeapAfterRun hands what is free back when a folder is done. Both are
// harmless to call more than once and do nothing outside the GNU C library.

void KeepHeapForRun();
void ReleaseHeapAfterRun();

// Keeps the heap for the lifetime of the object, releases it afterwards.
struct ScopedRunHeap {
  ScopedRunHeap() { KeepHeapForRun(); }
  ~ScopedRunHeap() { ReleaseHeapAfterRun(); }
  ScopedRunHeap(const ScopedRunHeap&) = delete;
  ScopedRunHeap& operator=(const ScopedRunHeap&) = delete;
};
