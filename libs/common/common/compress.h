#pragma once
// One in-memory buffer to one zlib stream (RFC 1950) at level 1, window 15
// bits, memory level 8, default strategy.
#include <cstddef>
#include <cstdint>
#include <vector>

// The first output allocation for n input bytes: n + n/10 + 12 rounded up to
// a multiple of 256.
size_t CompressCapacity(size_t n);

// Compresses n bytes. zlibStatus receives the first status below zero that
// zlib reported (0 when none); callers report it in their own words.
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t n, int* zlibStatus = nullptr);
