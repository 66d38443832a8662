#include "core/note.h"

#include "core/judge_line.h"
#include "model_fixture.h"

using namespace core;
using fixture::chart;
using fixture::ev;
using fixture::line;
using fixture::ModelTest;
using fixture::note;
using nlohmann::json;

namespace {
struct Notes : ModelTest {
  PlayScene ps;
  void load(const json& c) {
    auto r = ps.load_chart(c);
    ASSERT_TRUE(r) << r.error;
  }
  void at(double t, double dt = 1.0 / 60) {
    Game.current_time = t;
    ps.update_model(dt);
  }
  // Runs frames from a to b at 60 per second.
  void run(double a, double b) {
    int n = static_cast<int>(std::round(std::abs(b - a) * 60));
    for (int i = 0; i <= n; ++i) at(a + (b - a) * i / std::max(n, 1));
  }
  Note& N(int i) { return *ps.notes_list[i]; }
};
json with_notes(json notes) { return line({}, {{"notes", notes}}); }
}  // namespace

TEST_F(Notes, TapIsHitAtItsTimeAndUnhitWhenScrubbedBack) {
  load(chart({with_notes({note(1, 2, 2), note(3, 3, 3)})}));
  EXPECT_EQ(ps.notes_num, 2);
  at(1.99);
  EXPECT_FALSE(N(0).hited);
  EXPECT_TRUE(N(0).visible_at(1.99));
  at(2.0);
  EXPECT_TRUE(N(0).hited);
  EXPECT_EQ(ps.combo, 1);
  EXPECT_EQ(ps.effects_started, 1u);
  EXPECT_EQ(ps.sounds_started, 1u);
  at(10);
  EXPECT_EQ(ps.combo, 2);
  at(0.5);  // one big step back
  EXPECT_EQ(ps.combo, 0);
  EXPECT_FALSE(N(0).hited || N(1).hited);
  EXPECT_EQ(ps.effects_started, 2u);  // unhitting makes nothing
}

TEST_F(Notes, HoldEffectsSoundAndCount) {
  Game.bpm = 60;  // repeat every 20/60 s
  load(chart({with_notes({note(2, 1, 2)})}));
  at(0.9);
  at(1.0);
  EXPECT_EQ(ps.effects_started, 1u);
  EXPECT_EQ(ps.sounds_started, 1u);
  EXPECT_TRUE(N(0).held());
  EXPECT_EQ(N(0).local_y(), 0.0);
  at(1.0 + 1.0 / 60);
  EXPECT_EQ(ps.effects_started, 2u);  // the first frame and the next
  EXPECT_EQ(ps.combo, 0);             // counted only at the end
  for (int i = 2; i <= 59; ++i) at(1.0 + i / 60.0);
  // Then one every 20 frames of 1/60 s: at frames 21 and 41.
  EXPECT_EQ(ps.effects_started, 4u);
  EXPECT_EQ(ps.sounds_started, 1u);
  at(2.0);
  EXPECT_TRUE(N(0).hited);
  EXPECT_EQ(ps.combo, 1);

  // Back to its middle: un-counted, pinned again on the next frame.
  at(1.5);
  EXPECT_FALSE(N(0).hited);
  EXPECT_EQ(ps.combo, 0);
  at(1.5);
  EXPECT_TRUE(N(0).held());
  // Before its start: head back, on its path again.
  at(0.5);
  EXPECT_TRUE(N(0).head_shown);
  EXPECT_FALSE(N(0).held());
  EXPECT_LT(N(0).local_y(), 0.0);  // above the line
}

// A seek crosses every note in one frame; what it leaves must be what playing frame by frame
// leaves, with one effect and one sound per real note crossed, in time order, past the queue's
// limit only counted.
TEST_F(Notes, SeeksLeaveWhatSteppingLeaves) {
  json a = json::array(), b = json::array();
  json fake_tap = note(1, 2, 2), fake_hold = note(2, 3, 6);
  fake_tap["fake"] = true;
  fake_hold["fake"] = true;
  a.push_back(note(1, 1, 1));
  a.push_back(note(2, 2, 5));  // a hold the seek back lands in
  a.push_back(fake_tap);
  a.push_back(fake_hold);
  a.push_back(note(3, 4, 4));
  a.push_back(note(2, 7, 7));  // a hold of no length
  b.push_back(note(4, 2, 2));
  b.push_back(note(2, 4.5, 8, false));
  for (int i = 0; i < 4200; ++i) b.push_back(note(1, 9 + i * 0.0005, 9 + i * 0.0005));
  const json c = chart({with_notes(a), with_notes(b)});
  const int real = 4200 + 6;
  load(c);

  // Another scene played frame by frame from `from` to `to`.
  auto stepped = [&](std::vector<std::pair<double, double>> runs) {
    auto s = std::make_unique<PlayScene>();
    EXPECT_TRUE(s->load_chart(c));
    for (auto [from, to] : runs) {
      int n = std::max(1, static_cast<int>(std::round(std::abs(to - from) * 60)));
      for (int i = 0; i <= n; ++i) {
        Game.current_time = from + (to - from) * i / n;
        s->update_model(1.0 / 60);
      }
    }
    return s;
  };
  auto same_state = [&](const PlayScene& ref, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(ps.combo, ref.combo);
    EXPECT_EQ(ps.score_text, ref.score_text);
    EXPECT_EQ(ps.combo_visible, ref.combo_visible);
    ASSERT_EQ(ps.notes_list.size(), ref.notes_list.size());
    for (std::size_t i = 0; i < ps.notes_list.size(); ++i) {
      const Note &x = *ps.notes_list[i], &y = *ref.notes_list[i];
      ASSERT_EQ(x.start_time_second, y.start_time_second);
      EXPECT_EQ(x.hited, y.hited) << i;
      EXPECT_EQ(x.held(), y.held()) << i;
      EXPECT_EQ(x.head_shown, y.head_shown) << i;
    }
  };

  at(0);
  at(12);
  same_state(*stepped({{0, 12}}), "forward over everything");
  EXPECT_EQ(ps.combo, real);
  EXPECT_EQ(ps.effects_started, static_cast<std::uint64_t>(real));
  EXPECT_EQ(ps.sounds_started, static_cast<std::uint64_t>(real));
  ASSERT_EQ(ps.effects.size(), PlayScene::max_queued);
  ASSERT_EQ(ps.sounds.size(), PlayScene::max_queued);
  for (std::size_t i = 0; i < ps.effects.size(); ++i) {
    const Note& n = *ps.effects[i].note;
    EXPECT_FALSE(n.fake);
    EXPECT_EQ(ps.sounds[i].note, &n);
    if (i > 0) {
      EXPECT_LE(ps.effects[i - 1].note->start_time_second, n.start_time_second) << i;
    }
    // Placed on its line as the line stands after the jump.
    double x = 0, y = 0;
    n.from_line_node->to_screen(n.position_x * ps.k(), 0, x, y);
    EXPECT_EQ(ps.effects[i].x, x);
    EXPECT_EQ(ps.effects[i].y, y);
  }

  // Back into the middle of two holds: a frame later they are pinned, as when played up to there.
  ps.effects.clear();
  ps.sounds.clear();
  at(4.75);
  at(4.75 + 1.0 / 60);
  same_state(*stepped({{0, 4.75}, {4.75 + 1.0 / 60, 4.75 + 1.0 / 60}}), "back into holds");
  EXPECT_EQ(ps.combo, 3);  // the tap, the drag and the flick
  int pinned = 0;
  for (auto& n : ps.notes_list) pinned += n->held() && !n->hited;
  EXPECT_EQ(pinned, 3);  // both real holds and the fake one

  // Back to the start from the end, as playing back to it.
  at(12);
  at(0);
  same_state(*stepped({{0, 12}, {12, 0}}), "back to the start");
  EXPECT_EQ(ps.combo, 0);
  EXPECT_EQ(ps.score_text, "0000000");
}

TEST_F(Notes, FakeNotesNeverCount) {
  json fake_tap = note(1, 1, 1);
  fake_tap["fake"] = true;
  json fake_hold = note(2, 1, 2);
  fake_hold["fake"] = 1;
  load(chart({with_notes({fake_tap, fake_hold})}));
  EXPECT_EQ(ps.notes_num, 0);
  EXPECT_EQ(ps.score_text, "0000000");
  run(0, 3);
  EXPECT_TRUE(N(0).hited && N(1).hited);
  EXPECT_FALSE(N(0).visible_at(3));
  EXPECT_EQ(ps.combo, 0);
  EXPECT_EQ(ps.effects_started, 0u);
  EXPECT_EQ(ps.sounds_started, 0u);
  ps.lines_list[0]->remove_note(ps.notes_list[0]);
  EXPECT_EQ(ps.combo, 0);
}

TEST_F(Notes, SilentWhilePaused) {
  load(chart({with_notes({note(1, 1, 1)})}));
  Note::make_effect_sound = false;
  run(0, 2);
  EXPECT_EQ(ps.combo, 1);
  EXPECT_EQ(ps.effects_started + ps.sounds_started, 0u);
}

TEST_F(Notes, SpeedAndSidesPlaceNotes) {
  load(chart({with_notes(
      {note(1, 2, 2, true, 1.0), note(1, 2.5, 2.5, true, 2.0), note(1, 2.75, 2.75, false)})}));
  // Distinct starts keep the file order here; same-second notes would stack to the front.
  for (auto& n : ps.notes_list) {
    n->set_start_time(ps.notes_list[0]->start_time);
    n->set_end_time(ps.notes_list[0]->start_time);
    ps.lines_list[0]->load_floor_pos_for(*n);
  }
  at(0);
  // Speed 10 lines: 1450 units a second; speed 2 starts twice as far.
  EXPECT_DOUBLE_EQ(N(0).local_y(), -2900);
  EXPECT_DOUBLE_EQ(N(1).local_y(), -5800);
  EXPECT_DOUBLE_EQ(N(2).local_y(), 2900);
  at(1);
  EXPECT_DOUBLE_EQ(N(0).local_y(), -1450);
  EXPECT_DOUBLE_EQ(N(1).local_y(), -2900);
  EXPECT_DOUBLE_EQ(N(2).local_y(), 1450);
  at(2 - 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(N(i).local_y(), 0, 1e-4);  // arrive together
  EXPECT_EQ(ps.lines_list[0]->NoteUp.speed_layers.size(), 2u);
}

TEST_F(Notes, HoldLengthAndVisibleTime) {
  json big = note(2, 1, 2);
  big["size"] = 2.0;
  json late = note(1, 5, 5);
  late["visible_time"] = 1.5;
  load(chart({with_notes({big, late})}));
  at(0);
  EXPECT_DOUBLE_EQ(N(0).hold_length(), 1450 * 2);  // twice its travel distance
  EXPECT_GT(N(0).body_scale_y(), 0);
  EXPECT_FALSE(N(1).visible_at(3.4));
  EXPECT_TRUE(N(1).visible_at(3.6));
  Note::global_size = 1.5;
  N(0).resize();
  EXPECT_DOUBLE_EQ(N(0).scale_x, 3.0);
  EXPECT_DOUBLE_EQ(N(0).scale_y, 2.0);  // global size never stretches a hold
}

TEST_F(Notes, FloorPositionsFollowEverySpeedLayer) {
  // Layer 0: speed 10 from 0 s; layer 1: speed 20 from 1 s. A note at 3 s.
  json l = line();
  l["events"].push_back({{"speed", {ev(1, 2, 20, 20)}}});
  l["notes"] = {note(1, 3, 3, false), note(2, -1, 0.5, false), note(1, -1, -1, false)};
  load(chart({l}));
  EXPECT_DOUBLE_EQ(ps.notes_list[2]->floor_position, 10 * 3 * 145 + 20 * 2 * 145);
  // A hold that starts before the first point extrapolates backwards at its value; a layer
  // whose first point comes after a note's end adds nothing.
  NotePtr hold = ps.notes_list[0]->type == 2 ? ps.notes_list[0] : ps.notes_list[1];
  NotePtr tap = hold == ps.notes_list[0] ? ps.notes_list[1] : ps.notes_list[0];
  EXPECT_DOUBLE_EQ(hold->floor_position, -10 * 145);
  EXPECT_DOUBLE_EQ(hold->end_floor_position, 10 * 0.5 * 145);
  EXPECT_DOUBLE_EQ(tap->floor_position, 0);
}

TEST_F(Notes, SortedListsAndMultiHitMarks) {
  json a = with_notes({note(1, 2, 2), note(4, 5, 5)});
  json b = with_notes({note(3, 2, 2), note(1, 1, 1)});
  load(chart({a, b}));
  ASSERT_EQ(ps.notes_list.size(), 4u);
  EXPECT_EQ(N(0).start_time_second, 1.0);
  EXPECT_TRUE(N(1).is_multiple && N(2).is_multiple);
  EXPECT_FALSE(N(0).is_multiple || N(3).is_multiple);
  // The flick came when the first note started at the same second, so it went in front.
  EXPECT_EQ(N(1).type, 3);
  EXPECT_EQ(N(2).type, 1);

  // Moving one away rechecks its old neighbours.
  auto& lb = *ps.lines_list[1];
  NotePtr flick = ps.notes_list[1];
  flick->set_start_time({4, 0, 1});
  flick->set_end_time({4, 0, 1});
  lb.reload_note(flick);
  EXPECT_FALSE(N(1).is_multiple);
  EXPECT_EQ(N(1).type, 1);
  EXPECT_FALSE(flick->is_multiple);

  // A note at the first note's start goes first; counts follow at once, score at next combo.
  NotePtr early = lb.add_note(note(1, 1, 1));
  ASSERT_TRUE(early);
  EXPECT_EQ(ps.notes_list.front(), early);
  EXPECT_TRUE(early->is_multiple);
  EXPECT_EQ(ps.notes_num, 5);
  ASSERT_TRUE(std::is_sorted(lb.notes.begin(), lb.notes.end(), [](auto& x, auto& y) {
    return x->start_time_second < y->start_time_second;
  }));
  lb.remove_note(early);
  EXPECT_EQ(ps.notes_num, 4);
  EXPECT_FALSE(ps.notes_list.front()->is_multiple);
}

TEST_F(Notes, NotesAddedWhileRunningAreUpdated) {
  load(chart({with_notes({note(1, 5, 5)})}));
  at(3);
  auto n = ps.lines_list[0]->add_note(note(1, 2, 2));
  at(3 + 1.0 / 60);
  EXPECT_TRUE(n->hited);
  EXPECT_EQ(ps.combo, 1);
}

TEST_F(Notes, MakeNoteOkAndDuplicate) {
  load(chart({with_notes({note(2, 3, 1), note(1, 2, 4)})}));
  auto& l = *ps.lines_list[0];
  NotePtr hold = ps.notes_list[1]->type == 2 ? ps.notes_list[1] : ps.notes_list[0];
  NotePtr tap = hold == ps.notes_list[0] ? ps.notes_list[1] : ps.notes_list[0];
  l.make_note_ok(hold);
  EXPECT_EQ(hold->start_time_second, 1.0);
  EXPECT_EQ(hold->end_time_second, 3.0);
  l.make_note_ok(tap);
  EXPECT_EQ(tap->end_time, tap->start_time);
  EXPECT_EQ(ps.notes_list.size(), 2u);

  auto copy = note_duplicate(*hold);
  EXPECT_EQ(copy->start_time, hold->start_time);
  EXPECT_EQ(copy->type, 2);
  EXPECT_EQ(copy->from_line_node, nullptr);
  json rec = note_to_record(*hold);
  EXPECT_EQ(rec.size(), 11u);
}

TEST_F(Notes, ComboAndScoreText) {
  struct Case {
    int notes, combo;
    const char* score;
    bool shown;
  } cases[] = {{3, 1, "0333333", false}, {7, 5, "0714285", true},  {7, 7, "1000000", true},
               {4, 2, "0500000", false}, {0, 0, "0000000", false}, {5, 3, "0600000", true}};
  for (auto& c : cases) {
    ps.notes_num = c.notes;
    ps.set_combo(c.combo);
    EXPECT_EQ(ps.score_text, c.score);
    EXPECT_EQ(ps.combo_visible, c.shown);
  }
}
