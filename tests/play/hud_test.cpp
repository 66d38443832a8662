/*
 * Checks the HUD's state and hit testing without opening a window. Each test lays out a Hud for a
 * view size, changes its state and then reads element fields, asks whether a point hits a button,
 * or looks through the texts that draw_hud emits. Hit points are derived from the laid out
 * rectangles, so the tests do not depend on exact button positions.
 */
#include "play/hud.h"

#include <gtest/gtest.h>

#include "play/scene_draw.h"

namespace {

TEST(Hud, ComboShownFromThree) {
  play::Hud hud;
  hud.layout(1920, 1080);
  for (int combo : {0, 2, 3, 120}) {
    hud.set_combo(combo, "0000000");
    EXPECT_EQ(hud.at("combonumber").visible, combo >= 3) << combo;
    EXPECT_EQ(hud.at("combo").visible, combo >= 3) << combo;
    EXPECT_EQ(hud.at("combonumber").text, std::to_string(combo));
  }
  // Hidden elements draw no text; the score always does.
  hud.set_combo(2, "0285714");
  // An invisible element keeps its text, as the loop above shows, so hiding has to be checked on
  // the emitted list.
  play::DrawList list;
  play::draw_hud(list, play::FrameTransform::make(1920.0 / 1080, 1920, 1080), hud, {}, {});
  bool score = false, combo = false;
  for (const auto& t : list.texts) {
    score |= t.text == "0285714";
    combo |= t.text == "2" || t.text == "连击";
  }
  EXPECT_TRUE(score);
  EXPECT_FALSE(combo);
}

TEST(Hud, CarriedPauseButtonStillHitsWhereItIsDrawn) {
  play::Hud hud;
  hud.layout(1920, 1080);
  hud.load_ui_pos();
  play::HudElement& p = hud.at("pause");
  // Copied before the move, because p refers to the live element and its values change below.
  const double rx = p.pos_x, ry = p.pos_y;
  EXPECT_TRUE(hud.hits_pause(rx, ry));
  // A line moved it 500 units right.
  p.carried = true;
  p.carried_rest_x = rx;
  p.carried_rest_y = ry;
  p.offset_x = 500;
  EXPECT_FALSE(hud.hits_pause(rx, ry));
  EXPECT_TRUE(hud.hits_pause(rx + 500, ry));
  // A fresh fitting records new rest positions, but the line keeps the one it copied.
  hud.layout(1620, 1080);
  hud.load_ui_pos();
  // The rest position copied at carrying time plus the offset still decides the centre, so the
  // narrower layout does not shift it.
  EXPECT_DOUBLE_EQ(p.centre_x(), rx + 500);
}

TEST(Hud, ButtonsHitAtLeastTheGivenSize) {
  play::Hud hud;
  hud.layout(1920, 1080);
  hud.load_ui_pos();
  const play::HudElement& p = hud.at("pause");
  // half comes from the width but is used for the vertical cases too. With a minimum size of 2 *
  // half + 60 the hit area reaches half + 30 from the centre, so a point at half + 20 is inside.
  const double px = p.centre_x(), py = p.centre_y(), half = p.rect.w / 2;
  struct Case {
    double dx, dy, min_size;
    bool hit;
  } cases[] = {
      {0, 0, 0, true},
      {-half - 20, 0, 0, false},  // just beside the drawn button
      {-half - 20, 0, 2 * half + 60, true},
      {0, half + 20, 2 * half + 60, true},
      {0, half + 20, 2 * half, false},  // a size below the drawn one changes nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(hud.hits_pause(px + c.dx, py + c.dy, c.min_size), c.hit)
        << c.dx << "," << c.dy << " " << c.min_size;
  const play::Rect& k = hud.skip_button;
  // The point is k.h / 2 + 30 below the centre, while a minimum of k.h + 80 reaches k.h / 2 + 40.
  EXPECT_TRUE(hud.hits_skip(k.cx(), k.y + k.h + 30, k.h + 80));
  EXPECT_FALSE(hud.hits_skip(k.cx(), k.y + k.h + 30));
}

TEST(Hud, FpsTextAndPauseButtons) {
  play::Hud hud;
  hud.set_fps(59.6);
  EXPECT_EQ(hud.fps_text, "FPS: 60");
  play::PauseMenu menu;
  menu.layout(1920, 1080);
  EXPECT_EQ(menu.hit(menu.buttons[0].cx(), menu.buttons[0].cy()), play::PauseMenu::Action::None)
      << "closed menu takes no taps";
  menu.open = true;
  using A = play::PauseMenu::Action;
  const A want[3] = {A::Continue, A::Restart, A::Exit};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(menu.hit(menu.buttons[i].cx(), menu.buttons[i].cy()), want[i]);
  EXPECT_EQ(menu.hit(5, 5), A::None);
}

}  // namespace
