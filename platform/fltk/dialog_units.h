// Dialog units to pixels: the dialog font is FLTK's sans font at the size whose metrics come
// closest to the 8-point dialog font's base units (6 by 13 pixels), and a horizontal unit is a
// quarter of its average character width, a vertical unit an eighth of its height. On a desktop
// that asks for larger text (HiDPI), the font and every unit grow by the desktop's scale.
#pragma once

#include <functional>
#include <string_view>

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

// Scales outside this range are taken as its ends.
constexpr double kSmallestScale = 0.5;
constexpr double kLargestScale = 4.0;

// How much larger than at 96 dpi the desktop wants its text, found as GTK and Qt programs find
// it: $VANDREL_SCALE overrides; else "Xft.dpi" of the X resources (the text of the root window's
// RESOURCE_MANAGER) over 96; else $GDK_SCALE, else $QT_SCALE_FACTOR; else 1. A value that is not
// a positive number is passed over.
double DesktopScale(std::string_view xResources, const std::function<const char*(const char* name)>& environment);

// The dialog font's pixel size at a scale: the 96-dpi size, scaled and rounded.
int ScaledFontSize(int size, double scale);

class DialogUnits {
 public:
  DialogUnits() = default;
  // font: the metrics of the 96-dpi dialog font. At a scale, the units are those units scaled,
  // so that the layout is the 96-dpi one enlarged (a larger font's own metrics round differently).
  explicit DialogUnits(const FontMetrics& font, double scale = 1.0) : font_(font), scale_(scale) {}

  // Rounded to the nearest pixel, as Windows converts dialog units.
  int X(int units) const;
  int Y(int units) const;
  // The desktop's scale: pixel sizes that are not dialog units (scroll bars) follow it.
  double Scale() const { return scale_; }
  int Scaled(int pixels) const;

 private:
  FontMetrics font_{kBaseUnitWidth, kBaseUnitHeight};
  double scale_ = 1.0;
};

}  // namespace vandrel::fltk
