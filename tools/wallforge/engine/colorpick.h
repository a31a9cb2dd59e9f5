// SPDX-License-Identifier: MIT
#pragma once
// The arithmetic of the pastel colour's picker: the hue bar, the square of
// one hue (optionally reduced to the 216 web colours), the named colours and
// the manual entry of a BBGGRR value. Colours are 0x00BBGGRR values, red in
// the low byte, as the settings file and the pastel filter hold them. The
// picker window draws what these give.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

inline constexpr int kHueBarHeight = 256;
inline constexpr int kPickSquareSide = 256;

inline int RedOf(uint32_t c) { return int(c & 0xFF); }
inline int GreenOf(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int BlueOf(uint32_t c) { return int((c >> 16) & 0xFF); }
inline uint32_t ColorOf(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// Row y (0-255) of the hue bar: one fully saturated colour at full
// brightness, running red, magenta, blue, cyan, green, yellow and back to red
// (rows 0 and 255 are both pure red).
uint32_t HueBarColor(int y);

// A channel reduced to the nearest web step (0, 51, ..., 255).
int WebLimited(int channel);

// The pixel at column x, row y (0-255) of base's square: columns from white
// to base, rows from full brightness to black; webLimit reduces every
// channel with WebLimited.
uint32_t PickSquareColor(uint32_t base, int x, int y, bool webLimit);

// The named colours of the list, each "RRGGBB name".
const QStringList& NamedColorItems();
// An item's colour: its characters 5-6, 3-4 and 1-2 read as one hexadecimal
// number (blue, green, red), which puts red into the low byte.
uint32_t NamedColorValue(const QString& item);
// An item's name: the text from its eighth character on.
QString NamedColorName(const QString& item);
// The index of the item whose colour is color, or -1 when no item has it.
int NamedColorIndex(uint32_t color);

// The manual entry's reading of a text: "$" is put in front unless present,
// the first seven characters are read as a hexadecimal number. Nothing for an
// empty text or one that is not such a number.
std::optional<uint32_t> ParseManualColor(const QString& text);

// "$" and at least six upper-case hexadecimal digits (BBGGRR).
QString ColorLabelText(uint32_t color);
