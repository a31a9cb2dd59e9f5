// SPDX-License-Identifier: MIT
#pragma once
// A deflate coder that codes every byte as a literal (RFC 1951): one final
// block with Huffman codes made for the block's own bytes, and no matches.
// Quantised transform coefficients hold almost no repeats for a match finder
// to find; what there is costs more in the match search, and in the literal
// code that matches dilute, than it saves: coded alone they give a smaller
// stream in a fraction of the time.
//
// The block is laid out as zlib lays out its own literal-only blocks: 257
// literal/length codes, two distance codes of one bit (no decoder meets a
// block without distance codes), code lengths of at most 15 bits and code
// length codes of at most 7.
#include <cstddef>
#include <cstdint>
#include <vector>

// The raw deflate data (no zlib header or checksum) of n bytes, appended to
// out; out's memory then has room for 8 bytes more.
void DeflateLiterals(const uint8_t* data, size_t n, std::vector<uint8_t>& out);

// Code lengths of an optimal prefix code for the symbols' frequencies,
// limited to maxLength bits. Symbols of frequency 0 get length 0, except
// that at least two symbols always get a length, so that the code is
// complete. The longest code of count symbols of which one is most frequent
// needs count - 1 bits; for count up to 2^maxLength every code fits.
// count <= 288 (the largest deflate alphabet).
void LimitedCodeLengths(const uint32_t* frequencies, int count, int maxLength, uint8_t* lengths);
