#include <gtest/gtest.h>

#include "core/settings.h"
#include "shell/custom_scene.h"
#include "shell/message_overlay.h"
#include "shell/popup.h"

using namespace shell;

namespace {

void fixed(const std::string&, float* w, float* h) {
  *w = 300;
  *h = 40;
}

void settle(MessageOverlay& o, double seconds) {
  for (double t = 0; t < seconds; t += 0.05) o.update(0.05, fixed);
}

}  // namespace

TEST(MessageOverlay, StacksNewestOnTopAndRestacksOnlyOnPress) {
  core::DebugLayerService layer;
  MessageOverlay o(&layer);
  layer.add_text("old");
  layer.all.front().life = 10;
  layer.add_text("new", "error");
  layer.all.front().life = 1;
  o.update(0, fixed);
  EXPECT_EQ(o.panels()[0].x.value, -305);  // right edge 5 left of the corner
  EXPECT_EQ(o.panels()[0].y.value, -60);   // just above the container
  settle(o, 0.6);
  auto y_of = [&](const std::string& text) {
    for (const auto& p : o.panels())
      if (p.text == text) return p.y.value;
    return -1.0;
  };
  EXPECT_EQ(y_of("new"), 5);
  EXPECT_EQ(y_of("old"), 65);
  // "new" expires by itself: "old" stays where it is while "new" slides out.
  settle(o, 1.0);
  EXPECT_EQ(layer.all.size(), 1u);
  EXPECT_EQ(y_of("old"), 65);

  layer.add_text("third");
  settle(o, 0.6);
  EXPECT_EQ(y_of("third"), 5);
  EXPECT_EQ(y_of("old"), 65);
  // Pressing "third" takes it out of the list at once and moves "old" up.
  EXPECT_TRUE(o.press(-150, 20));
  EXPECT_EQ(layer.all.size(), 1u);
  settle(o, 0.6);
  EXPECT_EQ(y_of("old"), 5);
  EXPECT_EQ(y_of("third"), -1.0);  // gone after its slide
  EXPECT_FALSE(o.press(-150, 500));
}

TEST(PopUp, FactoryTextsAndButtons) {
  PopUpHost host;
  PopUp* p = host.make_pop_up("tip", "数据", "");
  EXPECT_EQ(p->title_text, "数据");
  EXPECT_FALSE(p->ok_shown());
  EXPECT_TRUE(p->cancel_shown());
  EXPECT_EQ(p->cancel_text, "Cancel");
  EXPECT_EQ(p->type(), "tip");
}

TEST(PopUp, AnimatesBlocksInputAndFreesItself) {
  PopUpHost host;
  int confirmed = 0;
  PopUp* p = host.make_pop_up("tip", "删除谱面");
  p->ok_button.push_back([&] { ++confirmed; });
  EXPECT_TRUE(host.blocking());
  EXPECT_FLOAT_EQ(p->scale(), 1.3f);
  EXPECT_FLOAT_EQ(p->opacity(), 0.f);
  p->press_ok();  // during the opening: ignored
  EXPECT_EQ(confirmed, 0);
  host.advance(0.25);
  EXPECT_GT(p->opacity(), 0.5f);  // ease out: more than half way at half time
  host.advance(0.3);
  EXPECT_FALSE(host.blocking());
  EXPECT_FLOAT_EQ(p->scale(), 1.f);
  p->press_ok();
  EXPECT_EQ(confirmed, 1);
  EXPECT_TRUE(host.blocking());
  host.advance(0.2);
  p->open();  // reopening mid-close restarts the opening
  EXPECT_FLOAT_EQ(p->scale(), 1.3f);
  host.advance(0.6);
  EXPECT_TRUE(p->visible());
  EXPECT_TRUE(host.escape());  // Esc cancels
  host.advance(0.6);
  EXPECT_EQ(host.size(), 0u);
  EXPECT_FALSE(host.escape());
}

TEST(CustomScene, SlidesInAndOut) {
  CustomScene s;
  s.open();
  EXPECT_EQ(s.x(), 100);
  EXPECT_EQ(s.opacity(), 0);
  s.advance(0.3);
  EXPECT_FLOAT_EQ(s.opacity(), 1);
  s.advance(0.1);
  EXPECT_FLOAT_EQ(s.x(), 0);
  s.close();
  s.advance(0.41);
  EXPECT_FALSE(s.visible());
}
