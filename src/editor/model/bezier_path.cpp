/*
 * Adding a point only marks the path stale; the first query by arc length then cuts every segment
 * into straight pieces in bake() and keeps the result until the points change. The caches are
 * filled together: baked_ and lengths_ run in parallel, and knot_ holds the index in both at which
 * each original point sits. The const queries write these caches, so threads that share a path
 * need a lock even for reading.
 */
#include "editor/model/bezier_path.h"

#include <algorithm>
#include <cmath>

namespace editor {

double distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

void BezierPath::clear() {
  pts_.clear();
  dirty_ = true;
}

void BezierPath::add_point(Vec2 p, Vec2 in, Vec2 out) {
  pts_.push_back({p, in, out});
  dirty_ = true;
}

Vec2 BezierPath::interpolate(std::size_t i, double t) const {
  if (pts_.empty()) return {};
  if (i + 1 >= pts_.size()) return pts_.back().p;
  Vec2 p0 = pts_[i].p, p1 = p0 + pts_[i].out, p3 = pts_[i + 1].p, p2 = p3 + pts_[i + 1].in;
  double u = 1 - t;
  return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

void BezierPath::bake() const {
  if (!dirty_) return;
  dirty_ = false;
  baked_.clear();
  lengths_.clear();
  knot_.clear();
  if (pts_.empty()) return;
  baked_.push_back(pts_[0].p);
  lengths_.push_back(0);
  knot_.push_back(0);
  for (std::size_t i = 0; i + 1 < pts_.size(); ++i) {
    // The control polygon bounds the arc, so it sets how finely to cut.
    Vec2 p0 = pts_[i].p, p1 = p0 + pts_[i].out, p3 = pts_[i + 1].p, p2 = p3 + pts_[i + 1].in;
    double hull = distance(p0, p1) + distance(p1, p2) + distance(p2, p3);
    // With an interval of 2, a hull of 9 gives ceil(4.5) = 5 pieces. Coinciding points still get
    // one piece, so each point has its own knot; above 256 pieces the pieces grow longer instead.
    int pieces = std::clamp(static_cast<int>(std::ceil(hull / interval_)), 1, 256);
    for (int k = 1; k <= pieces; ++k) {
      Vec2 q = k == pieces ? p3 : interpolate(i, static_cast<double>(k) / pieces);
      lengths_.push_back(lengths_.back() + distance(baked_.back(), q));
      baked_.push_back(q);
    }
    knot_.push_back(baked_.size() - 1);
  }
}

double BezierPath::baked_length() const {
  bake();
  return lengths_.empty() ? 0 : lengths_.back();
}

double BezierPath::point_offset(std::size_t i) const {
  bake();
  if (knot_.empty()) return 0;
  return lengths_[knot_[std::min(i, knot_.size() - 1)]];
}

Vec2 BezierPath::sample_baked(double offset) const {
  bake();
  if (baked_.empty()) return {};
  // Written as a negation so that NaN also lands on the first point.
  if (!(offset > 0)) return baked_.front();
  if (offset >= lengths_.back()) return baked_.back();
  // The two returns above keep hi between 1 and the last index. With lengths 0, 2, 4 and offset 3,
  // hi is 2, lo is 1 and f is 0.5.
  auto it = std::upper_bound(lengths_.begin(), lengths_.end(), offset);
  std::size_t hi = static_cast<std::size_t>(it - lengths_.begin()), lo = hi - 1;
  double span = lengths_[hi] - lengths_[lo];
  double f = span > 0 ? (offset - lengths_[lo]) / span : 0;
  return baked_[lo] + (baked_[hi] - baked_[lo]) * f;
}

const std::vector<Vec2>& BezierPath::baked_points() const {
  bake();
  return baked_;
}

}  // namespace editor
