/*
 * Copying fills the clipboard with duplicates of the selection, and pasting takes two steps:
 * paste() only raises a waiting flag, and confirm_paste() then places the block. One shift in
 * beats is worked out from the earliest item and applied to every copy, so the spacing inside the
 * block is kept. The shifted copies go through the note and event manager into the current line
 * and layer, after which the line's speed data is reloaded. The clipboard itself is not changed by
 * a paste, so the same block can be pasted again.
 */
#include "editor/model/clipboard.h"

#include <cmath>
#include <string>

#include "core/messages.h"

namespace editor {

using core::BeatTime;
using core::EventPtr;
using core::NotePtr;
using core::Tools;

// Counts whole grid steps and splits them into beat and fraction: 1.6 beats with 4 steps per beat
// is floor(6.4) = 6 steps, which is beat 1 plus 2/4. A step count below 1 is read as 1, so the
// division below is never by zero.
BeatTime grid_time_at(double seconds, int sub) {
  if (sub < 1) sub = 1;
  double beats = Tools::second_to_beat(seconds);
  // A hair of slack: a clock standing exactly on a grid line must not drop to the one before.
  long long q = static_cast<long long>(std::floor(beats * sub + 1e-6));
  long long whole = Tools::floor_div(q, sub), num = Tools::modulo(q, sub);
  return core::make_beat_time(static_cast<double>(whole), static_cast<double>(num),
                              static_cast<double>(sub));
}

ClipBoardManager::ClipBoardManager(EditorState& s, NoteEventManager& r) : state(s), road(r) {}

void ClipBoardManager::set_paste_select_time(bool on) {
  // Set before the callback runs, so a listener that asks paste_select_time() gets the new state.
  paste_select_time_ = on;
  if (paste_mode_changed) paste_mode_changed(on);
}

void ClipBoardManager::copy_current() {
  // A copy made now would swap the block that is waiting to be placed.
  if (paste_select_time_) return;
  ClipBoard& cb = state.clip_board;
  cb.clear();
  for (const NotePtr& n : state.editing_note())
    if (n) cb.notes.push_back(core::note_duplicate(*n));
  for (const EventPtr& e : state.editing_event())
    if (e) cb.events.push_back(core::event_duplicate(*e));
  DebugLayer.add_text("已复制" + std::to_string(cb.notes.size()) + "个按键，" +
                      std::to_string(cb.events.size()) + "个事件到剪切板1");
}

void ClipBoardManager::paste() {
  if (state.clip_board.empty()) {
    DebugLayer.add_text("请先复制按键或事件");
    return;
  }
  set_paste_select_time(true);
}

void ClipBoardManager::cancel_paste() { set_paste_select_time(false); }

// The earliest item is found by seconds, but the shift is a difference of beat times: an earliest
// item at beat 2 pasted at beat 5 gives 3. On a tie the first one found stays, with notes looked
// at before events. An empty clipboard gives a zero shift, not an empty result.
std::optional<BeatTime> ClipBoardManager::shift_to(const BeatTime& at) const {
  const ClipBoard& cb = state.clip_board;
  const BeatTime* ref = nullptr;
  double best = 0;
  for (const NotePtr& n : cb.notes)
    if (!ref || n->start_time_second < best) {
      ref = &n->start_time;
      best = n->start_time_second;
    }
  for (const EventPtr& e : cb.events)
    if (!ref || e->start_time_second < best) {
      ref = &e->start_time;
      best = e->start_time_second;
    }
  if (!ref) return BeatTime{0, 0, 1};
  return Tools::fraction_add_sub(at, *ref, false);
}

namespace {

// Fresh copies moved by `shift`, timed with the receiving line's tempo factor; an item whose
// times no beat time can hold is left out.
template <typename T, typename Duplicate>
std::vector<std::shared_ptr<T>> shifted(const std::vector<std::shared_ptr<T>>& items,
                                        const BeatTime& shift, double bpm_factor,
                                        Duplicate duplicate) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    auto s = Tools::fraction_add_sub(item->start_time, shift, true);
    auto e = Tools::fraction_add_sub(item->end_time, shift, true);
    // The item is dropped without a message; confirm_paste notices by comparing the sizes.
    if (!s || !e) continue;
    std::shared_ptr<T> c = duplicate(*item);
    // Set before the times, so that the setters find the receiving line's factor and not the one
    // copied with the item.
    c->bpm_factor = bpm_factor;
    c->set_start_time(*s);
    c->set_end_time(*e);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

std::vector<NotePtr> ClipBoardManager::shifted_notes(const BeatTime& shift,
                                                     double bpm_factor) const {
  return shifted(state.clip_board.notes, shift, bpm_factor, core::note_duplicate);
}

std::vector<EventPtr> ClipBoardManager::shifted_events(const BeatTime& shift,
                                                       double bpm_factor) const {
  return shifted(state.clip_board.events, shift, bpm_factor, core::event_duplicate);
}

void ClipBoardManager::confirm_paste() {
  confirm_paste(grid_time_at(Game.current_time, state.sub_section_num));
}

void ClipBoardManager::confirm_paste(const BeatTime& at) {
  if (!paste_select_time_) return;
  // Waiting ends before anything can be refused, so after an error the user has to start again
  // with paste(); the clipboard is still there.
  set_paste_select_time(false);
  core::JudgeLine* line = state.get_current_line();
  if (!line) {
    DebugLayer.add_text("没有判定线，无法粘贴", "error");
    return;
  }
  auto shift = shift_to(at);
  std::vector<NotePtr> notes;
  std::vector<EventPtr> moved;
  if (shift) {
    notes = shifted_notes(*shift, line->bpm_factor);
    moved = shifted_events(*shift, line->bpm_factor);
  }
  // All or nothing: a block that does not fit the time range is not pasted in part.
  if (!shift || notes.size() != state.clip_board.notes.size() ||
      moved.size() != state.clip_board.events.size()) {
    DebugLayer.add_text("粘贴位置超出时间范围，未粘贴", "error");
    return;
  }
  std::vector<EventPtr> events;
  // Never null: with no such layer this is a detached one that belongs to no line.
  core::EventLayer* layer = state.get_current_event_layer();
  std::size_t skipped = 0;
  for (EventPtr& e : moved) {
    // Speed points come from speed events, and a layer has only its own kind of channels.
    if (e->type == core::Channel::speed || !layer->channel(e->type))
      ++skipped;
    else
      events.push_back(std::move(e));
  }
  if (skipped)
    DebugLayer.add_text(std::to_string(skipped) + "个事件的通道不在当前事件层中，未被粘贴", "warn");
  if (!notes.empty()) road.add_note(notes, *line);
  if (!events.empty()) road.add_event(events, *layer);
  // Comes after both additions, so the new notes are reloaded along with the line's old ones.
  state.reload_speed(*line);
}

}  // namespace editor
