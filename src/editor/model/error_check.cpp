/*
 * Goes through every line of a chart, has faulty events and notes repaired, and separately counts
 * the chart's contents for display. For each line the check takes the ordinary layers, then the
 * extended one, then reloads the line's speed and turns to the notes. The repairs themselves are
 * left to make_event_ok and make_note_ok; the code here decides what is faulty and, for events,
 * compares the times before and after to name what happened. Findings from all steps gather in one
 * CheckReport passed by reference. The statistics only read the chart, and their text is built
 * from the finished counts.
 */
#include "editor/model/error_check.h"

#include <algorithm>

#include "core/messages.h"
#include "core/play_scene.h"
#include "editor/model/note_event_manager.h"

namespace editor {

using core::Channel;
using core::EventPtr;

namespace {

constexpr const char* kSpeedLayer =
    "一个速度事件不在第一事件层，已保留（速度事件只建议放在第一层）";

bool in_channel(const core::EventManager& c, const core::Event* e) {
  return std::any_of(c.list.begin(), c.list.end(), [&](const EventPtr& p) { return p.get() == e; });
}

// Does the event need the layer's repair? Zero length, reversed, or into a neighbour.
bool faulty(const core::EventManager& c, const core::Event& e) {
  if (e.start_time_second >= e.end_time_second) return true;
  // Neighbours are compared strictly, so events that merely touch pass: 1.0-2.0 followed by
  // 2.0-3.0 is fine, while 1.0-2.5 before that same neighbour is faulty.
  int i = c.index_of(&e);
  if (i > 0 && e.start_time_second < c.list[static_cast<std::size_t>(i - 1)]->end_time_second)
    return true;
  if (i >= 0 && i + 1 < static_cast<int>(c.list.size()) &&
      e.end_time_second > c.list[static_cast<std::size_t>(i + 1)]->start_time_second)
    return true;
  return false;
}

void check_layer(core::EventLayer& layer, int line_id, CheckReport& out) {
  bool speed_touched = false;
  for (const auto& channel : layer.channels()) {
    // The speed channel is passed over: undivided_speed gets the check, and repairs there lead to
    // the rebuild of the speed points at the end.
    if (channel.type == Channel::speed) continue;
    core::EventManager& c = *layer.channel(channel.type);
    const std::string name(core::channel_name(c.type));
    std::vector<EventPtr> snapshot = c.list;  // each event once, whatever the repair reorders
    for (const auto& e : snapshot) {
      // An earlier repair may already have taken this event out of the channel; the snapshot still
      // holds it, so it is skipped without a finding.
      if (!in_channel(c, e.get())) continue;
      Finding f;
      f.line = line_id;
      f.layer = layer.id;
      f.channel = name;
      f.start = e->start_time;
      f.end = e->end_time;
      f.severity = "error";
      if (faulty(c, *e)) {
        // The fault and the old times must be read before make_event_ok, which changes the event
        // in place.
        bool zero = e->start_time_second == e->end_time_second;
        bool reversed = e->end_time_second < e->start_time_second;
        double s0 = e->start_time_second, e0 = e->end_time_second;
        layer.make_event_ok(e);
        out.changed = true;
        speed_touched = speed_touched || c.type == Channel::undivided_speed;
        bool gone = !in_channel(c, e.get());
        if (zero) {
          f.kind = "zero_length";
          f.message = "一个事件因时间错误被删除";
          out.findings.push_back(f);
          continue;
        }
        if (reversed) {
          f.kind = "reversed";
          f.message = "一个事件的开始与结束颠倒，已交换";
          out.findings.push_back(f);
          // Swapping the remembered times too keeps the turn itself from looking like a cut. An
          // event found as 4-2 is remembered as 2-4: if the repair leaves 2-4 there is one
          // finding, if it leaves 2-3 an "overlap_cut" follows.
          std::swap(s0, e0);
        }
        if (gone) {
          f.kind = "overlap_removed";
          f.message = "一个事件音时间错误被删除";
          out.findings.push_back(f);
          continue;
        }
        if (e->start_time_second != s0 || e->end_time_second != e0) {
          f.kind = "overlap_cut";
          f.message = "一个事件与相邻事件重叠，已截短";
          out.findings.push_back(f);
        }
      }
      // Reached by sound events and by repaired ones still in the channel, so one event can give a
      // repair finding and this warning. The finding is reused with the current times, and
      // out.changed stays as it was because the warning alters nothing.
      if (c.type == Channel::undivided_speed && layer.id != 0 && in_channel(c, e.get())) {
        f.kind = "speed_layer";
        f.severity = "warn";
        f.message = kSpeedLayer;
        f.start = e->start_time;
        f.end = e->end_time;
        DebugLayer.add_text(kSpeedLayer, "warn");
        out.findings.push_back(f);
      }
    }
  }
  // Repairs re-split their points one by one; a load makes them in event order.
  if (speed_touched) road::rebuild_speed_points(layer);
}

void check_notes(core::JudgeLine& line, CheckReport& out) {
  // Walking a copy keeps i equal to the note's position as found, even if a repair changes
  // line.notes.
  std::vector<core::NotePtr> snapshot = line.notes;
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    const auto& n = snapshot[i];
    Finding f;
    f.line = line.id;
    f.note = static_cast<int>(i);
    f.start = n->start_time;
    f.end = n->end_time;
    f.severity = "error";
    if (n->is_hold()) {
      // Holds are compared in seconds and only a strictly earlier end is faulty, so a hold of zero
      // length passes.
      if (!(n->end_time_second < n->start_time_second)) continue;
      f.kind = "hold_reversed";
      f.message = "一个Hold的结束早于开始，已交换";
    } else {
      // Other notes are compared by beat time, and any difference counts, whether the end lies
      // before or after the start.
      if (n->start_time == n->end_time) continue;
      f.kind = "note_end";
      f.message = "一个非Hold按键的结束时间不等于开始时间，已改为开始时间";
    }
    line.make_note_ok(n);
    n->load_note();
    out.changed = true;
    out.findings.push_back(f);
  }
}

}  // namespace

CheckReport clean_error_event(core::PlayScene& ps) {
  DebugLayer.add_text("开始检查请等待喵");
  CheckReport out;
  for (const auto& line : ps.lines_list) {
    for (const auto& layer : line->event_layers) check_layer(*layer, line->id, out);
    if (line->extended) check_layer(*line->extended, line->id, out);
    // Runs even when nothing was repaired, and before the notes, so that load_note comes after the
    // line's speed has been reloaded from the repaired events.
    line->reload_speed();
    check_notes(*line, out);
  }
  DebugLayer.add_text("检查完了喵，已经为主人删除了邪恶的事件喵！");
  return out;
}

Statistics data_organize(const core::PlayScene& ps) {
  Statistics s;
  s.notes = static_cast<long long>(ps.notes_list.size());
  for (const auto& n : ps.notes_list)
    if (n->fake) ++s.fake_notes;
  s.lines = static_cast<long long>(ps.lines_list.size());
  // A layer without the channel counts as 0, so callers need no null check.
  auto count = [](const core::EventLayer& l, Channel c) {
    const core::EventManager* m = l.channel(c);
    return m ? static_cast<long long>(m->size()) : 0LL;
  };
  for (const auto& line : ps.lines_list) {
    for (const auto& layer : line->event_layers) {
      s.x += count(*layer, Channel::x);
      s.y += count(*layer, Channel::y);
      s.alpha += count(*layer, Channel::alpha);
      s.rotate += count(*layer, Channel::rotate);
      s.speed += count(*layer, Channel::speed);
    }
    bool story = line->line_texture != "line.png";
    if (line->extended) {
      const core::EventLayer& e = *line->extended;
      long long sx = count(e, Channel::scale_x), sy = count(e, Channel::scale_y),
                tx = count(e, Channel::text), co = count(e, Channel::color);
      s.scale_x += sx;
      s.scale_y += sy;
      s.text += tx;
      s.color += co;
      // One special event is enough: a line that keeps "line.png" but has a single color event is
      // a storyboard line. A line with another texture counts even without an extended layer.
      story = story || sx + sy + tx + co > 0;
    }
    if (story) ++s.storyboard_lines;
  }
  return s;
}

std::string data_organize_text(const Statistics& s) {
  auto n = [](long long v) { return std::to_string(v); };
  std::string out = "\n";
  // The totals are computed from the same counts shown in brackets: x 3, y 2, alpha 1, rotate 0
  // and speed 4 give 10.
  out += "音符数量：" + n(s.notes) + " (" + n(s.fake_notes) + "假)\n";
  out += "事件数量：" + n(s.ordinary_total()) + " (x:" + n(s.x) + ", y:" + n(s.y) +
         ", alpha:" + n(s.alpha) + ", rotate:" + n(s.rotate) + ", speed:" + n(s.speed) + ")\n";
  // The line has no closing parenthesis: the panel has always shown it so.
  out += "特殊事件数量：" + n(s.special_total()) + " (scaleX:" + n(s.scale_x) +
         ", scaleY:" + n(s.scale_y) + ", text:" + n(s.text) + ", color:" + n(s.color) + "\n";
  out += "总事件数：" + n(s.ordinary_total() + s.special_total()) + "\n";
  out += "线数量：" + n(s.lines) + "\n";
  out += "故事版线数量：" + n(s.storyboard_lines) + "\n";
  return out;
}

}  // namespace editor
