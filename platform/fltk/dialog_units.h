// Dialog units to pixels: the dialog font is FLTK's sans font at the size whose metrics come
// closest to the 8-point dialog font's base units (6 by 13 pixels), and a horizontal unit is a
// quarter of its average character width, a vertical unit an eighth of its height.
#pragma once

#include <functional>

namespace vandrel::fltk {

// What the font offers at one pixel size: average width of A-Z a-z and the line height.
struct FontMetrics {
  double averageWidth = 0;
  int height = 0;
};

// Base units of the dialog font the template was laid out for.
constexpr double kBaseUnitWidth = 6.0;
constexpr int kBaseUnitHeight = 13;
// Sizes tried when looking for the dialog font.
constexpr int kSmallestFontSize = 6;
constexpr int kLargestFontSize = 40;

// The size in [kSmallestFontSize, kLargestFontSize] whose metrics are nearest to the base units
// (sum of both distances; the smaller size on a tie).
int PickDialogFontSize(const std::function<FontMetrics(int size)>& measure);

class DialogUnits {
 public:
  DialogUnits() = default;
  explicit DialogUnits(const FontMetrics& font) : font_(font) {}

  // Rounded to the nearest pixel, as Windows converts dialog units.
  int X(int units) const;
  int Y(int units) const;
  const FontMetrics& Font() const { return font_; }

 private:
  FontMetrics font_{kBaseUnitWidth, kBaseUnitHeight};
};

}  // namespace vandrel::fltk
