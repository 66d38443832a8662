// Edge cases of the edit road, the two-tap adds and the history's hold on objects.
#include <gtest/gtest.h>

#include <functional>

#include "editor/model/actions.h"
#include "editor_fixture.h"

using namespace core;
using efix::Editor;
using efix::make_event;
using efix::make_note;
using fixture::chart;
using fixture::ev;
using fixture::line;
using nlohmann::json;

namespace {

struct Cases : Editor {
  void SetUp() override {
    Editor::SetUp();
    json a = line({{"speed", {ev(0, 2, 10, 10), ev(2, 4, 20, 20)}}});
    a["notes"] = {fixture::note(1, 1, 1), fixture::note(1, 2, 2), fixture::note(1, 3, 3)};
    load(chart({a, line(), line()}));
  }
  // Keeps the stored order instead of sorting, so a comparison checks the filing order as well as
  // the times.
  std::vector<double> starts(int l) {
    std::vector<double> out;
    for (const auto& n : L(l).notes) out.push_back(n->start_time_second);
    return out;
  }
  // Hit flags and combo follow the clock only when the model is updated, so a frame is run after
  // each jump in time.
  void at(double t) {
    Game.current_time = t;
    ps->update_model(1.0 / 60);
  }
};

TEST_F(Cases, PasteOfNotesAndEventsIsTwoActionsUndoneLastFirst) {
  std::vector<NotePtr> notes;
  for (int i = 0; i < 5; ++i) notes.push_back(make_note(1, 5 + i, 5 + i));
  std::vector<EventPtr> events = {make_event(Channel::x, 0, 1, 0, 1),
                                  make_event(Channel::y, 0, 1, 0, 1),
                                  make_event(Channel::alpha, 1, 2, 0, 1)};
  // A whole vector goes in as one action, whatever its length, so these two calls leave two
  // entries in the history.
  EXPECT_EQ(road->add_note(notes, L(1)), 5);
  EXPECT_EQ(road->add_event(events, layer(1, 0)), 3);
  ASSERT_EQ(history.size(), 2u);
  history.undo();
  EXPECT_TRUE(layer(1, 0).channel(Channel::x)->list.empty());
  EXPECT_EQ(L(1).notes.size(), 5u);
  history.undo();
  EXPECT_TRUE(L(1).notes.empty());
  EXPECT_EQ(ps->notes_num, 3);
  EXPECT_EQ(messages(), (std::vector<std::string>{"撤销: 添加事件", "撤销: 添加按键"}));
}

TEST_F(Cases, RemovedSelectedNoteComesBackSelected) {
  int signals = 0;
  state->add_selection_listener([&](editor::SelectionKind k) {
    if (k == editor::SelectionKind::notes) ++signals;
  });
  NotePtr n = L(0).notes[1];
  // Both notes are selected, with n second, so the undo has to restore its membership and its
  // position behind the other note.
  state->select_notes({L(0).notes[0], n});
  road->remove_note(n, L(0));
  EXPECT_FALSE(state->is_selected(n.get()));
  int before = signals;
  history.undo();
  EXPECT_TRUE(editor::road::note_on_line(L(0), n.get()));
  ASSERT_EQ(state->editing_note().size(), 2u);
  EXPECT_EQ(state->editing_note()[1], n);  // in its old place in the selection
  // Listeners must hear of the restored selection too, or a view would go on showing it without
  // the note.
  EXPECT_GT(signals, before);
}

TEST_F(Cases, HoldByTwoTapsIsTwoActions) {
  state->change_edit_line(1);
  NotePtr hold = make_note(2, 4, 4);
  // The first tap places a hold of zero length, beat 4 to 4, and keeps it in adding_hold until
  // finish_hold gives it an end.
  ASSERT_TRUE(editor::tap_add_note(*road, hold));
  EXPECT_EQ(state->adding_hold, hold);
  ASSERT_TRUE(editor::finish_hold(*road, BeatTime(6, 0, 1)));
  EXPECT_EQ(hold->end_time_second, 6);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history.get_current_action_name(), "修改Hold时间");
  // This takes back only the second tap: the end returns to 4 and the hold stays on the line. The
  // next undo removes the hold itself.
  history.undo();
  EXPECT_EQ(hold->start_time_second, 4);
  EXPECT_EQ(hold->end_time_second, 4);
  EXPECT_TRUE(editor::road::note_on_line(L(1), hold.get()));
  history.undo();
  EXPECT_TRUE(L(1).notes.empty());
  EXPECT_FALSE(editor::finish_hold(*road, BeatTime(6, 0, 1)));
  EXPECT_TRUE(said("没有等待结束的Hold"));
}

TEST_F(Cases, UndoneMoveIsFiledBackInTimeOrder) {
  at(1.5);
  NotePtr first = L(0).notes[0];
  ASSERT_TRUE(first->hited);
  // The beat argument is a distance, not a target: 1 + 2 1/2 = 3 1/2, so the note passes the other
  // two and has to be refiled last.
  ASSERT_TRUE(editor::move_notes(*road, {first}, 100, BeatTime(2, 1, 2)));
  EXPECT_EQ(starts(0), (std::vector<double>{2, 3, 3.5}));
  at(1.5);
  EXPECT_FALSE(first->hited);
  history.undo();
  EXPECT_EQ(starts(0), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(first->position_x, 0);
  // The chart-wide list must be put back in order along with the line's own, since it is a second
  // list holding the same note.
  EXPECT_EQ(ps->notes_list.front(), first);
  at(1.5);
  EXPECT_TRUE(first->hited);
  EXPECT_EQ(ps->combo, 1);
}

TEST_F(Cases, SpeedEventRemovedAndBackRestoresHeights) {
  auto heights = [&] {
    std::vector<double> h;
    for (const auto& n : L(0).notes) h.push_back(n->floor_position);
    return h;
  };
  // The heights are later compared as exact doubles, so undo has to give back the same values, not
  // nearly the same.
  auto before = heights();
  std::size_t points = layer(0, 0).channel(Channel::speed)->points.size();
  // This event covers beats 2 to 4, so removing it changes the height of the note at beat 3. The
  // speed channel's points are derived from these events and must be rebuilt with them.
  EventPtr fast = layer(0, 0).channel(Channel::undivided_speed)->list[1];
  road->remove_event(fast, layer(0, 0));
  EXPECT_NE(heights(), before);
  history.undo();
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(layer(0, 0).channel(Channel::speed)->points.size(), points);
  history.redo();
  EXPECT_NE(heights(), before);
}

TEST_F(Cases, HistoryKeepsObjectsExactlyAsLongAsTheyMayComeBack) {
  int destroyed = 0;
  // Builds a note whose deleter counts its destruction. The deleter refers to the local destroyed,
  // so the notes must be gone before the test body ends; the final history.clear() sees to that.
  auto counted = [&](double beat) {
    NotePtr plain = make_note(1, beat, beat);
    auto* raw = new Note();
    raw->set_start_time(plain->start_time);
    raw->set_end_time(plain->end_time);
    raw->type = 1;
    return NotePtr(raw, [&destroyed](Note* n) {
      ++destroyed;
      delete n;
    });
  };
  {
    // The inner scope drops the test's own pointer, so after the undo only the history can be
    // keeping the note alive.
    NotePtr added = counted(5);
    road->add_note(added, L(1));
  }
  history.undo();
  EXPECT_EQ(destroyed, 0);  // redo may still bring it back
  {
    NotePtr other = counted(6);
    road->add_note(other, L(1));  // discards the undone add
    EXPECT_EQ(destroyed, 1);
    // The note leaves the line here and its pointer goes at the end of the scope, which leaves the
    // recorded actions as its owners.
    road->remove_note(other, L(1));
  }
  EXPECT_EQ(destroyed, 1);  // the removal can be undone
  history.clear();
  EXPECT_EQ(destroyed, 2);
}

TEST_F(Cases, PendingAddsEndWhenTheirObjectOrPlaceGoes) {
  struct Case {
    const char* what;
    bool hold;
    // The fixture is passed in, so the table's lambdas need no captures and act on the state that
    // each round sets up.
    std::function<void(Cases&)> then;
  };
  const Case cases[] = {
      {"hold, its add undone", true, [](Cases& t) { t.history.undo(); }},
      {"hold, line changed", true, [](Cases& t) { t.state->change_edit_line(2); }},
      {"hold, mode changed", true,
       [](Cases& t) { t.state->change_edit_mode(editor::EditMode::remove); }},
      {"hold, removed", true, [](Cases& t) { t.road->remove_note(t.state->adding_hold, t.L(0)); }},
      {"event, its add undone", false, [](Cases& t) { t.history.undo(); }},
      {"event, layer changed", false, [](Cases& t) { t.state->change_edit_event_layer(4); }},
      {"event, line changed", false, [](Cases& t) { t.state->change_edit_line(1); }},
      {"event, removed", false,
       [](Cases& t) { t.road->remove_event(t.state->adding_event, t.layer(0, 0)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier rounds have changed the line, layer or mode, so each one starts again from a fresh
    // chart.
    SetUp();
    if (c.hold) {
      ASSERT_TRUE(editor::tap_add_note(*road, make_note(2, 7, 7)));
      ASSERT_TRUE(state->adding_hold);
    } else {
      ASSERT_TRUE(editor::tap_add_event(*road, make_event(Channel::x, 7, 7, 0, 0)));
      ASSERT_TRUE(state->adding_event);
    }
    // A pending object left behind would let the next second tap finish something that is gone or
    // lies elsewhere, so both pointers must be empty whichever kind was started.
    c.then(*this);
    EXPECT_FALSE(state->adding_hold);
    EXPECT_FALSE(state->adding_event);
    history.clear();
  }
}

TEST_F(Cases, ZeroLengthSecondTapDeletesTheEventAndUndoBringsItBack) {
  EventPtr e = make_event(Channel::y, 3, 3, 0, 0);
  ASSERT_TRUE(editor::tap_add_event(*road, e));
  // The second tap falls on the start, beat 3, so the event would have no length. The call returns
  // false, yet the deletion is recorded as its own action after the add, and two undos walk back
  // through both.
  EXPECT_FALSE(editor::finish_event(*road, BeatTime(3, 0, 1)));
  EXPECT_TRUE(said("一个事件因时间错误被删除"));
  EXPECT_FALSE(editor::road::event_in_layer(layer(0, 0), e.get()));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history.get_current_action_name(), "移除事件");
  history.undo();
  EXPECT_TRUE(editor::road::event_in_layer(layer(0, 0), e.get()));
  history.undo();
  EXPECT_FALSE(editor::road::event_in_layer(layer(0, 0), e.get()));
}

TEST_F(Cases, EventDragWhoseRepairDeletesIsRecordedAsARemoval) {
  EventPtr a = make_event(Channel::x, 0, 1, 0, 1), b = make_event(Channel::x, 2, 3, 1, 0);
  // Added unrecorded, so the single entry checked below can come only from the drag.
  road->add_event({a, b}, layer(0, 0), false);
  // Two beats back, b lies exactly on a: the repair leaves it nothing.
  EXPECT_EQ(editor::move_events(*road, {b}, layer(0, 0), BeatTime(-2, 0, 1)), 1);
  EXPECT_FALSE(editor::road::event_in_layer(layer(0, 0), b.get()));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.get_current_action_name(), "移除事件");
  history.undo();
  ASSERT_TRUE(editor::road::event_in_layer(layer(0, 0), b.get()));
  // The undo restores the times from before the drag, beats 2 to 3, and not the shifted 0 to 1 at
  // which the event was deleted.
  EXPECT_EQ(b->start_time_second, 2);
  EXPECT_EQ(b->end_time_second, 3);
}

TEST_F(Cases, BadInputIsRefusedWithAReason) {
  struct Case {
    const char* what;
    // Each entry does its own preparation and returns only the outcome of the call that should be
    // refused.
    std::function<bool(Cases&)> act;  // true when the call reported success
    const char* message;
  };
  const Case cases[] = {
      {"remove twice",
       [](Cases& t) {
         // The local pointer keeps the note alive after the first removal, so the second call gets
         // a real note that is merely no longer on the line.
         NotePtr n = t.L(0).notes[0];
         t.road->remove_note(n, t.L(0));
         return t.road->remove_note(n, t.L(0)) > 0;
       },
       "按键不在这条判定线上，无法移除"},
      {"add a placed note", [](Cases& t) { return t.road->add_note(t.L(0).notes[0], t.L(1)) > 0; },
       "按键已在判定线上，不能重复添加"},
      {"event into a layer of no line",
       [](Cases& t) {
         EventLayer stray(0, -1);
         return t.road->add_event(make_event(Channel::x, 0, 1, 0, 1), stray) > 0;
       },
       "事件层不属于谱面中的判定线，无法添加事件"},
      {"extended channel into an ordinary layer",
       [](Cases& t) {
         return t.road->add_event(make_event(Channel::scale_x, 0, 1, 1, 2), t.layer(0, 0)) > 0;
       },
       "这个事件层没有scale_x通道，事件未添加"},
      {"remove an event twice",
       [](Cases& t) {
         EventPtr e = t.layer(0, 0).channel(Channel::undivided_speed)->list[0];
         t.road->remove_event(e, t.layer(0, 0));
         return t.road->remove_event(e, t.layer(0, 0)) > 0;
       },
       "事件不在这个事件层中，无法移除"},
      {"layer out of range", [](Cases& t) { return t.state->change_edit_event_layer(7); },
       "事件层7不存在"},
      {"line out of range", [](Cases& t) { return t.state->change_edit_line(3); }, "判定线3不存在"},
      {"grid subdivision 0", [](Cases& t) { return t.state->change_hline_number(0); },
       "网格细分必须至少为1"},
      {"note type 5", [](Cases& t) { return t.state->change_adding_type(5); },
       "按键类型只能是1到4"},
      {"tempo 0",
       [](Cases& t) {
         // The first tempo is valid and the second is not; one bad entry is enough to have the
         // list refused.
         return t.state->change_bpm_list({{{0, 0, 1}, 120.0}, {{4, 0, 1}, 0.0}});
       },
       "BPM 必须是大于 0 的数 (0.000000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::size_t actions = history.size();
    EXPECT_FALSE(c.act(*this));
    EXPECT_TRUE(said(c.message)) << ::testing::PrintToString(messages());
    // Not an equality, because the two "remove twice" entries first make one valid removal, which
    // is recorded.
    EXPECT_LE(history.size(), actions + 1);  // the refused call recorded nothing
    history.clear();
  }
  // A layer index kept out of range is still answered with a layer.
  SetUp();
  // Writing the field directly skips the range check of change_edit_event_layer, so the getter has
  // to cope with the bad index itself.
  state->editing_event_layer = 9;
  EXPECT_NE(state->get_current_event_layer(), nullptr);
  EXPECT_TRUE(said("事件层不存在"));
}

}  // namespace

namespace {

TEST_F(Cases, DeletedLineDropsOutOfSelectionsAndHistory) {
  NotePtr on2 = make_note(1, 5, 5), on1 = make_note(1, 6, 6);
  road->add_note(on2, L(2));
  road->add_note(on1, L(1));
  state->change_edit_line(1);
  state->select_notes({on1});
  ASSERT_TRUE(editor::tap_add_note(*road, make_note(2, 7, 7)));
  // The pointer is taken first because the deletion renumbers this line from 2 to 1, after which
  // L(2) no longer exists.
  core::JudgeLine* kept = &L(2);
  ASSERT_TRUE(state->delect_line(1));
  EXPECT_EQ(state->get_current_line(), kept);  // the line that took its place
  EXPECT_EQ(kept->id, 1);
  EXPECT_TRUE(state->editing_note().empty());
  EXPECT_FALSE(state->adding_hold);
  DebugLayer.reset();
  // Steps on a deleted line still use up an undo, so it takes three calls to reach on2's add.
  history.undo();  // the hold's add, on the deleted line
  history.undo();  // on1's add, likewise
  EXPECT_TRUE(said("这一步的判定线已被删除，已跳过"));
  history.undo();  // on2's add: its line lives on under a new number
  EXPECT_TRUE(kept->notes.empty());
  history.redo();
  EXPECT_TRUE(editor::road::note_on_line(*kept, on2.get()));
  // This is on1's add again. Its line is gone, so the redo is skipped and the total stays at 3 + 1
  // = 4.
  history.redo();
  EXPECT_EQ(ps->notes_num, 4);  // three of line 0 and on2: nothing came back onto a gone line
  // The last line stays.
  ASSERT_TRUE(state->delect_line(1));
  EXPECT_FALSE(state->delect_line(0));
  EXPECT_EQ(ps->lines_list.size(), 1u);
  EXPECT_FALSE(state->delect_line(5));  // not there: nothing
}

TEST_F(Cases, TempoChangeThenUndoFilesAtTheNewTimes) {
  NotePtr n = make_note(1, 4, 4);
  road->add_note(n, L(1));
  history.undo();
  Game.bpm_list = {{{0, 0, 1}, 120.0}};
  state->reload_times();
  history.redo();
  EXPECT_EQ(n->start_time_second, 2.0);
  EXPECT_EQ(L(0).notes[0]->start_time_second, 0.5);
}

}  // namespace
