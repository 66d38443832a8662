#include "play/chart_draw.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "chart_fixture.h"
#include "core/beat_time.h"
#include "core/paths.h"
#include "core/settings.h"
#include "drawn_compare.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
  Fixture(const std::vector<playtest::NoteSpec>& notes) {
    dir = fs::temp_directory_path() / ("orvalith_chart_draw_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    playtest::write_chart(dir, notes);
    Path.reset();
    Path.current_chart = dir.string();
    Option.reset();
    Skins.reset();
    // Plain pictures: the drawer only reads sizes.
    for (int k = 1; k <= 4; ++k)
      for (int m = 0; m < 2; ++m) {
        auto p = std::make_shared<play::Picture>();
        p->width = 400;
        p->height = k == 2 ? 120 : 40;
        Skins.textures[k][m] = p;
      }
    Skins.hold_atlas = {play::HoldCuts{20, 30}, play::HoldCuts{20, 30}};
    ps.song = &clock;
    ok = ps.open().ok;
    tf = play::FrameTransform::make(1920.0 / 1080, 1920, 1080);
  }
  ~Fixture() { fs::remove_all(dir); }
  void at(double t) {
    clock.pos = t;
    ps.process(1.0 / 60);
  }
  fs::path dir;
  core::ScriptedClock clock;
  core::PlayScene ps;
  play::FrameTransform tf;
  bool ok = false;
};

std::vector<std::array<double, 4>> sprites(const play::DrawList& l) {
  std::vector<std::array<double, 4>> v;
  for (const auto& s : l.sprites) v.push_back({s.cx, s.cy, s.h, double(s.sy)});
  return v;
}

TEST(ChartDraw, StoppingAtTheFirstFarNoteDrawsTheSame) {
  // Many notes, most far above or below the view; holds, both sides, the clock moving on,
  // then jumping back.
  std::vector<playtest::NoteSpec> notes;
  for (int i = 0; i < 400; ++i)
    notes.push_back({double(4 + i), 1 + i % 4, i % 4 == 1 ? double(8 + i) : -1.0,
                     double(i % 9) * 100 - 400, i % 3 != 0});
  Fixture f(notes);
  ASSERT_TRUE(f.ok);
  play::ChartDrawer fast, full;
  full.early_stop = false;
  play::LinePictures pics;
  for (double t : {0.0, 0.5, 2.0, 2.1, 7.3, 20.0, 3.0, 0.2, 45.0, 60.0}) {
    f.at(t);
    play::DrawList a, b;
    fast.draw(a, f.tf, f.ps, Skins, pics, Game.current_time);
    full.draw(b, f.tf, f.ps, Skins, pics, Game.current_time);
    EXPECT_EQ(sprites(a), sprites(b)) << "t=" << t;
    EXPECT_FALSE(a.sprites.empty() && t < 40) << "t=" << t;
  }
}

// Edits made while the clock stands: the drawer that drew before them draws what a fresh load
// of the saved chart draws.
TEST(ChartDraw, EditsWhilePausedDrawWhatAFreshLoadDraws) {
  struct Case {
    const char* name;
    std::function<void(core::PlayScene&)> edit;
  };
  const std::vector<Case> cases = {
      {"hit note moved after the clock",
       [](core::PlayScene& ps) {
         core::NotePtr a = ps.notes_list[0];
         a->set_start_time({7, 0, 1});
         a->set_end_time({7, 0, 1});
         ps.lines_list[0]->reload_note(a);
       }},
      {"tempo halved",
       [](core::PlayScene& ps) {
         ASSERT_TRUE(ps.set_bpm_list({{{0, 0, 1}, 60.0}}));
       }},
      {"note added behind the clock",
       [](core::PlayScene& ps) {
         auto n = core::note_duplicate(*ps.notes_list[1]);
         n->set_start_time({0, 1, 4});
         n->set_end_time({0, 1, 4});
         ps.lines_list[0]->add_note(n);
       }},
      {"hit note removed", [](core::PlayScene& ps) { ps.remove_notes({ps.notes_list[0]}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f({{8, 1, -1, -200}, {24, 3, -1, 200}, {40, 4, -1, 0}});
    ASSERT_TRUE(f.ok);
    play::ChartDrawer d;
    play::LinePictures pics;
    f.at(0);
    f.at(2.0);
    play::DrawList before;
    d.draw(before, f.tf, f.ps, Skins, pics, Game.current_time);
    ASSERT_TRUE(f.ps.notes_list[0]->hited);
    f.clock.is_paused = true;
    c.edit(f.ps);
    EXPECT_EQ(playtest::compare_drawn_to_fresh(f.ps, d, Skins, pics, 2.0), "");
  }
}

TEST(ChartDraw, HoldPiecesAndSides) {
  for (bool above : {true, false}) {
    // A hold not yet reached.
    Fixture f({{16, 2, 24, -300, above}});
    ASSERT_TRUE(f.ok);
    f.at(1.0);
    play::ChartDrawer d;
    play::DrawList l;
    play::LinePictures pics;
    d.draw(l, f.tf, f.ps, Skins, pics, Game.current_time);
    ASSERT_EQ(l.sprites.size(), 3u);  // body, tail, head
    const double cy = f.tf.world_y(0);
    for (const auto& s : l.sprites) {
      EXPECT_EQ(s.cy < cy, above) << "drawn on its own side of the line";
      EXPECT_EQ(s.flip_v, !above);
    }
    // Source bands: body between the cuts, tail the top rows, head the bottom rows.
    EXPECT_EQ(l.sprites[0].sy, 20);
    EXPECT_EQ(l.sprites[0].sh, 70);
    EXPECT_EQ(l.sprites[1].sy, 0);
    EXPECT_EQ(l.sprites[2].sy, 90);
    // The tail lies beyond the body, the head between the body and the line.
    const double dir = above ? -1 : 1;
    EXPECT_GT(dir * (l.sprites[1].cy - l.sprites[0].cy), 0);
    EXPECT_LT(dir * (l.sprites[2].cy - l.sprites[0].cy), 0);
    // Body length is the travel between start and end, and it runs on under the tail and the
    // head (drawn after it), so no seam opens between them.
    const core::Note& n = *f.ps.notes_list[0];
    EXPECT_NEAR(l.sprites[0].h, std::abs(n.hold_length()) + 2 * d.seam_overlap, 1e-9);
    auto near_edge = [&](const play::SpriteCmd& s, double sign) { return s.cy + sign * s.h / 2; };
    EXPECT_GT(dir * (near_edge(l.sprites[0], dir) - near_edge(l.sprites[1], -dir)), 0.5);
    EXPECT_GT(dir * (near_edge(l.sprites[2], dir) - near_edge(l.sprites[0], -dir)), 0.5);
    // Held: pinned to the line, head hidden, body shrinking from the line outwards.
    f.at(2.5);
    play::DrawList held;
    d.draw(held, f.tf, f.ps, Skins, pics, Game.current_time);
    ASSERT_EQ(held.sprites.size(), 2u);
    EXPECT_LT(held.sprites[0].h, l.sprites[0].h);
    EXPECT_NEAR(held.sprites[0].cy - dir * held.sprites[0].h / 2, cy, 1e-6);
  }
}

TEST(ChartDraw, LongTextsAreCutWithAnEllipsis) {
  Fixture f(std::vector<playtest::NoteSpec>{{10}});
  ASSERT_TRUE(f.ok);
  f.at(1.0);
  const std::string huge(10 << 20, 'x');
  core::JudgeLine& line = *f.ps.lines_list[0];
  line.text_visible = true;
  line.text = huge;
  play::ChartDrawer d;
  play::LinePictures pics;
  play::DrawList l;
  d.draw(l, f.tf, f.ps, Skins, pics, Game.current_time);
  ASSERT_EQ(l.texts.size(), 1u);
  EXPECT_EQ(l.texts[0].text, std::string(play::kMaxDrawnChars, 'x') + "…");

  std::string cjk, cut;
  for (size_t i = 0; i < 1000; ++i) cjk += "谱";
  for (size_t i = 0; i < play::kMaxDrawnChars; ++i) cut += "谱";
  EXPECT_EQ(play::capped_text(cjk), cut + "…");
  EXPECT_EQ(play::capped_text(cut), cut);
  EXPECT_EQ(play::capped_text("短"), "短");
}

TEST(ChartDraw, LineImageColourAndHiding) {
  Fixture f(std::vector<playtest::NoteSpec>{{10}});
  ASSERT_TRUE(f.ok);
  play::LinePictures pics;
  auto img = std::make_shared<play::Picture>();
  img->width = 4000;
  img->height = 10;
  pics.builtin = img;
  play::ChartDrawer d;
  // From beat 1 the template layer's opacity is 1: the built-in image in the gold colour.
  f.at(1.0);
  play::DrawList l;
  d.draw(l, f.tf, f.ps, Skins, pics, Game.current_time);
  ASSERT_FALSE(l.sprites.empty());
  const play::SpriteCmd& line = l.sprites[0];
  EXPECT_EQ(line.picture, img.get());
  EXPECT_NEAR(line.color.r, 0xfa / 255.0, 1e-6);
  EXPECT_NEAR(line.color.g, 0xea / 255.0, 1e-6);
  EXPECT_NEAR(line.color.b, 0xb6 / 255.0, 1e-6);
  EXPECT_NEAR(line.color.a, 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(line.cx, f.tf.world_x(0));
  // Carrying an element or showing text hides the line's own image, not its notes.
  f.ps.lines_list[0]->hit_line = true;
  f.at(1.0 + 1.0 / 60);
  play::DrawList hidden;
  d.draw(hidden, f.tf, f.ps, Skins, pics, Game.current_time);
  for (const auto& s : hidden.sprites) EXPECT_NE(s.picture, img.get());
  EXPECT_FALSE(hidden.sprites.empty()) << "its note is still drawn";
}

}  // namespace
