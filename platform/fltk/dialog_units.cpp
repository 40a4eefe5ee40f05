// Choosing the dialog font's size from its metrics, and converting dialog units to pixels as
// Windows does (rounding to the nearest pixel).
#include "platform/fltk/dialog_units.h"

#include <cmath>

namespace vandrel::fltk {

namespace {

double DistanceToBaseUnits(const FontMetrics& metrics) {
  return std::fabs(metrics.averageWidth - kBaseUnitWidth) + std::abs(metrics.height - kBaseUnitHeight);
}

}  // namespace

int PickDialogFontSize(const std::function<FontMetrics(int size)>& measure) {
  int best = kSmallestFontSize;
  double bestDistance = DistanceToBaseUnits(measure(best));
  for (int size = kSmallestFontSize + 1; size <= kLargestFontSize; ++size) {
    double distance = DistanceToBaseUnits(measure(size));
    if (distance < bestDistance) {
      best = size;
      bestDistance = distance;
    }
  }
  return best;
}

int DialogUnits::X(int units) const { return static_cast<int>(std::lround(units * font_.averageWidth / 4.0)); }

int DialogUnits::Y(int units) const { return static_cast<int>(std::lround(units * font_.height / 8.0)); }

}  // namespace vandrel::fltk
