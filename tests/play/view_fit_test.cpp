/*
 * Checks how a picture of a given width-to-height ratio is centred in a view, and which camera
 * zoom goes with a view's size.
 */
#include "play/view_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewFit, AreaForAspect) {
  struct Case {
    double value, vw, vh;
    play::Rect area;
  };
  // A ratio of 2.0 in 1920x1080 fills the width: 1920 / 2 = 960 high, with (1080 - 960) / 2 = 60
  // above. A ratio of 1.5 fills the height: 1080 * 1.5 = 1620 wide, with 150 at each side.
  for (const Case& c : {
           Case{2.0, 1920, 1080, {0, 60, 1920, 960}},
           Case{1.5, 1920, 1080, {150, 0, 1620, 1080}},
           Case{1920.0 / 1080, 1920, 1080, {0, 0, 1920, 1080}},
           Case{1.78, 2160, 1080, {(2160 - 1.78 * 1080) / 2, 0, 1.78 * 1080, 1080}},
           Case{1.0, 800, 1200, {0, 200, 800, 800}},
       }) {
    play::ViewFit f = play::fit_view(c.value, c.vw, c.vh);
    EXPECT_NEAR(f.area.x, c.area.x, 1e-9) << c.value << " " << c.vw;
    EXPECT_NEAR(f.area.y, c.area.y, 1e-9) << c.value << " " << c.vw;
    EXPECT_NEAR(f.area.w, c.area.w, 1e-9) << c.value << " " << c.vw;
    EXPECT_NEAR(f.area.h, c.area.h, 1e-9) << c.value << " " << c.vw;
    EXPECT_NEAR(f.zoom, 1.0, 1e-12);
  }
}

TEST(ViewFit, MinimumSizeShrinksToFit) {
  // A tiny view: the area keeps its minimum size and the zoom makes it fit again.
  play::ViewFit f = play::fit_view(2.0, 200, 100, 400, 0);
  // The 200 wide view is below the minimum of 400, so x is (200 - 400) / 2 = -100 and the zoom 200
  // / 400.
  EXPECT_DOUBLE_EQ(f.area.w, 400);
  EXPECT_DOUBLE_EQ(f.area.x, -100);
  EXPECT_DOUBLE_EQ(f.zoom, 0.5);
  // Nonsense input never yields a non-finite area.
  play::ViewFit g = play::fit_view(0.0 / 0.0, 0, 100);
  EXPECT_EQ(g.area.w, 0);
  EXPECT_EQ(g.zoom, 1);
}

// The results match the larger of 1350 / width and 900 / height: for 1350x1800 these are 1.0 and
// 0.5.
TEST(ViewFit, FittedCameraKeeps1350By900InView) {
  EXPECT_DOUBLE_EQ(play::fitted_camera_zoom(2700, 1800), 0.5);
  EXPECT_DOUBLE_EQ(play::fitted_camera_zoom(1350, 1800), 1.0);
  EXPECT_DOUBLE_EQ(play::fitted_camera_zoom(2700, 900), 1.0);
}

}  // namespace
