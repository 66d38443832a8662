#pragma once
// Flooring to a decimal grid in binary floating point: 517.059 * 1000 is 517058.99999999994, and a
// plain floor would write 517.058, so saving a saved chart again would change it. A product that
// lies within a few ulps of a whole number is that whole number.
#include <cmath>

namespace core {

inline double floor_snapped(double x) {
  double r = std::round(x);
  if (std::fabs(x - r) <= 1e-9 * std::fmax(1.0, std::fabs(r))) return r;
  return std::floor(x);
}

}  // namespace core
