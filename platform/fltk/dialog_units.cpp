// Choosing the dialog font's size from its metrics, and converting dialog units to pixels as
// Windows does (rounding to the nearest pixel); the desktop's scale for HiDPI screens.
#include "platform/fltk/dialog_units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace vandrel::fltk {

namespace {

double DistanceToBaseUnits(const FontMetrics& metrics) {
  return std::fabs(metrics.averageWidth - kBaseUnitWidth) + std::abs(metrics.height - kBaseUnitHeight);
}

// A positive number and nothing else (blanks around it aside).
std::optional<double> PositiveNumber(std::string_view text) {
  const std::string value(text);
  const char* start = value.c_str();
  char* end = nullptr;
  const double number = std::strtod(start, &end);
  if (end == start) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(number) || number <= 0) return std::nullopt;
  return number;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of "Xft.dpi" in resource lines ("Xft.dpi:\t192"); the last one counts, as in xrdb.
std::optional<double> XftDpi(std::string_view resources) {
  std::optional<double> dpi;
  while (!resources.empty()) {
    const std::size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    resources.remove_prefix(std::min(end + 1, resources.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
    if (auto value = PositiveNumber(Trimmed(line.substr(colon + 1)))) dpi = value;
  }
  return dpi;
}

}  // namespace

double DesktopScale(std::string_view xResources, const std::function<const char*(const char* name)>& environment) {
  auto fromEnvironment = [&](const char* name) -> std::optional<double> {
    const char* value = environment(name);
    if (value == nullptr) return std::nullopt;
    return PositiveNumber(Trimmed(value));
  };
  std::optional<double> scale = fromEnvironment("VANDREL_SCALE");
  if (!scale) {
    if (auto dpi = XftDpi(xResources)) scale = *dpi / 96.0;
  }
  if (!scale) scale = fromEnvironment("GDK_SCALE");
  if (!scale) scale = fromEnvironment("QT_SCALE_FACTOR");
  return std::clamp(scale.value_or(1.0), kSmallestScale, kLargestScale);
}

int ScaledFontSize(int size, double scale) { return std::max(1, static_cast<int>(std::lround(size * scale))); }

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

int DialogUnits::X(int units) const {
  return static_cast<int>(std::lround(units * font_.averageWidth * scale_ / 4.0));
}

int DialogUnits::Y(int units) const { return static_cast<int>(std::lround(units * font_.height * scale_ / 8.0)); }

int DialogUnits::Scaled(int pixels) const { return static_cast<int>(std::lround(pixels * scale_)); }

}  // namespace vandrel::fltk
