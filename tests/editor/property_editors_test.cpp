// The property panel through its handlers: sections, the groups' invalid box, the note and event
// sub-editors writing into the live chart, the repair after an event edit, and the history left
// alone.
#include "editor/model/property_editors.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

using namespace core;
using editor::PropertyPanelModel;
using efix::Editor;
using efix::make_note;
using fixture::chart;
using fixture::ev;
using fixture::line;
using nlohmann::json;

namespace {

struct Props : Editor {
  std::unique_ptr<PropertyPanelModel> panel;
  void SetUp() override {
    Editor::SetUp();
    json a = line({{"speed", {ev(0, 4, 10, 10)}},
                   {"position_x", {ev(0, 1, 0, 100), ev(2, 3, 100, 200), ev(4, 5, 200, 300)}}});
    a["notes"] = {fixture::note(1, 1, 1), fixture::note(2, 2, 3), fixture::note(1, 3, 3)};
    load(chart({a, line()}));
    panel = std::make_unique<PropertyPanelModel>(*state, *road);
  }
  void TearDown() override {
    panel.reset();
    Editor::TearDown();
  }
  editor::NoteSubEditor& notes() { return panel->note_sub(); }
  editor::EventSubEditor& events() { return panel->event_sub(); }
  EventPtr x_event(int i) { return layer(0, 0).channel(Channel::x)->list[i]; }
  NotePtr note(int i) { return L(0).notes[i]; }
};

TEST_F(Props, SelectionsShowTheirGroupAndTheInvalidBoxForAnythingButOne) {
  EXPECT_EQ(panel->section(), PropertyPanelModel::notes);
  EXPECT_EQ(panel->note_editor.shown(), -1);  // nothing selected
  EXPECT_EQ(panel->note_editor.invalid_label(), "不可用");
  EXPECT_EQ(panel->chooser.items, (std::vector<std::string>{"EDITOR_NOTE"}));
  EXPECT_EQ(editor::display_text("EDITOR_NOTE"), "单个按键");

  state->select_notes({note(0)});
  EXPECT_EQ(panel->note_editor.shown(), 0);
  EXPECT_EQ(notes().note(), note(0));
  state->select_notes({note(2)});
  EXPECT_EQ(panel->note_editor.shown(), -1);
  EXPECT_EQ(panel->note_editor.invalid_label(), "不可用");
  state->deselect_notes({note(0)});
  EXPECT_EQ(panel->note_editor.shown(), 0);
  EXPECT_EQ(notes().note(), note(2));

  // An event selection brings up the event group, with its own chooser items.
  state->select_events({x_event(1)});
  EXPECT_EQ(panel->section(), PropertyPanelModel::events);
  EXPECT_EQ(panel->select_button, 1);
  EXPECT_EQ(panel->chooser.items, (std::vector<std::string>{"EDITOR_EVENT"}));
  EXPECT_EQ(panel->event_editor.shown(), 0);
  EXPECT_EQ(events().start_text, "100");
  EXPECT_EQ(events().end_text, "200");
  EXPECT_EQ(events().time_picker.start_text, "2 0 1000");
  EXPECT_EQ(events().time_picker.last, x_event(0));
  EXPECT_EQ(events().time_picker.next, x_event(2));

  // Other sections have no sub-editor chooser; the chooser no longer answers the group.
  panel->change_section(PropertyPanelModel::tempo);
  EXPECT_FALSE(panel->chooser_visible());
  EXPECT_TRUE(panel->chooser.items.empty());
  // Clearing a selection that was already empty leaves the section alone.
  state->clear_note_selection();
  state->clear_note_selection();
  EXPECT_EQ(panel->section(), PropertyPanelModel::notes);
  panel->change_section(PropertyPanelModel::line);
  state->clear_note_selection();
  EXPECT_EQ(panel->section(), PropertyPanelModel::line);
}

TEST_F(Props, HoldAndTapChangeTheirEndAndTheTimeRows) {
  NotePtr hold = note(1);
  state->select_notes({hold});
  EXPECT_TRUE(notes().time_picker.end_row_visible());
  EXPECT_EQ(notes().type_index, 1);

  notes().set_type(0);  // hold -> tap: the end comes to the start
  EXPECT_EQ(hold->type, 1);
  EXPECT_EQ(hold->end_time, hold->start_time);
  EXPECT_EQ(hold->end_time_second, 2.0);
  EXPECT_FALSE(notes().time_picker.end_row_visible());

  notes().set_type(1);  // tap -> hold: the end shows, equal to the start
  EXPECT_EQ(hold->type, 2);
  EXPECT_TRUE(notes().time_picker.end_row_visible());
  EXPECT_EQ(notes().time_picker.end_time(), hold->start_time);

  // A typed end makes it a real hold again, filed on its line.
  notes().time_picker.end_text = "4 0 1";
  notes().time_picker.end_time_enter(false);
  EXPECT_EQ(hold->end_time_second, 4.0);
  EXPECT_TRUE(hold->filed);
  EXPECT_EQ(ps->notes_num, 3);
}

TEST_F(Props, NoteFieldsApplyAtOnceAndFileTheNoteAgain) {
  NotePtr n = note(2);
  state->select_notes({n});
  const double up = n->floor_position;
  ASSERT_LT(up, 0);  // above: stored negative
  const std::uint64_t rev = ps->edit_revision();
  notes().set_above(0);
  EXPECT_FALSE(n->above);
  EXPECT_DOUBLE_EQ(n->floor_position, -up);
  EXPECT_GT(ps->edit_revision(), rev);

  notes().set_fake(1);
  EXPECT_TRUE(n->fake);
  EXPECT_EQ(ps->notes_num, 2);  // fake notes are not counted
  notes().set_speed(2);
  EXPECT_DOUBLE_EQ(n->floor_position, -2 * up);
  notes().set_note_size(1.5);
  notes().set_x(-300);
  notes().set_visible_time(2.5);
  notes().set_alpha(0.5);
  notes().set_offset_y(12);
  EXPECT_EQ(n->size, 1.5);
  EXPECT_EQ(n->position_x, -300);
  EXPECT_EQ(n->visible_time, 2.5);
  EXPECT_EQ(n->alpha, 0.5);
  EXPECT_EQ(n->y_offset, 12);

  // A new time files it again in order.
  notes().time_picker.start_text = "0 1 2";
  notes().time_picker.start_time_enter(false);
  EXPECT_EQ(L(0).notes.front(), n);
  EXPECT_EQ(n->end_time, n->start_time);
  // Nothing of it went into the history.
  EXPECT_EQ(history.size(), 0u);
}

TEST_F(Props, EventValuesReadAsNumbersTextAsZero) {
  EventPtr e = x_event(1);
  state->select_events({e});
  events().start_text = "abc";
  events().end_text = " 250 ";
  events().set_value(false);
  EXPECT_EQ(e->start_value, 0);
  EXPECT_EQ(e->end_value, 250);
  EXPECT_EQ(events().start_text, "0");
  EXPECT_TRUE(said("「abc」不是有限的数字，按0处理"));
  events().start_text = "nan";
  events().set_value(false);
  EXPECT_EQ(e->start_value, 0);
  // Editing started: nothing is taken yet.
  events().end_text = "7";
  events().set_value(true);
  EXPECT_EQ(e->end_value, 250);
  EXPECT_EQ(history.size(), 0u);
}

TEST_F(Props, TextEventsTakeTheirTextsAsTheyStand) {
  EventPtr t = core::event_from_json(ev(0, 2, "a", "b"), Channel::text);
  ASSERT_EQ(road->add_event(t, *L(1).extended), 1);
  state->select_events({t});
  EXPECT_EQ(events().type_index, 8);
  events().start_text = "12 abc";
  events().end_text = "12 abc";
  events().set_value(false);
  EXPECT_EQ(t->start_text(), "12 abc");
  EXPECT_EQ(t->end_text(), "12 abc");
  Game.current_time = 0.5;
  ps->update_model(0);
  EXPECT_EQ(L(1).text, "12 abc");
}

TEST_F(Props, EventTimesAreRepairedAndShownAgain) {
  EventPtr e = x_event(1);  // [2, 3] between [0, 1] and [4, 5]
  state->select_events({e});
  auto& in = events().time_picker;

  // Typed the wrong way round: the input exchanges them.
  in.start_text = "3 500 1000";
  in.end_text = "2 500 1000";
  in.end_time_enter(false);
  EXPECT_EQ(e->start_time_second, 2.5);
  EXPECT_EQ(e->end_time_second, 3.5);
  EXPECT_EQ(in.start_text, "2 500 1000");

  // Into its neighbour: cut back to the neighbour's start, and the cut time shown.
  in.end_text = "4 500 1000";
  in.end_time_enter(false);
  EXPECT_EQ(e->end_time_second, 4.0);
  EXPECT_EQ(in.end_text, "4 0 1000");
  EXPECT_EQ(in.next, x_event(2));

  // Zero length: deleted with its message; the group shows the invalid box. Undo brings it
  // back as it was before the edit.
  in.start_text = "4 0 1000";
  in.start_time_enter(false);
  EXPECT_TRUE(said("一个事件因时间错误被删除"));
  EXPECT_EQ(layer(0, 0).channel(Channel::x)->list.size(), 2u);
  EXPECT_TRUE(state->editing_event().empty());
  EXPECT_EQ(panel->event_editor.shown(), -1);
  ASSERT_EQ(history.size(), 1u);
  history.undo();
  ASSERT_EQ(layer(0, 0).channel(Channel::x)->list.size(), 3u);
  EXPECT_EQ(x_event(1), e);
  EXPECT_EQ(e->start_time_second, 2.5);
  EXPECT_EQ(e->end_time_second, 4.0);
}

TEST_F(Props, SpeedValueMovesTheNotesAtOnce) {
  EventPtr speed = layer(0, 0).channel(Channel::undivided_speed)->list[0];
  NotePtr n = note(2);  // at 3 s
  EXPECT_DOUBLE_EQ(n->floor_position, -3 * 10 * 145.0);
  state->select_events({speed});
  EXPECT_EQ(events().type_index, 4);
  events().start_text = "20";
  events().end_text = "20";
  events().set_value(false);
  EXPECT_DOUBLE_EQ(n->floor_position, -3 * 20 * 145.0);
  Game.current_time = 1;
  ps->update_model(0);
  EXPECT_DOUBLE_EQ(L(0).floor_position, 20 * 145.0);
}

TEST_F(Props, EasingLinkGroupAndColourWriteTheEvent) {
  EventPtr e = x_event(0);
  state->select_events({e});
  auto& p = events().ease_picker;
  p.load_button_index(24);
  EXPECT_EQ(e->easing_type, 24);
  p.mode_changed(2);
  p.custom_edit(false, "x*x");
  EXPECT_EQ(e->easing_mode, 2);
  EXPECT_EQ(e->custom_function(), "x*x");
  events().set_link_group(3.9);
  EXPECT_EQ(e->link_group, 3);

  EventPtr c = core::event_from_json(ev(0, 1, json::array({255, 0, 0}), json::array({0, 0, 255})),
                                     Channel::color);
  ASSERT_EQ(road->add_event(c, *L(1).extended), 1);
  state->clear_event_selection();
  state->select_events({c});
  EXPECT_TRUE(events().color_fields);
  events().end_color = core::Color{0, 1, 0, 1};
  events().set_value_color();
  EXPECT_EQ(c->end_color(), (core::Color{0, 1, 0, 1}));
  // Loading an event is no edit of it.
  const auto before = history.size();
  state->clear_event_selection();
  state->select_events({e});
  EXPECT_EQ(e->easing_mode, 2);
  EXPECT_EQ(history.size(), before);
}

TEST_F(Props, UndoAfterAPropertyEditUndoesTheLastRecordedActionOnly) {
  NotePtr added = make_note(1, 5, 5);
  ASSERT_EQ(road->add_note(added, L(0)), 1);
  NotePtr n = note(0);
  state->select_notes({n});
  notes().set_note_size(2);
  notes().set_x(100);
  ASSERT_EQ(history.size(), 1u);
  history.undo();
  EXPECT_FALSE(added->filed);
  EXPECT_EQ(n->size, 2);
  EXPECT_EQ(n->position_x, 100);
}

TEST_F(Props, AnObjectTakenOutOfTheChartIsNotWrittenBack) {
  NotePtr added = make_note(1, 5, 5);
  ASSERT_EQ(road->add_note(added, L(0)), 1);
  state->select_notes({added});
  history.undo();  // takes it out, and out of the selection
  ASSERT_FALSE(added->filed);
  notes().set_x(50);  // the sub-editor still holds it: nothing happens
  EXPECT_FALSE(added->filed);
  EXPECT_EQ(added->position_x, 0);
  EXPECT_EQ(ps->notes_num, 3);
}

}  // namespace
