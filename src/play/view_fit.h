#pragma once
// Fitting the play view to the chosen aspect ratio ("view_size"), and the fitted camera that
// keeps a 1350 by 900 region in view.
namespace play {

constexpr double kChartWidth = 1920.0;
constexpr double kChartHeight = 1080.0;
constexpr double kChartAspect = kChartWidth / kChartHeight;

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double cx() const { return x + w / 2; }
  double cy() const { return y + h / 2; }
};

struct ViewFit {
  Rect area;        // the game area in view units, centred in the view
  double zoom = 1;  // view units per game-area unit that make the area fit the view
};

// The game area for aspect `value` in a view of view_w by view_h, at least min_w by min_h.
ViewFit fit_view(double value, double view_w, double view_h, double min_w = 0, double min_h = 0);

// k = min(view_w / 1350, view_h / 900); the camera's zoom is 1 / k.
double fitted_camera_zoom(double view_w, double view_h);

// Horizontal chart scale k = value / (1920 / 1080).
inline double chart_x_scale(double value) { return value / kChartAspect; }

}  // namespace play
