// SPDX-License-Identifier: MIT
#include "colorpick.h"

#include <algorithm>

namespace {
constexpr int kWebStep = 51;  // the web colours' channel step: 0, 51, ..., 255
// Half of kWebStep rounded down, so the integer division in WebLimited goes to the nearest step:
// 25 gives 0 and 26 gives 51.
constexpr int kWebRound = 25;
}  // namespace

uint32_t HueBarColor(int y) {
  // Six legs of 255 steps over 256 rows: the one changing component moves
  // by 6 a row.
  constexpr int kLeg = 255;
  constexpr int kStepPerRow = 6;
  // Row 42 gives 252, still leg 0 with f = 252; row 43 gives 258, which is leg 1 with f = 3, so
  // the legs do not begin on whole multiples of a row.
  const int pos = y * kStepPerRow;
  const int leg = pos / kLeg, f = pos % kLeg;
  switch (leg) {
    case 0:
      return ColorOf(255, 0, f);  // red to magenta
    case 1:
      return ColorOf(255 - f, 0, 255);  // magenta to blue
    case 2:
      return ColorOf(0, f, 255);  // blue to cyan
    case 3:
      return ColorOf(0, 255, 255 - f);  // cyan to green
    case 4:
      return ColorOf(f, 255, 0);  // green to yellow
    case 5:
      return ColorOf(255, 255 - f, 0);  // yellow to red
    // Row 255 gives 255 * 6 = 1530, exactly six full legs, so it lands here with leg = 6 and
    // closes the circle.
    default:
      return ColorOf(255, 0, 0);  // red again
  }
}

// For 0-255 the result stays within a byte: 255 gives (255 + 25) / 51 = 5, back to 255.
int WebLimited(int channel) { return ((channel + kWebRound) / kWebStep) * kWebStep; }

uint32_t PickSquareColor(uint32_t base, int x, int y, bool webLimit) {
  const int channel[3] = {RedOf(base), GreenOf(base), BlueOf(base)};
  int v[3];
  for (int c = 0; c < 3; ++c) {
    // Both divisions truncate, and for inputs of 0-255 the ramp stays in 0-255. A channel of 100
    // at x = 128 gives 50 + 127 = 177; at y = 128 that becomes 177 * 127 / 255 = 88.
    const int ramp = (channel[c] * x) / 255 + (255 - x);  // white to the colour
    v[c] = (ramp * (255 - y)) / 255;                      // and down to black
    // Reduced last, after both ramps, so the drawn pixel itself is a web colour whatever the base
    // is: 88 becomes 102.
    if (webLimit) v[c] = WebLimited(v[c]);
  }
  return ColorOf(v[0], v[1], v[2]);
}

// Each item must keep six digits and one space before its name, because NamedColorValue and
// NamedColorName cut by position. The list is built on the first call and lives until the program
// ends, so the reference stays valid.
const QStringList& NamedColorItems() {
  static const QStringList items = {
      QStringLiteral("6666CC ラベンダー"),   QStringLiteral("6699FF 水色"),
      QStringLiteral("336633 抹茶"),         QStringLiteral("669966 ユーカリ"),
      QStringLiteral("66CC66 ひすい"),       QStringLiteral("FFFF66 すいせん"),
      QStringLiteral("FFCC66 サンゴ"),       QStringLiteral("CC3366 チューリップ"),
      QStringLiteral("CC66CC ライラック"),   QStringLiteral("9966CC すみれ"),
      QStringLiteral("9999FF たそがれ"),     QStringLiteral("66CCCC そら"),
      QStringLiteral("66CC99 ミント"),       QStringLiteral("99CC66 オリーブ"),
      QStringLiteral("FFFF33 レモン"),       QStringLiteral("FF9966 オーロラピンク"),
      QStringLiteral("FF6666 ももいろ"),     QStringLiteral("CC6699 ぶどう"),
      QStringLiteral("6600CC バイオレット"), QStringLiteral("0033CC あお"),
      QStringLiteral("006666 あおみどり"),   QStringLiteral("339933 みどり"),
      QStringLiteral("99CC00 わさび"),       QStringLiteral("FFFF00 きいろ"),
      QStringLiteral("FF6600 オレンジ"),     QStringLiteral("FF3300 にんじん"),
      QStringLiteral("FF0033 あか"),         QStringLiteral("660099 むらさき"),
      QStringLiteral("6633CC あおむらさき"), QStringLiteral("003399 あい色"),
      QStringLiteral("006633 ふかみどり"),   QStringLiteral("669900 くさ色"),
      QStringLiteral("CCCC00 そらまめ"),     QStringLiteral("FFCC00 なのはな"),
      QStringLiteral("FF9900 あんず"),       QStringLiteral("FF6633 しゅ色"),
      QStringLiteral("330000 こげちゃ"),     QStringLiteral("663333 コーヒー"),
      QStringLiteral("996633 カプチーノ"),   QStringLiteral("CC9966 ミルクティ"),
      QStringLiteral("FFCC99 はだ色"),       QStringLiteral("FF9933 ピーナッツ"),
      QStringLiteral("CC6600 キャラメル"),   QStringLiteral("CC3300 れんが色"),
      QStringLiteral("FF3333 べに"),         QStringLiteral("FFFFFF まっ白"),
      QStringLiteral("CCCCCC くも色"),       QStringLiteral("999999 けむり色"),
      QStringLiteral("666666 ねずみ色"),     QStringLiteral("333333 すみ色"),
      QStringLiteral("000000 まっ黒"),
  };
  return items;
}

uint32_t NamedColorValue(const QString& item) {
  // "FF6600" is rearranged to "0066FF", which leaves red's FF in the low byte. Text that is not
  // hexadecimal gives 0, the same value as black.
  const QString bgr = item.mid(4, 2) + item.mid(2, 2) + item.mid(0, 2);
  return bgr.toUInt(nullptr, 16);
}

QString NamedColorName(const QString& item) { return item.mid(7); }

// The whole 32-bit value is compared, so a colour with anything in its top byte matches no item.
// With equal colours the first item would win.
int NamedColorIndex(uint32_t color) {
  const QStringList& items = NamedColorItems();
  const auto found =
      std::find_if(items.begin(), items.end(), [color](const QString& item) { return NamedColorValue(item) == color; });
  return found == items.end() ? -1 : int(found - items.begin());
}

std::optional<uint32_t> ParseManualColor(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  // The cut comes before the check, so whatever follows the sixth digit is ignored, and the value
  // cannot exceed 0xFFFFFF.
  const QString number = (text.startsWith(u'$') ? text : u'$' + text).left(7);
  const QString digits = number.mid(1);
  // A lone "$" ends here.
  if (digits.isEmpty()) return std::nullopt;
  bool isNumber = false;
  const uint32_t value = digits.toUInt(&isNumber, 16);
  // toUInt would also take blanks around the digits and a "0x" in front.
  const bool onlyDigits = std::all_of(digits.begin(), digits.end(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
  if (!isNumber || !onlyDigits) return std::nullopt;
  return value;
}

// The padding lets ParseManualColor read a 24-bit colour back unchanged: 0xFF gives "$0000FF".
QString ColorLabelText(uint32_t color) {
  return u'$' + QStringLiteral("%1").arg(color, 6, 16, QLatin1Char('0')).toUpper();
}
