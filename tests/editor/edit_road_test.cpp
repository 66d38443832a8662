/*
 * Takes each edit in a table through the same cycle on a newly loaded chart: act, check the
 * result, then undo and redo twice while comparing the saved text and the selection. The scene,
 * state and road come from the Editor fixture, and load replaces them for each case. The history
 * is a plain member that load leaves alone, so each case has to empty it before the next one
 * starts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "editor/model/actions.h"
#include "editor_fixture.h"

using namespace core;
using editor::EditorState;
using efix::Editor;
using efix::make_event;
using efix::make_note;
using fixture::chart;
using fixture::ev;
using fixture::line;
using nlohmann::json;

namespace {

// Two lines: line 0 has notes at beats 1 and 2 and an x event, line 1 is empty.
json two_lines() {
  json a = line({{"position_x", {ev(0, 1, 0, 100)}}});
  // The arguments are type, start and end, so the second note is of type 2 and lasts from beat 2
  // to beat 3.
  a["notes"] = {fixture::note(1, 1, 1), fixture::note(2, 2, 3)};
  return chart({a, line()});
}

struct Road : Editor {
  void SetUp() override {
    Editor::SetUp();
    load(two_lines());
  }
  // Raw pointers in selection order: after undo and redo the very same note objects must be
  // selected, not equal copies.
  std::vector<const Note*> selection() const {
    std::vector<const Note*> out;
    for (const auto& n : state->editing_note()) out.push_back(n.get());
    return out;
  }
};

// Every action: what it does, then undo gives back the chart and selection from before it, and
// redo those from after it.
TEST_F(Road, EachActionUndoesAndRedoesThroughTheRoad) {
  struct Case {
    const char* name;
    std::function<void(Road&)> setup;  // unrecorded preparation
    std::function<void(Road&)> act;
    std::function<void(Road&)> done;  // what the action did
  };
  auto nothing = [](Road&) {};
  const Case cases[] = {
      {"添加按键", nothing, [](Road& t) { t.road->add_note(make_note(1, 0.5, 0.5), t.L(0)); },
       [](Road& t) {
         ASSERT_EQ(t.L(0).notes.size(), 3u);
         // A beat lasts one second in this chart, and the new note at beat 0.5 sorts ahead of the
         // one at beat 1.
         EXPECT_EQ(t.L(0).notes[0]->start_time_second, 0.5);
         EXPECT_EQ(t.ps->notes_num, 3);
       }},
      {"移除按键", [](Road& t) { t.state->select_notes({t.L(0).notes[0]}); },
       [](Road& t) { t.road->remove_note(t.L(0).notes[0], t.L(0)); },
       [](Road& t) {
         EXPECT_EQ(t.L(0).notes.size(), 1u);
         EXPECT_TRUE(t.state->editing_note().empty());
         EXPECT_EQ(t.ps->notes_num, 1);
       }},
      {"添加事件", nothing,
       [](Road& t) { t.road->add_event(make_event(Channel::y, 0, 2, 0, 5), t.layer(0, 0)); },
       [](Road& t) { EXPECT_EQ(t.layer(0, 0).channel(Channel::y)->list.size(), 1u); }},
      {"移除事件", nothing,
       [](Road& t) {
         auto e = t.layer(0, 0).channel(Channel::x)->list[0];
         t.road->remove_event(e, t.layer(0, 0));
       },
       [](Road& t) { EXPECT_TRUE(t.layer(0, 0).channel(Channel::x)->list.empty()); }},
      {"修改Hold时间",
       [](Road& t) {
         ASSERT_TRUE(editor::tap_add_note(*t.road, make_note(2, 4, 4)));
         // Drops whatever the first tap recorded, so that the loop finds exactly one action after
         // act.
         t.history.clear();
       },
       [](Road& t) { ASSERT_TRUE(editor::finish_hold(*t.road, BeatTime(3, 0, 1))); },
       [](Road& t) {
         // A second tap below the first: start and end exchanged.
         const Note& h = *t.L(0).notes.back();
         EXPECT_EQ(h.start_time.beats(), 3);
         EXPECT_EQ(h.end_time.beats(), 4);
         EXPECT_FALSE(t.state->adding_hold);
       }},
      {"移动按键", nothing,
       [](Road& t) {
         editor::move_notes(*t.road, {t.L(0).notes[0], t.L(0).notes[1]}, 50, BeatTime(0, 1, 2));
       },
       [](Road& t) {
         // The shift is half a beat: the start moves from 1 to 1.5, and the second note's end from
         // 3 to 3.5.
         EXPECT_EQ(t.L(0).notes[0]->start_time_second, 1.5);
         EXPECT_EQ(t.L(0).notes[1]->end_time_second, 3.5);
         EXPECT_EQ(t.L(0).notes[1]->position_x, 50);
       }},
      {"选择按键", nothing, [](Road& t) { editor::select_notes(*t.road, {t.L(0).notes[1]}); },
       [](Road& t) {
         EXPECT_EQ(t.selection(), (std::vector<const Note*>{t.L(0).notes[1].get()}));
       }},
      {"取消选择按键",
       [](Road& t) {
         t.state->select_notes({t.L(0).notes[0], t.L(0).notes[1]});
       },
       [](Road& t) { editor::deselect_notes(*t.road, {t.L(0).notes[0]}); },
       [](Road& t) {
         EXPECT_EQ(t.selection(), (std::vector<const Note*>{t.L(0).notes[1].get()}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(two_lines());
    c.setup(*this);
    // Taken after setup, because undo has to return to the prepared chart and selection, not to
    // the chart as loaded.
    std::string before = bytes();
    auto sel_before = selection();
    c.act(*this);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.get_current_action_name(), c.name);
    c.done(*this);
    std::string after = bytes();
    auto sel_after = selection();
    // The second round shows that an undo and redo leave the action fit to be undone and redone
    // again.
    for (int round = 0; round < 2; ++round) {
      history.undo();
      EXPECT_EQ(bytes(), before);
      EXPECT_EQ(selection(), sel_before);
      history.redo();
      EXPECT_EQ(bytes(), after);
      EXPECT_EQ(selection(), sel_after);
      c.done(*this);
    }
    history.clear();
  }
}

}  // namespace
