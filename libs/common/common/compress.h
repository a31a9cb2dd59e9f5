#pragma once
// One in-memory buffer to one zlib stream (RFC 1950) at level 1: the fastest
// level's header, deflate data, Adler-32 of the input. Made by libdeflate.
#include <cstddef>
#include <cstdint>
#include <vector>

// The first output allocation for n input bytes: n + n/10 + 12 rounded up to
// a multiple of 256.
size_t CompressCapacity(size_t n);

// Compresses n bytes. zlibStatus receives a zlib status below zero when the
// stream could not be made (0 when it was); callers report it in their own words.
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t n, int* zlibStatus = nullptr);
