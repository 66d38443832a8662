#pragma once
// A cubic Bézier path through points with in and out handles, baked into short straight pieces
// so that points can be found by arc length.
#include <cstddef>
#include <vector>

namespace editor {

struct Vec2 {
  double x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
  friend bool operator==(const Vec2&, const Vec2&) = default;
};
double distance(Vec2 a, Vec2 b);

// Where the preview stands on the editor screen: a point in preview units (screen units from the
// view's centre, as lines are placed) times `scale`, plus `centre`, is a screen pixel.
struct PreviewPlacement {
  Vec2 centre;
  double scale = 1;
  Vec2 to_screen(Vec2 p) const { return centre + p * scale; }
  Vec2 to_preview(Vec2 s) const { return (s - centre) * (scale != 0 ? 1 / scale : 1.0); }
};

class BezierPath {
 public:
  // Baked pieces are at most about this long.
  explicit BezierPath(double bake_interval = 2.0) : interval_(bake_interval) {}

  void clear();
  // `in` and `out` are the handles relative to the point.
  void add_point(Vec2 p, Vec2 in = {}, Vec2 out = {});
  std::size_t point_count() const { return pts_.size(); }
  Vec2 point(std::size_t i) const { return pts_[i].p; }

  // Point of segment i (from point i to i + 1) at curve parameter t.
  Vec2 interpolate(std::size_t i, double t) const;
  double baked_length() const;
  // Arc length at which the path passes through point i.
  double point_offset(std::size_t i) const;
  // The point at arc length `offset`, clamped to the path.
  Vec2 sample_baked(double offset) const;
  const std::vector<Vec2>& baked_points() const;

 private:
  struct Knot {
    Vec2 p, in, out;
  };
  void bake() const;

  double interval_;
  std::vector<Knot> pts_;
  mutable bool dirty_ = true;
  mutable std::vector<Vec2> baked_;
  mutable std::vector<double> lengths_;    // arc length at each baked point
  mutable std::vector<std::size_t> knot_;  // baked index of each point
};

}  // namespace editor
