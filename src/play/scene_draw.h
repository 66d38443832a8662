#pragma once
// Builders that turn the play state into a DrawList.
#include "play/draw_list.h"
#include "play/hit_effect.h"
#include "play/hud.h"
#include "play/view_fit.h"

namespace play {

// Maps game-area units and chart-screen units (relative to the view centre, y down) to view
// units, through the fitted game area and its zoom.
struct FrameTransform {
  double view_w = kChartHeight * 16 / 9, view_h = kChartHeight;
  ViewFit fit;

  static FrameTransform make(double view_size, double view_w, double view_h);
  double zoom() const { return fit.zoom; }
  double area_x(double u) const { return view_w / 2 + (u - fit.area.w / 2) * fit.zoom; }
  double area_y(double v) const { return view_h / 2 + (v - fit.area.h / 2) * fit.zoom; }
  double world_x(double x) const { return view_w / 2 + x * fit.zoom; }
  double world_y(double y) const { return view_h / 2 + y * fit.zoom; }
  // View units back to game-area units (pointer input).
  double to_area_x(double x) const { return (x - view_w / 2) / fit.zoom + fit.area.w / 2; }
  double to_area_y(double y) const { return (y - view_h / 2) / fit.zoom + fit.area.h / 2; }
};

struct HudPictures {
  const Picture* pause = nullptr;
  const Picture* skip = nullptr;
};

// Every live effect: its current cell of the effect grid and its particles.
void draw_effects(DrawList& out, const FrameTransform& tf, const HitEffectList& effects,
                  const Picture* grid, const Picture* particle);

// HUD elements with whatever carrying lines set, and the frame-rate text.
void draw_hud(DrawList& out, const FrameTransform& tf, const Hud& hud, const HudPictures& pics);
// The HUD, then the pause menu on top when it is open.
void draw_hud(DrawList& out, const FrameTransform& tf, const Hud& hud, const HudPictures& pics,
              const PauseMenu& pause);
// The pause menu (overlay items) when it is open.
void draw_pause_menu(DrawList& out, const PauseMenu& pause);

}  // namespace play
