/*
 * Computes the largest game area of a given aspect inside a view, then the zoom needed if minimum
 * sizes push it past the edges.
 */
#include "play/view_fit.h"

#include <algorithm>
#include <cmath>

namespace play {

ViewFit fit_view(double value, double view_w, double view_h, double min_w, double min_h) {
  ViewFit f;
  if (!(view_w > 0) || !(view_h > 0) || !std::isfinite(view_w) || !std::isfinite(view_h)) return f;
  if (!(value > 0) || !std::isfinite(value)) value = 1.78;
  const double view_aspect = view_w / view_h;
  double w, h;
  // A 1920 by 1080 view with aspect 2 keeps width 1920 and gets height 960; aspect 1.5 keeps
  // height 1080 and gets width 1620.
  if (value > view_aspect) {
    w = view_w;
    h = kChartHeight / (value / kChartAspect * kChartWidth / view_w);
  } else {
    const double k = kChartHeight / view_h;
    w = (value / kChartAspect * kChartWidth) / k;
    h = view_h;
  }
  w = std::max(w, min_w);
  h = std::max(h, min_h);
  f.area = {(view_w - w) / 2, (view_h - h) / 2, w, h};
  // Stays 1 unless a minimum made a side larger than the view.
  f.zoom = std::min(view_w / w, view_h / h);
  return f;
}

double fitted_camera_zoom(double view_w, double view_h) {
  const double k = std::min(view_w / 1350.0, view_h / 900.0);
  return k > 0 ? 1.0 / k : 1.0;
}

}  // namespace play
