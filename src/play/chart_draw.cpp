/*
 * Turns the state of a play scene into draw commands, one visible line at a time: the line's
 * picture, then its notes grouped by kind, then its text. ChartDrawer keeps two caches between
 * frames, the sorted order of the lines and a Scan per line that tells where to begin and whether
 * the loop may stop early. Both hold raw pointers into the scene and rely on its edit revision to
 * notice changes. The HUD step is separate and copies a line's movement, colour and scale to the
 * element it carries.
 */
#include "play/chart_draw.h"

#include <algorithm>
#include <cmath>

namespace play {

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Notes far past the view's diagonal are skipped; holds are checked over their whole length.
bool off_view(const FrameTransform& tf, double ly, double length) {
  // The view's diagonal in chart units, which covers a line at any angle: 1920 by 1080 at zoom 0.5
  // gives about 2203 / 0.5 = 4406. The lower bound on zoom avoids dividing by zero.
  const double reach = std::hypot(tf.view_w, tf.view_h) / std::max(tf.zoom(), 1e-6);
  // length may be negative, so the two ends are put in order first.
  const double lo = std::min(ly, ly + length), hi = std::max(ly, ly + length);
  return hi < -reach || lo > reach;
}

}  // namespace

Rgba to_rgba(const core::Color& c) {
  // std::clamp lets NaN through, so a value that is not finite becomes 0; for alpha that hides the
  // item.
  auto f = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

// The name line.png means the built-in picture even if by_name has one too. The pointer is
// borrowed and ends up in sprite commands, so these pictures must live until the DrawList has been
// rendered.
const Picture* LinePictures::get(const std::string& name) const {
  if (name == "line.png") return builtin.get();
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second.get();
}

void ChartDrawer::carry_hud(Hud& hud, const core::PlayScene& ps) {
  hud.clear_carry();
  // If two lines name the same element, the later one in the list wins.
  for (const auto& lp : ps.lines_list) {
    const core::JudgeLine& line = *lp;
    if (!line.has_attach_ui) continue;
    auto it = hud.ui_objs.find(line.attach_ui_name);
    if (it == hud.ui_objs.end()) continue;
    HudElement& e = it->second;
    e.carried = true;
    e.carried_rest_x = line.attach_ui.pos_x;
    e.carried_rest_y = line.attach_ui.pos_y;
    // The offset is the distance from the rest position: rest x 100 and current x 130 give 30.
    e.offset_x = line.ui_x - line.attach_ui.pos_x;
    e.offset_y = line.ui_y - line.attach_ui.pos_y;
    e.tint = to_rgba(line.image_color);
    e.scale_x = line.scale_x;
    e.scale_y = line.scale_y;
  }
}

void ChartDrawer::check_scan(Scan& scan, const core::JudgeLine& line, std::uint64_t revision) {
  const auto& notes = line.notes;
  const core::Note* first = notes.empty() ? nullptr : notes.front().get();
  const core::Note* last = notes.empty() ? nullptr : notes.back().get();
  if (scan.count == notes.size() && scan.first == first && scan.last == last &&
      scan.revision == revision)
    return;
  // An edit may have unhit a note before the scan's start: scan from the top again.
  scan.count = notes.size();
  scan.first = first;
  scan.last = last;
  scan.start = 0;
  scan.revision = revision;
  scan.monotone = true;
  scan.min_speed = 0;
  double prev = -1e300;
  for (const auto& np : notes) {
    const core::Note& n = *np;
    if (!(n.speed > 0) || !std::isfinite(n.speed)) {
      scan.monotone = false;
      break;
    }
    // Puts notes of both sides and of different speeds on one scale: an above note at -600 with
    // speed 2 gives 300.
    const double f = (n.above ? -n.floor_position : n.floor_position) / n.speed;
    // Negated so that NaN also clears monotone. The 1e-6 allows for rounding.
    if (!(f >= prev - 1e-6)) {
      scan.monotone = false;
      break;
    }
    prev = f;
    scan.min_speed = scan.min_speed == 0 ? n.speed : std::min(scan.min_speed, n.speed);
  }
}

void ChartDrawer::draw(DrawList& out, const FrameTransform& tf, const core::PlayScene& ps,
                       const SkinService& skin, const LinePictures& pics, double now) {
  // Keep the drawing order cached; rebuild it when the scene was edited or a line's order key
  // changed.
  bool stale =
      order_.size() != ps.lines_list.size() || scene_ != &ps || revision_ != ps.edit_revision();
  // Equal sizes were checked above, so the index is valid in both lists. order_key_ stays in the
  // scene's order, not the sorted one.
  if (!stale)
    for (size_t i = 0; i < order_key_.size(); ++i)
      if (order_key_[i] != ps.lines_list[i]->z_order) {
        stale = true;
        break;
      }
  if (stale) {
    order_.clear();
    order_key_.clear();
    for (const auto& l : ps.lines_list) {
      order_.push_back(l.get());
      order_key_.push_back(l->z_order);
    }
    std::stable_sort(
        order_.begin(), order_.end(),
        [](const core::JudgeLine* a, const core::JudgeLine* b) { return a->z_order < b->z_order; });
    scene_ = &ps;
    revision_ = ps.edit_revision();
  }

  const double z = tf.zoom();
  const bool rewound = now < last_now_;
  last_now_ = now;
  // Scans are keyed by line address, which after an edit may belong to another line.
  if (stale) scans_.clear();
  for (const core::JudgeLine* lp : order_) {
    const core::JudgeLine& line = *lp;
    if (!line.visible) continue;
    const double cx = tf.world_x(line.position_x), cy = tf.world_y(line.position_y);
    if (line.image_visible) {
      const Picture* img = pics.get(line.line_texture);
      Rgba c = to_rgba(line.image_color);
      if (img && c.a > 0) {
        SpriteCmd& s = out.sprite();
        s.picture = img;
        s.sw = img->width;
        s.sh = img->height;
        s.cx = cx;
        s.cy = cy;
        // A negative scale gives a negative size, which the renderer draws as a mirrored picture.
        s.w = img->width * line.scale_x * z;
        s.h = img->height * line.scale_y * z;
        s.angle = line.angle;
        s.color = c;
      }
    }
    // Holds under taps under flicks under drags.
    // Cull before anything else: a huge chart has most of its notes far beyond the view.
    // The margin covers the tallest note image at its scale.
    for (auto& v : by_kind_) v.clear();
    const double reach = std::hypot(tf.view_w, tf.view_h) / std::max(z, 1e-6) + 400;
    Scan& scan = scans_[&line];
    check_scan(scan, line, ps.edit_revision());
    // When the clock has gone back, notes before start may be unhit again, so this line is scanned
    // from the top.
    if (rewound || !early_stop) scan.start = 0;
    const auto& notes = line.notes;
    // Hit notes before the first unhit one stay hit while the clock runs forward.
    while (scan.start < notes.size() && notes[scan.start]->hited &&
           notes[scan.start]->end_time_second <= now)
      ++scan.start;
    for (std::size_t i = scan.start; i < notes.size(); ++i) {
      const core::Note& n = *notes[i];
      if (n.hited) continue;
      if (scan.monotone && early_stop) {
        const double f = (n.above ? -n.floor_position : n.floor_position) / n.speed;
        // Later notes have no smaller f, apart from the rounding allowance, and a speed of at
        // least min_speed, so they count as beyond reach too. With f 5000, line position 1000 and
        // min_speed 0.8 the distance is 3200, more than the 2603 (2203 + 400) of a 1920 by 1080
        // view at zoom 1.
        if ((f - line.floor_position) * scan.min_speed > reach) break;
      }
      const double ly = n.local_y();
      if (n.is_hold()) {
        // Both directions are tried: a hold at 3000 with length 1000 stays in, as 2000 is within a
        // reach of 2603.
        const double len = std::abs(n.hold_length());
        if (std::min(ly, ly - len) > reach || std::max(ly, ly + len) < -reach) continue;
      } else if (ly > reach || ly < -reach) {
        continue;
      }
      if (!n.visible_at(now)) continue;
      // kind() must be from 1 to 4: the array has five slots and slot 0 is not drawn.
      by_kind_[n.kind()].push_back(&n);
    }
    for (int kind : {2, 1, 3, 4})
      for (const core::Note* n : by_kind_[kind]) draw_note(out, tf, line, *n, skin, ps.k());

    if (line.text_visible && !line.text.empty()) {
      TextCmd& t = out.text();
      t.text = capped_text(line.text);
      t.x = cx;
      t.y = cy;
      t.size = line_text_size * z;
      t.angle = line.angle;
      t.scale_x = line.scale_x;
      t.scale_y = line.scale_y;
      t.color = to_rgba(line.text_color);
    }
  }
}

void ChartDrawer::draw_note(DrawList& out, const FrameTransform& tf, const core::JudgeLine& line,
                            const core::Note& n, const SkinService& skin, double k) {
  const int kind = n.kind();
  const int m = n.is_multiple ? 1 : 0;
  const Picture* img = skin.textures[kind][m].get();
  if (!img) return;
  const Rgba color{1, 1, 1, std::isfinite(n.alpha) ? std::clamp(n.alpha, 0.0, 1.0) : 0.0};
  if (color.a <= 0) return;
  const double z = tf.zoom();
  const double lx = n.local_x(k);
  const double ly = n.local_y();
  const double sx = n.scale_x, sy = n.scale_y;
  const double dir = n.above ? -1.0 : 1.0;  // away from the line, screen y down
  const double yoff = n.y_offset * sy * (n.above ? 1.0 : -1.0);

  auto piece = [&](int src_y, int src_h, double centre_y, double height, bool flip) {
    // A skin may leave a piece without any rows, and then no sprite is added.
    if (src_h <= 0 || height == 0) return;
    double px, py;
    line.to_screen(lx, centre_y + yoff, px, py);
    SpriteCmd& s = out.sprite();
    s.picture = img;
    s.sx = 0;
    s.sy = src_y;
    s.sw = img->width;
    s.sh = src_h;
    s.cx = tf.world_x(px);
    s.cy = tf.world_y(py);
    s.w = img->width * sx * z;
    s.h = std::abs(height) * z;
    s.angle = line.angle;
    s.flip_v = flip;
    s.color = color;
  };

  if (!n.is_hold()) {
    if (off_view(tf, ly, 0)) return;
    piece(0, img->height, ly, img->height * sy, false);
    return;
  }
  // Hold: [tail | body | head] from the top of the image, cut by the skin.
  const int H = img->height;
  // The head is cut first and the tail gets what is left, so body is never negative. With H 200,
  // head 50 and tail 60 the body is 90; a head of 250 becomes 200 and leaves 0 for both others.
  const int head = std::clamp(skin.hold_atlas[m].head, 0, H);
  const int tail = std::clamp(skin.hold_atlas[m].tail, 0, H - head);
  const int body = H - head - tail;
  const double length = std::abs(n.hold_length());
  const double head_h = head * sy, tail_h = tail * sy;
  // Spans from the near end of the head to the far end of the tail. Above the line, with ly 0,
  // length 300, head 30 and tail 20, that is from 30 to -320.
  if (off_view(tf, ly - dir * head_h, dir * (length + tail_h + head_h))) return;
  // The image has its tail at the top, which is right for a note above the line; below it the
  // pieces are turned over.
  const bool flip = !n.above;
  // The body is drawn first and reaches under the tail and the head a little way.
  const double under_tail = tail > 0 ? seam_overlap : 0;
  const double under_head = n.head_shown && head > 0 ? seam_overlap : 0;
  // The centre moves by half the difference of the two overlaps. With length 300 and 1.5 at each
  // end, the centre is 150 and the height 303, so the body runs from -1.5 to 301.5 measured away
  // from ly.
  piece(tail, body, ly + dir * (length + under_tail - under_head) / 2,
        length + under_tail + under_head, flip);
  piece(0, tail, ly + dir * (length + tail_h / 2), tail_h, flip);
  // The head lies on the line's side of ly, so it adds to the hold's length instead of covering
  // it.
  if (n.head_shown) piece(H - head, head, ly - dir * head_h / 2, head_h, flip);
}

}  // namespace play
