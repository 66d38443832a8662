/*
 * Edits a loaded chart through its scene, lines and event layers, and checks that the result
 * equals a fresh load of its own save. The usual path is to build a chart in JSON, load it into
 * ps, run frames with at(), edit, then call compare_to_fresh, which steps ps and the reloaded copy
 * at one clock. Clock and tempo list live in the global Game and not in a scene, so a change to
 * either reaches both scenes. Other tests check what the edits return: refusals, repairs, counts
 * and listener calls.
 */
#include <functional>

#include "core/chart_file.h"
#include "core/judge_line.h"
#include "model_fixture.h"
#include "scene_compare.h"

using namespace core;
using fixture::chart;
using fixture::compare_to_fresh;
using fixture::ev;
using fixture::line;
using fixture::ModelTest;
using fixture::note;
using nlohmann::json;

namespace {

// One tempo entry from beat 0 at 120 beats a minute, so a beat lasts half a second and beat 2
// falls at 1.0 s.
json bpm120() { return json::array({json::array({json::array({0, 0, 1}), 120.0})}); }

// Holds one scene that a test may load again and again. An ASSERT inside load() leaves only
// load(), so after a failed load the test body still goes on.
struct Edits : ModelTest {
  PlayScene ps;
  void load(const json& c) {
    auto r = ps.load_chart(c);
    ASSERT_TRUE(r) << r.error;
  }
  // The clock is set before the frame runs, since the frame works out hits and placement for the
  // time in Game. It may jump forward or back.
  void at(double t) {
    Game.current_time = t;
    ps.update_model(1.0 / 60);
  }
  JudgeLine& L(int i) { return *ps.lines_list[i]; }
  // Start and end are beats. The note comes back unfiled with only its line number set, which
  // add_notes uses to pick the line; add_note is called on the line itself.
  NotePtr make(int type, double start, double end, int line_no = 0) {
    NotePtr n = note_from_json(note(type, start, end), 1.0);
    n->from_line = line_no;
    return n;
  }
};

json with_notes(json notes, json extra = json::object()) {
  extra["notes"] = notes;
  return line({}, extra);
}

}  // namespace

TEST_F(Edits, TwoScenesAliveAtOnceKeepTheirOwnNotes) {
  load(chart({with_notes({note(1, 1, 1)})}));
  {
    // The second scene is edited and destroyed before ps is edited, so a note list or count shared
    // between scenes would show below as a wrong number in ps.
    PlayScene other;
    ASSERT_TRUE(other.load_chart(chart({with_notes({note(1, 2, 2), note(1, 3, 3)})})));
    other.lines_list[0]->add_note(note_from_json(note(1, 4, 4), 1.0));
    EXPECT_EQ(other.notes_list.size(), 3u);
    EXPECT_EQ(other.notes_num, 3);
  }
  L(0).add_note(make(1, 2, 2));
  EXPECT_EQ(ps.notes_list.size(), 2u);
  EXPECT_EQ(ps.notes_num, 2);
  EXPECT_EQ(Game.PS, nullptr);  // nobody put a scene on screen
  EXPECT_EQ(compare_to_fresh(ps, 1.5), "");
}

// Each edit, made with the clock standing at `t` after a first frame there, must leave the scene
// as a fresh load of its save shows it at t.
TEST_F(Edits, AfterEachEditTheSceneEqualsAFreshLoadOfItsSave) {
  struct Case {
    const char* name;
    double t;
    std::function<void(Edits&)> edit;
  };
  const std::vector<Case> cases = {
      {"tap added behind the clock", 2.5, [](Edits& e) { e.L(0).add_note(e.make(1, 1.5, 1.5)); }},
      {"hit tap removed", 2.5, [](Edits& e) { e.L(0).remove_note(e.ps.notes_list[0]); }},
      {"hit tap removed and added back", 2.5,
       [](Edits& e) {
         NotePtr n = e.ps.notes_list[0];
         e.L(0).remove_note(n);
         e.L(0).add_note(n);
       }},
      {"hit tap moved after the clock", 2.5,
       [](Edits& e) {
         NotePtr n = e.ps.notes_list[0];
         n->set_start_time({4, 0, 1});
         n->set_end_time({4, 0, 1});
         e.L(0).reload_note(n);
       }},
      {"hold moved so the clock is inside it", 2.5,
       [](Edits& e) {
         NotePtr h = e.ps.lines_list[1]->notes[0];
         h->set_start_time({2, 0, 1});
         e.L(1).reload_note(h);
       }},
      {"batch of three added, one at a taken start", 2.5,
       [](Edits& e) {
         e.ps.add_notes({e.make(1, 2, 2, 0), e.make(4, 2.25, 2.25, 1), e.make(3, 6, 6, 1)});
       }},
      {"batch removed across lines", 3.5,
       [](Edits& e) {
         e.ps.remove_notes({e.ps.notes_list[0], e.ps.lines_list[1]->notes[0]});
       }},
      {"tempo halved: hit notes fall after the clock", 2.5,
       [](Edits& e) {
         // A beat now lasts 2 s, so the note at beat 2 moves to 4 s, past the clock at 2.5.
         ASSERT_TRUE(e.ps.set_bpm_list({{{0, 0, 1}, 30.0}}));
       }},
      {"tempo doubled mid-chart", 2.5,
       [](Edits& e) {
         // Beats up to 2 still take a second each and later ones half a second, so beat 3 falls at
         // 2.5 s, exactly on the clock.
         ASSERT_TRUE(e.ps.set_bpm_list({{{0, 0, 1}, 60.0}, {{2, 0, 1}, 120.0}}));
       }},
      {"speed event removed", 2.5,
       [](Edits& e) {
         EventLayer& l = *e.L(0).event_layers[0];
         l.remove_event(l.channel(Channel::undivided_speed)->list[0]);
         e.L(0).reload_speed();
       }},
      {"parent line deleted", 2.5, [](Edits& e) { ASSERT_TRUE(e.ps.delect_line(0).ok); }},
  };
  json speed = {ev(0, 2, 10, 20), ev(2, 8, 20, 5)};
  json base =
      chart({with_notes({note(1, 2, 2), note(3, 3, 3), note(4, 5, 5)}, {}),
             line({{"speed", speed}}, {{"parent", 0}, {"notes", {note(2, 1, 3), note(1, 3, 3)}}})});
  base["lines_list"][0]["events"][0]["speed"] = speed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tempo cases replace this global list, so it is put back before each load.
    Game.bpm_list = {{{0, 0, 1}, 60.0}};
    load(base);
    at(0);
    at(c.t);
    c.edit(*this);
    EXPECT_EQ(compare_to_fresh(ps, c.t), "");
    // And again once the clock moves on and back.
    at(c.t + 3);
    // compare_to_fresh moves the clock back itself. In these cases no note starts as early as 0.5
    // s, so whatever was hit at t + 3 must be unhit again.
    EXPECT_EQ(compare_to_fresh(ps, 0.5), "");
  }
}

TEST_F(Edits, TempoChangeUnhitsANoteTheClockHasNotReached) {
  load(chart({with_notes({note(1, 2, 2)})}, bpm120()));
  at(1.5);
  ASSERT_TRUE(ps.notes_list[0]->hited);
  // Beat 2 moves from 1.0 s to 2.0 s while the clock stays at 1.5, so the hit flag and the combo
  // it gave must both be taken back.
  ASSERT_TRUE(ps.set_bpm_list({{{0, 0, 1}, 60.0}}));
  at(1.5);
  EXPECT_DOUBLE_EQ(ps.notes_list[0]->start_time_second, 2.0);
  EXPECT_FALSE(ps.notes_list[0]->hited);
  EXPECT_EQ(ps.combo, 0);
}

TEST_F(Edits, ObjectsFiledAgainTakeTheCurrentTempo) {
  load(chart({line({{"position_x", {ev(0, 1, 0, 0)}}}, {{"notes", {note(1, 2, 2)}}})}, bpm120()));
  NotePtr n = ps.notes_list[0];
  EventLayer& layer = *L(0).event_layers[0];
  EventPtr e = layer.channel(Channel::x)->list.at(0);
  ASSERT_DOUBLE_EQ(n->start_time_second, 1.0);
  L(0).remove_note(n);
  layer.remove_event(e);
  // The tempo list changes while they are out of the chart (an undo after a tempo change).
  ASSERT_TRUE(ps.set_bpm_list({{{0, 0, 1}, 60.0}}));
  // Filing must work the seconds out again from the beats: the note at beat 2 goes from 1.0 s to
  // 2.0 s, the event's end at beat 1 from 0.5 s to 1.0 s.
  L(0).add_note(n);
  layer.add_event(e, Channel::x);
  EXPECT_DOUBLE_EQ(n->start_time_second, 2.0);
  EXPECT_DOUBLE_EQ(e->end_time_second, 1.0);  // beat 1
  EXPECT_EQ(compare_to_fresh(ps, 1.5), "");
}

TEST_F(Edits, RemovedHitNoteComesBackWithoutComboDrift) {
  load(chart({with_notes({note(1, 1, 1), note(1, 2, 2), note(2, 1, 5)})}));
  at(0);
  at(3);
  ASSERT_EQ(ps.combo, 2);
  // Tap and hold both start at beat 1, so their order in the list is a tie; each is picked by
  // type.
  NotePtr tap = ps.notes_list[0]->type == 1 ? ps.notes_list[0] : ps.notes_list[1];
  NotePtr hold = ps.lines_list[0]->notes[0]->type == 2 ? ps.lines_list[0]->notes[0]
                                                       : ps.lines_list[0]->notes[1];
  // Repeated because a combo that slipped by one on each removal and return would drift further
  // every round.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(L(0).remove_note(tap));
    // Removal clears the play state as well as the link to the line, so a note kept for later
    // brings no old hit back.
    EXPECT_FALSE(tap->hited);
    EXPECT_EQ(tap->from_line_node, nullptr);
    EXPECT_FALSE(L(0).remove_note(tap));  // twice: nothing
    ASSERT_TRUE(L(0).remove_note(hold));
    EXPECT_FALSE(hold->pinned || hold->hited);
    EXPECT_TRUE(hold->head_shown);
    EXPECT_EQ(ps.combo, 1);
    L(0).add_note(tap);
    L(0).add_note(hold);
    EXPECT_EQ(L(0).add_note(tap), nullptr);  // filed once only
    at(3);
    EXPECT_EQ(ps.combo, 2);
  }
  EXPECT_EQ(compare_to_fresh(ps, 3), "");
}

// Filing many at once gives the order filing them one by one gives, ties included.
TEST_F(Edits, BatchFilingMatchesOneByOne) {
  json c = chart({with_notes({note(1, 2, 2), note(1, 4, 4)}), with_notes({note(1, 3, 3)})});
  PlayScene one;
  ASSERT_TRUE(one.load_chart(c));
  load(c);
  // Pairs of line and beat. They share starts with loaded notes (beats 2, 3 and 4) and with each
  // other: {0, 2} and {0, 1} appear twice.
  const std::vector<std::tuple<int, double>> adds = {{0, 2}, {1, 1}, {0, 1}, {1, 4},
                                                     {0, 3}, {0, 1}, {1, 9}, {0, 2}};
  std::vector<NotePtr> batch;
  for (auto [l, b] : adds) {
    NotePtr a = make(1, b, b, l);
    // position_x serves as a tag from 0 to 7. It tells apart added notes of equal line, type and
    // beat, so the loop below can see how ties are ordered.
    a->position_x = static_cast<double>(batch.size());
    NotePtr copy = note_duplicate(*a);
    copy->from_line = l;
    one.lines_list[l]->add_note(copy);
    batch.push_back(a);
  }
  batch.push_back(batch[0]);  // a note listed twice is filed once
  EXPECT_EQ(ps.add_notes(batch), adds.size());
  ASSERT_EQ(ps.notes_list.size(), one.notes_list.size());
  for (std::size_t i = 0; i < ps.notes_list.size(); ++i) {
    EXPECT_EQ(ps.notes_list[i]->position_x, one.notes_list[i]->position_x) << i;
    EXPECT_EQ(ps.notes_list[i]->is_multiple, one.notes_list[i]->is_multiple) << i;
  }
  EXPECT_EQ(write_chart_text(ps), write_chart_text(one));
  EXPECT_EQ(ps.notes_num, one.notes_num);

  EXPECT_EQ(ps.remove_notes(batch), adds.size());
  EXPECT_EQ(ps.remove_notes(batch), 0u);
  EXPECT_EQ(ps.notes_list.size(), 3u);
  for (auto& n : batch) EXPECT_FALSE(n->filed || n->from_line_node);
  EXPECT_EQ(compare_to_fresh(ps, 2.5), "");
}

TEST_F(Edits, BatchEventsFileInOnePassAndRefreshFloors) {
  load(chart({with_notes({note(1, 4, 4)})}));
  EventLayer& layer = *L(0).event_layers[1];
  std::vector<EventPtr> evs;
  for (const json& r : {ev(0, 2, 5, 5), ev(3, 4, 1, 1), ev(2, 3, 0, 0)}) {
    EventPtr e = event_from_json(r, Channel::undivided_speed);
    // add_events gets no channel argument and sorts a mixed batch by each event's type, so the
    // type has to be set first.
    e->type = Channel::undivided_speed;
    evs.push_back(e);
  }
  EventPtr x = event_from_json(ev(1, 2, 0, 100), Channel::x);
  x->type = Channel::x;
  evs.push_back(x);
  const std::size_t xs = layer.channel(Channel::x)->list.size();  // the blank layer's own
  EXPECT_EQ(layer.add_events(evs), 4u);
  EXPECT_EQ(layer.add_events(evs), 0u);  // already there
  const auto& ups = layer.channel(Channel::undivided_speed)->list;
  ASSERT_EQ(ups.size(), 3u);
  EXPECT_EQ(ups[1], evs[2]);  // in time order
  EXPECT_EQ(compare_to_fresh(ps, 1.5), "");
  // evs[0] is listed twice but counts once: one speed event and the x event go, leaving two speed
  // events.
  EXPECT_EQ(layer.remove_events({evs[0], evs[3], evs[0]}), 2u);
  EXPECT_EQ(layer.channel(Channel::undivided_speed)->list.size(), 2u);
  EXPECT_EQ(layer.channel(Channel::x)->list.size(), xs);
  EXPECT_EQ(compare_to_fresh(ps, 1.5), "");
}

// A channel that no frame updates still files by today's seconds after a tempo change.
TEST_F(Edits, SpeedEventAddedAfterATempoChangeFilesInOrder) {
  load(chart({line()}, bpm120()));
  EventLayer& layer = *L(0).event_layers[0];
  EventManager& ups = *layer.channel(Channel::undivided_speed);
  layer.add_event(event_from_json(ev(8, 9, 1, 1), Channel::undivided_speed),
                  Channel::undivided_speed);
  // The list is replaced without set_bpm_list, so the filed events are reloaded by hand. Beat 8
  // moves from 4 s to 16 s and beat 6 lies at 12 s; had the filed event kept its 4 s, the new one
  // would land behind it.
  Game.bpm_list = {{{0, 0, 1}, 30.0}};
  for (auto& e : ups.list) e->reload_seconds();
  layer.add_event(event_from_json(ev(6, 7, 1, 1), Channel::undivided_speed),
                  Channel::undivided_speed);
  ASSERT_EQ(ups.list.size(), 3u);
  EXPECT_EQ(ups.list[0]->start_time.whole, 0);
  EXPECT_EQ(ups.list[1]->start_time.whole, 6);
  EXPECT_EQ(ups.list[2]->start_time.whole, 8);
}

TEST_F(Edits, NewLineFromARecordWithOnlyExtendedEvents) {
  // This line stands outside any scene. A record without an events key must still give the four
  // ordinary layers, with the extended one beside them.
  JudgeLine l(0);
  json rec = line();
  rec.erase("events");
  rec["extended_events"] = {{"scale_x", {ev(0, 1, 2, 2)}}};
  ASSERT_TRUE(l.load_data(rec));
  ASSERT_NE(l.extended, nullptr);
  EXPECT_EQ(l.extended->channel(Channel::scale_x)->list.size(), 1u);
  EXPECT_EQ(l.event_layers.size(), 4u);
}

TEST_F(Edits, RepairsSayWhatTheyDid) {
  load(chart({with_notes({note(2, 3, 1), note(1, 1, 2), note(1, 4, 4)})}));
  auto find_type = [&](int type, double start) {
    for (auto& n : ps.notes_list)
      if (n->type == type && n->start_time.whole == static_cast<int>(start)) return n;
    return NotePtr();
  };
  // A hold that ends before it starts (3 to 1) has its ends swapped; a type 1 note that lasts (1
  // to 2) is clipped.
  Repair hold = L(0).make_note_ok(find_type(2, 3));
  EXPECT_TRUE(hold.swapped && !hold.clipped && !hold.removed);
  Repair tap = L(0).make_note_ok(find_type(1, 1));
  EXPECT_TRUE(tap.clipped && !tap.swapped);
  EXPECT_TRUE(L(0).make_note_ok(find_type(1, 4)).kept());

  EventLayer& layer = *L(0).event_layers[0];
  auto add = [&](double a, double b) {
    EventPtr e = event_from_json(ev(a, b, 0, 1), Channel::x);
    layer.add_event(e, Channel::x);
    return e;
  };
  layer.remove_events(layer.channel(Channel::x)->list);
  EventPtr first = add(0, 2);
  EventPtr reversed = add(5, 4);
  EventPtr overlapping = add(1, 3);
  EventPtr empty = add(6, 6);
  // In turn: 5 to 4 is swapped; 1 to 3 overlaps 0 to 2 and is clipped to start at 2; 6 to 6 has no
  // length and leaves the channel; 0 to 2 stays as it is.
  Repair r = layer.make_event_ok(reversed);
  EXPECT_TRUE(r.swapped && !r.removed);
  r = layer.make_event_ok(overlapping);
  EXPECT_TRUE(r.clipped && !r.swapped);
  EXPECT_EQ(overlapping->start_time, first->end_time);
  r = layer.make_event_ok(empty);
  EXPECT_TRUE(r.removed);
  EXPECT_EQ(layer.channel(Channel::x)->index_of(empty.get()), -1);
  EXPECT_TRUE(layer.make_event_ok(first).kept());
}

TEST_F(Edits, BadInputIsRefusedWithAReason) {
  load(chart({line()}));
  // Indexes 0 to 3 are the event layers and 4 is the extended one; -1, 5 and 7 give null.
  EXPECT_EQ(L(0).layer(-1), nullptr);
  EXPECT_EQ(L(0).layer(5), nullptr);
  EXPECT_EQ(L(0).layer(7), nullptr);
  EXPECT_NE(L(0).layer(3), nullptr);
  EXPECT_EQ(L(0).layer(4), L(0).extended.get());
  const std::string before = write_chart_text(ps);
  // Refused are an empty list and a tempo that is zero, negative, NaN or infinite. The NaN sits in
  // the second entry, so checking the first alone is not enough. The save compared afterwards
  // shows that a refused list changes nothing.
  for (const BpmList& bad : {BpmList{}, BpmList{{{0, 0, 1}, 0.0}}, BpmList{{{0, 0, 1}, -120.0}},
                             BpmList{{{0, 0, 1}, 120.0}, {{4, 0, 1}, std::nan("")}},
                             BpmList{{{0, 0, 1}, std::numeric_limits<double>::infinity()}}}) {
    LoadResult r = ps.set_bpm_list(bad);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_EQ(write_chart_text(ps), before);
  LineRemoval last = ps.delect_line(0);
  EXPECT_FALSE(last.ok);
  EXPECT_FALSE(last.message.empty());
  EXPECT_FALSE(ps.delect_line(3).ok);
  EXPECT_EQ(ps.lines_list.size(), 1u);
}

TEST_F(Edits, DeletingALineRenumbersEverythingAndTellsListeners) {
  // 0 <- 1 (child of 0), 2 (child of 1), 3 (child of 2)
  std::vector<json> lines;
  for (int i = 0; i < 4; ++i)
    lines.push_back(with_notes({note(1, i + 1, i + 1)}, {{"parent", i - 1}}));
  load(chart(lines));
  const std::string before = write_chart_text(ps);
  std::vector<LineChange> told;
  int id = ps.add_line_listener([&](const LineChange& c) { told.push_back(c); });
  LineRemoval r = ps.delect_line(1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.orphans, std::vector<int>{1});  // the old line 2
  ASSERT_EQ(told.size(), 1u);
  EXPECT_FALSE(told[0].inserted);
  EXPECT_EQ(told[0].index, 1);
  EXPECT_GE(told[0].fallback, 0);
  EXPECT_LT(told[0].fallback, 3);
  ASSERT_EQ(ps.lines_list.size(), 3u);
  EXPECT_EQ(L(1).father, -1);
  EXPECT_EQ(L(2).father, 1);
  EXPECT_EQ(L(2).father_node, &L(1));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(L(i).id, i);
    for (auto& layer : L(i).event_layers) {
      EXPECT_EQ(layer->from_line, i);
      for (const EventManager& c : layer->channels())
        if (c.type != Channel::speed)  // speed points are the layer's workings
          for (auto& e : c.list) EXPECT_EQ(e->from_line, i);
    }
    for (auto& n : L(i).notes) EXPECT_EQ(n->from_line, i);
  }
  EXPECT_EQ(ps.notes_list.size(), 3u);
  EXPECT_EQ(ps.notes_num, 3);
  EXPECT_EQ(compare_to_fresh(ps, 2.5), "");

  // The removal result carries what an undo needs: the place, the line itself and the children to
  // link again.
  ASSERT_TRUE(ps.insert_line(r.index, r.line, r.orphans));
  EXPECT_EQ(told.size(), 2u);
  EXPECT_TRUE(told[1].inserted);
  EXPECT_EQ(write_chart_text(ps), before);
  EXPECT_EQ(compare_to_fresh(ps, 2.5), "");
  ps.remove_line_listener(id);
  ASSERT_TRUE(ps.delect_line(3).ok);
  EXPECT_EQ(told.size(), 2u);
}

TEST_F(Edits, ReloadTimesMovesEveryEventAndSpeedPoint) {
  load(chart({line({{"speed", {ev(0, 2, 10, 20)}}, {"position_x", {ev(2, 4, 0, 100)}}},
                   {{"notes", {note(1, 4, 4)}}})}));
  // Writing the list directly leaves stored seconds alone until reload_times runs. At 120, beat 2
  // is 1.0 s, both for the start of the x event and for the last speed point, where the speed
  // event ends; beat 4 is 2.0 s.
  Game.bpm_list = {{{0, 0, 1}, 120.0}};
  ps.reload_times();
  EventLayer& layer = *L(0).event_layers[0];
  EXPECT_DOUBLE_EQ(layer.channel(Channel::x)->list[0]->start_time_second, 1.0);
  const auto& points = layer.channel(Channel::speed)->points;
  ASSERT_FALSE(points.empty());
  EXPECT_DOUBLE_EQ(points.back().start_time_second, 1.0);
  EXPECT_DOUBLE_EQ(ps.notes_list[0]->start_time_second, 2.0);
  EXPECT_EQ(compare_to_fresh(ps, 1.5), "");
}
