// SPDX-License-Identifier: MIT
#pragma once
// Reading back the zlib streams (RFC 1950) that the console's files carry:
// every packed item of a package, a pack or a cache states the length it
// inflates to, so a reader sizes the output once and takes the stream only
// when it fills exactly that many bytes. A stream that ends early, runs on
// past the stated length or fails its Adler-32 is refused.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Inflates one zlib stream of packedSize bytes to exactly rawSize bytes.
// Trailing bytes behind the stream (the zero padding of a padded block) are
// allowed. nullopt with the reason in error (in English: it is read into the
// message of the file that holds it).
std::optional<std::vector<uint8_t>> InflateExactly(const uint8_t* packed, size_t packedSize, size_t rawSize,
                                                   QString* error);
