/*
 * Turns effects, HUD and pause menu into sprite, rectangle and text commands. Nothing is drawn
 * here: the functions append to a DrawList, and the order of the calls decides what lies on top.
 * Effects go through the transform's world coordinates and HUD elements through its area
 * coordinates, with sizes multiplied by the zoom. The pause menu takes no transform, so the camera
 * zoom leaves it alone.
 */
#include "play/scene_draw.h"

#include <algorithm>

namespace play {

namespace {

constexpr Rgba kParticleColor{0xFA / 255.0, 0xEA / 255.0, 0xB6 / 255.0, 1};

// Multiplies alpha as well, so a faded tint also fades the base colour.
Rgba times(const Rgba& a, const Rgba& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

FrameTransform FrameTransform::make(double view_size, double view_w, double view_h) {
  FrameTransform t;
  t.view_w = view_w;
  t.view_h = view_h;
  t.fit = fit_view(view_size, view_w, view_h, 320, 180);
  return t;
}

void draw_effects(DrawList& out, const FrameTransform& tf, const HitEffectList& effects,
                  const Picture* grid, const Picture* particle) {
  const EffectTiming& t = effects.timing();
  const double scale = effects.scale() * tf.zoom();
  for (const HitEffect& e : effects.live()) {
    const double cx = tf.world_x(e.x), cy = tf.world_y(e.y);
    if (grid && t.columns > 0 && t.rows > 0) {
      // Whole-number division: pixels left over at the right and bottom edges of the grid belong
      // to no cell.
      const int cw = grid->width / t.columns, ch = grid->height / t.rows;
      const int cell = t.cell_at(e.age);
      SpriteCmd& s = out.sprite();
      s.picture = grid;
      // Cells are numbered row by row: with 5 columns, cell 7 lies in column 2 of row 1.
      s.sx = (cell % t.columns) * cw;
      s.sy = (cell / t.columns) * ch;
      s.sw = cw;
      s.sh = ch;
      s.cx = cx;
      s.cy = cy;
      s.w = cw * scale;
      s.h = ch * scale;
    }
    // A zero width would divide by zero in the height below. It skips just the particles, so the
    // grid pictures of the remaining effects are still added.
    if (!particle || particle->width <= 0) continue;
    for (size_t i = 0; i < e.angles.size(); ++i) {
      ParticleState p = particle_at(e.cos_a[i], e.sin_a[i], e.age, scale);
      if (p.alpha <= 0) continue;
      SpriteCmd& s = out.sprite();
      s.picture = particle;
      s.sw = particle->width;
      s.sh = particle->height;
      s.cx = cx + p.dx;
      s.cy = cy + p.dy;
      s.w = p.width;
      // Height follows from the width, keeping the picture's proportions.
      s.h = p.width * particle->height / particle->width;
      s.color = kParticleColor;
      s.color.a = p.alpha;
    }
  }
}

// The menu is added last so that it covers the HUD.
void draw_hud(DrawList& out, const FrameTransform& tf, const Hud& hud, const HudPictures& pics,
              const PauseMenu& pause) {
  draw_hud(out, tf, hud, pics);
  draw_pause_menu(out, pause);
}

void draw_hud(DrawList& out, const FrameTransform& tf, const Hud& hud, const HudPictures& pics) {
  const double z = tf.zoom();
  auto text_of = [&](const char* name) {
    const HudElement& e = hud.at(name);
    if (!e.visible || e.text.empty()) return;
    TextCmd& t = out.text();
    t.text = capped_text(e.text);
    t.anchor = e.anchor;
    // Moves from the element's centre to the edge the text is anchored at: centre 300 and width
    // 200 give 200 for Left and 400 for Right. This is done in area units, before the zoom
    // applies.
    double x = e.centre_x();
    if (e.anchor == Anchor::Left) x -= e.rect.w / 2;
    if (e.anchor == Anchor::Right) x += e.rect.w / 2;
    t.x = tf.area_x(x);
    t.y = tf.area_y(e.centre_y());
    t.size = e.text_size * z;
    t.scale_x = e.scale_x;
    t.scale_y = e.scale_y;
    t.color = e.tint;
  };

  // Progress bar: a faint track and the played part.
  const HudElement& bar = hud.at("bar");
  if (bar.visible) {
    // A mirrored element has a negative scale; the absolute value keeps the bar's size positive.
    const double bw = bar.rect.w * std::abs(bar.scale_x), bh = bar.rect.h * std::abs(bar.scale_y);
    const double x0 = tf.area_x(bar.centre_x() - bw / 2), y0 = tf.area_y(bar.centre_y() - bh / 2);
    Rgba track = times({1, 1, 1, 0.18}, bar.tint);
    out.rect({x0, y0, bw * z, bh * z}, track);
    // Progress is a percentage, so 37.5 fills 0.375 of the track; the clamp keeps the fill inside
    // it.
    const double f = std::clamp(hud.progress / 100.0, 0.0, 1.0);
    out.rect({x0, y0, bw * z * f, bh * z}, times({1, 1, 1, 0.85}, bar.tint));
  }

  auto icon = [&](const Picture* pic, double cx, double cy, double w, double h, const Rgba& c) {
    // Without a picture a faint rectangle marks the button's place, so it can still be found.
    if (!pic) {
      out.rect({tf.area_x(cx - w / 2), tf.area_y(cy - h / 2), w * z, h * z},
               times({1, 1, 1, 0.4}, c));
      return;
    }
    SpriteCmd& s = out.sprite();
    s.picture = pic;
    s.sw = pic->width;
    s.sh = pic->height;
    s.cx = tf.area_x(cx);
    s.cy = tf.area_y(cy);
    s.w = w * z;
    s.h = h * z;
    s.color = c;
  };
  const HudElement& p = hud.at("pause");
  if (p.visible)
    icon(pics.pause, p.centre_x(), p.centre_y(), p.rect.w * p.scale_x, p.rect.h * p.scale_y,
         p.tint);
  icon(pics.skip, hud.skip_button.cx(), hud.skip_button.cy(), hud.skip_button.w, hud.skip_button.h,
       {});

  for (const char* n : {"combonumber", "combo", "score", "name", "level"}) text_of(n);

  TextCmd& fps = out.text();
  fps.text = hud.fps_text;
  fps.anchor = Anchor::Left;
  fps.x = tf.area_x(24);
  fps.y = tf.area_y(hud.area_h - 116);
  fps.size = 24 * z;
  fps.color = {1, 1, 1, 0.7};
}

// Adds nothing while the menu is closed. Positions come straight from the menu's own layout, and
// each command is flagged as overlay.
void draw_pause_menu(DrawList& out, const PauseMenu& pause) {
  if (pause.open) {
    out.rect(pause.panel, {0, 0, 0, 0.6}, true);
    TextCmd& title = out.text();
    title.text = "暂停";
    title.x = pause.buttons[0].cx();
    title.y = pause.buttons[0].y - 70;
    title.size = 64;
    title.overlay = true;
    for (int i = 0; i < 3; ++i) {
      // The first button is slightly more opaque, which sets it apart from the other two.
      out.rect(pause.buttons[i], {0.98, 0.92, 0.71, i == 0 ? 0.95 : 0.8}, true);
      TextCmd& t = out.text();
      t.text = PauseMenu::labels()[i];
      t.x = pause.buttons[i].cx();
      t.y = pause.buttons[i].cy();
      t.size = 46;
      t.color = {0.12, 0.1, 0.08, 1};
      t.overlay = true;
    }
  }
}

}  // namespace play
