/*
 * Drives the clipboard through copy, paste and confirm on a small chart, checking both what lands
 * in it and what the history records. Copying puts duplicates of the selection on state's
 * clipboard, pasting only starts a waiting mode, and confirming shifts the whole block to a beat
 * and adds it to the current line and layer. Messages are read from the global DebugLayer, newest
 * at index 0. Clock and tempo come from the global Game, so a test that confirms without a beat
 * sets the clock first.
 */
#include "editor/model/clipboard.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

using core::BeatTime;
using core::Channel;
using editor::ClipBoardManager;
using efix::json;

namespace {

struct Clip : efix::Editor {
  std::unique_ptr<ClipBoardManager> clip;
  std::vector<bool> modes;
  void SetUp() override {
    efix::Editor::SetUp();
    // Two lines; one beat per second until beat 8, then two.
    json bpm = json::array({json::array({json::array({0, 0, 1}), 60.0}),
                            json::array({json::array({8, 0, 1}), 120.0})});
    load(fixture::chart({fixture::line(), fixture::line()}, bpm));
    // Game needs the same tempo list as the chart, because grid_time_at turns seconds into beats
    // from Game alone.
    Game.bpm_list = {{{0, 0, 1}, 60.0}, {{8, 0, 1}, 120.0}};
    clip = std::make_unique<ClipBoardManager>(*state, *road);
    // Each switch of paste mode is logged in order, so a test can tell a refused paste (no entry)
    // from one that was cancelled (true, then false).
    clip->paste_mode_changed = [this](bool on) { modes.push_back(on); };
  }
  void TearDown() override {
    clip.reset();
    efix::Editor::TearDown();
  }
  // The false keeps this set-up step out of the history, so later size checks count only what the
  // clipboard did.
  core::NotePtr note_at(BeatTime s, BeatTime e, int line = 0) {
    auto n = efix::make_note(1, 0, 0);
    n->set_start_time(s);
    n->set_end_time(e);
    road->add_note(n, L(line), false);
    return n;
  }
  // The layer must own channel c. The fixed values 5 and 7 let a test recognise a pasted copy by
  // its start value.
  core::EventPtr event_at(Channel c, BeatTime s, BeatTime e, core::EventLayer& in) {
    auto ev = std::make_shared<core::Event>();
    ev->type = c;
    ev->start_value = 5;
    ev->end_value = 7;
    ev->set_start_time(s);
    ev->set_end_time(e);
    road->add_event(ev, in, false);
    return ev;
  }
};

}  // namespace

TEST_F(Clip, CopyPasteEmptyAndPasteModeFlag) {
  clip->copy_current();
  EXPECT_EQ(DebugLayer.all[0].text, "已复制0个按键，0个事件到剪切板1");
  clip->paste();
  EXPECT_EQ(DebugLayer.all[0].text, "请先复制按键或事件");
  EXPECT_FALSE(clip->paste_select_time());
  EXPECT_TRUE(modes.empty());

  auto n = note_at({1, 0, 1}, {1, 0, 1});
  state->select_notes({n});
  clip->copy_current();
  EXPECT_EQ(DebugLayer.all[0].text, "已复制1个按键，0个事件到剪切板1");
  ASSERT_EQ(state->clip_board.notes.size(), 1u);
  EXPECT_NE(state->clip_board.notes[0], n);  // a copy, not the note
  clip->paste();
  EXPECT_TRUE(clip->paste_select_time());
  // Copy is off while a paste waits, its shortcut too.
  state->clear_note_selection();
  // The selection is empty by now, so a copy that did run would add a message and replace the one
  // stored note with nothing. Unchanged counts prove it was ignored.
  std::size_t said = DebugLayer.all.size();
  clip->copy_current();
  EXPECT_EQ(DebugLayer.all.size(), said);
  EXPECT_EQ(state->clip_board.notes.size(), 1u);
  clip->cancel_paste();
  EXPECT_EQ(modes, (std::vector<bool>{true, false}));
  EXPECT_EQ(history.size(), 0u);
}

TEST_F(Clip, ConfirmShiftsExactlyAndRecordsTwoActions) {
  auto n1 = note_at({4, 1, 4}, {4, 1, 4});
  auto n2 = note_at({5, 0, 1}, {6, 1, 3});
  auto e1 = event_at(Channel::x, {4, 3, 4}, {5, 0, 1}, layer(0, 0));
  // The later note is selected first, so the block's anchor has to be found by time and not by
  // selection order.
  state->select_notes({n2, n1});
  state->select_events({e1});
  clip->copy_current();
  history.clear();

  clip->paste();
  clip->confirm_paste({8, 0, 4});
  // Confirming ends the mode but leaves the clipboard filled, so shift_to can still work out 8 - 4
  // 1/4 = 3 3/4 afterwards.
  EXPECT_FALSE(clip->paste_select_time());
  // The earliest item, [4, 1, 4], lands on beat 8; the rest move by the same 3 3/4 beats,
  // across the tempo change (beats, not seconds).
  EXPECT_EQ(clip->shift_to({8, 0, 4}), (BeatTime{3, 3, 4}));
  ASSERT_EQ(L(0).notes.size(), 4u);
  std::vector<BeatTime> starts;
  for (auto& n : L(0).notes) starts.push_back(n->start_time);
  EXPECT_NE(std::find(starts.begin(), starts.end(), BeatTime{8, 0, 1}), starts.end());
  // This is n2: 5 + 3 3/4 = 8 3/4, and its end is 6 1/3 + 3 3/4 = 10 1/12, with no rounding to the
  // grid. Eight beats at one second each plus 3/4 beat at half a second give 8.375 seconds.
  auto moved = std::find_if(L(0).notes.begin(), L(0).notes.end(), [](auto& n) {
    return n->start_time == BeatTime{8, 3, 4};
  });
  ASSERT_NE(moved, L(0).notes.end());
  EXPECT_EQ((*moved)->end_time, (BeatTime{10, 1, 12}));
  EXPECT_DOUBLE_EQ((*moved)->start_time_second, 8 + 0.75 / 2);
  auto& xs = layer(0, 0).channel(Channel::x)->list;
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_EQ(xs[1]->start_time, (BeatTime{8, 1, 2}));
  EXPECT_EQ(xs[1]->end_time, (BeatTime{8, 3, 4}));
  EXPECT_DOUBLE_EQ(xs[1]->start_value, 5);

  // Notes are recorded before events, so the first undo takes back only the event.
  ASSERT_EQ(history.size(), 2u);
  history.undo();
  EXPECT_EQ(DebugLayer.all[0].text, "撤销: 添加事件");
  EXPECT_EQ(layer(0, 0).channel(Channel::x)->list.size(), 1u);
  history.undo();
  EXPECT_EQ(DebugLayer.all[0].text, "撤销: 添加按键");
  EXPECT_EQ(L(0).notes.size(), 2u);
}

TEST_F(Clip, BlocksLandOnTheLineOfConfirmAndPasteTwice) {
  auto n = note_at({1, 0, 1}, {1, 0, 1}, 0);
  state->select_notes({n});
  clip->copy_current();
  history.clear();
  state->change_edit_line(1);
  Game.current_time = 2.3;  // grid at four steps a beat: [2, 1, 4]
  clip->paste();
  clip->confirm_paste();
  Game.current_time = 5.0;
  clip->paste();
  clip->confirm_paste();
  ASSERT_EQ(L(1).notes.size(), 2u);
  EXPECT_EQ(L(1).notes[0]->start_time, (BeatTime{2, 1, 4}));
  EXPECT_EQ(L(1).notes[1]->start_time, (BeatTime{5, 0, 1}));
  EXPECT_EQ(L(0).notes.size(), 1u);
  // Notes only: one action each.
  EXPECT_EQ(history.size(), 2u);
  EXPECT_EQ(history.get_current_action_name(), "添加按键");
  // Confirm without paste mode does nothing.
  clip->confirm_paste({9, 0, 1});
  EXPECT_EQ(L(1).notes.size(), 2u);
}

TEST_F(Clip, EventsOfChannelsTheLayerLacksAreSkippedWithOneMessage) {
  auto x = event_at(Channel::x, {1, 0, 1}, {2, 0, 1}, layer(0, 0));
  auto s1 = event_at(Channel::scale_x, {1, 0, 1}, {2, 0, 1}, layer(0, 4));
  auto s2 = event_at(Channel::color, {1, 0, 1}, {2, 0, 1}, layer(0, 4));
  state->select_events({x, s1, s2});
  clip->copy_current();
  history.clear();
  DebugLayer.reset();
  clip->paste();
  // Only the x event fits layer 0, so it alone is pasted and recorded, and the undo leaves the
  // sources in layer 4 untouched.
  clip->confirm_paste({3, 0, 1});
  ASSERT_EQ(DebugLayer.all.size(), 1u);
  EXPECT_EQ(DebugLayer.all[0].text, "2个事件的通道不在当前事件层中，未被粘贴");
  EXPECT_EQ(layer(0, 0).channel(Channel::x)->list.size(), 2u);
  ASSERT_EQ(history.size(), 1u);
  history.undo();
  EXPECT_EQ(layer(0, 0).channel(Channel::x)->list.size(), 1u);
  EXPECT_EQ(layer(0, 4).channel(Channel::scale_x)->list.size(), 1u);
}

// The shift is 2147483646 - 1 = 2147483645. The event would start at 2147483650, past the 32-bit
// maximum of 2147483647, so the whole block is refused and paste mode still ends.
TEST_F(Clip, ABlockBeyondTheTimeRangeIsNotPastedInPart) {
  auto n = note_at({1, 0, 1}, {1, 0, 1});
  auto x = event_at(Channel::x, {5, 0, 1}, {6, 0, 1}, layer(0, 0));
  state->select_notes({n});
  state->select_events({x});
  clip->copy_current();
  history.clear();
  DebugLayer.reset();
  clip->paste();
  // The note would fit; the event, four beats later, would not.
  clip->confirm_paste({2147483646, 0, 1});
  ASSERT_EQ(DebugLayer.all.size(), 1u);
  EXPECT_EQ(DebugLayer.all[0].text, "粘贴位置超出时间范围，未粘贴");
  EXPECT_EQ(L(0).notes.size(), 1u);
  EXPECT_EQ(layer(0, 0).channel(Channel::x)->list.size(), 1u);
  EXPECT_EQ(history.size(), 0u);
  EXPECT_FALSE(clip->paste_select_time());
}

TEST(GridTime, RoundsTheClockDownToTheGrid) {
  Game.bpm_list = {{{0, 0, 1}, 60.0}};
  EXPECT_EQ(editor::grid_time_at(2.3, 4), (BeatTime{2, 1, 4}));
  EXPECT_EQ(editor::grid_time_at(3.0, 4), (BeatTime{3, 0, 4}));  // in grid steps, as shown
  EXPECT_EQ(editor::grid_time_at(0.99, 1), (BeatTime{0, 0, 1}));
  EXPECT_EQ(editor::grid_time_at(1.0 / 3, 3), (BeatTime{0, 1, 3}));
  Game.reset();
}
