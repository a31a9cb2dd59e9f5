// SPDX-License-Identifier: MIT
#pragma once
// The two 8x8 transforms of the customjpeg tile codec: the Arai-Agui-Nakajima
// factorisation with 8-bit fixed-point multipliers and plain arithmetic right
// shifts, as in the IJG library's fast integer transforms. Neither applies the
// per-frequency AAN scale factors; the codec quantises the scaled
// coefficients directly.
#include <cstdint>

// Marks a hot function of the codec that is built twice on x86-64: for the
// processors every build runs on, and for those with AVX2 (wider vectors, a
// 32-bit multiply of four values); the copy is picked when the program
// loads. Both copies do the same integer and floating-point operations (AVX2
// brings no fused multiply-add), so the output does not depend on the
// processor. clang (the fuzz targets' compiler) makes no plain symbol for a
// cloned function that other files can call, so its builds have one copy.
#if defined(__x86_64__) && !defined(__clang__)
#define AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define AVX2_CLONE
#endif

// Number of values in one 8x8 block, row-major (index 8 x row + column).
inline constexpr int kBlockSize = 64;

// Replaces 64 samples by their 64 coefficients; the DC coefficient (index 0)
// is the sum of the samples. The samples must fit in 16 bits (-32768..32767),
// where the fixed-point products fit in 32 bits; the codec's samples are
// pixel values with an offset.
void ForwardDct(int32_t* block);

// Replaces 64 coefficients by 64 samples; a block holding only a DC value d
// becomes 64 samples of d >> 6. No range limiting: callers clamp.
void InverseDct(int32_t* block);
