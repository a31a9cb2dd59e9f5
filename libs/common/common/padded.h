// SPDX-License-Identifier: MIT
#pragma once
// Padded compressed blocks of the background pack and the thumbnail cache: a
// 32-bit length, then a zlib stream padded with zero bytes to a multiple of 4.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/compress.h"
#include "common/lewriter.h"

struct TZLIB {
  int32_t SrcSize = 0;
  std::vector<uint8_t> SrcData;
  int32_t PackedSize = 0;  // a multiple of 4, or 0
  std::vector<uint8_t> PackedData;
};

// Fills PackedSize and PackedData from the source; throws ECompressionError
// (common/compress.h) when zlib fails.
void CompressPadded(TZLIB& z);

// Writes the block: PackedSize, the padded data, then zero bytes until the
// position is a multiple of 4.
void WritePaddedBlock(LEWriter& out, const TZLIB& z);
