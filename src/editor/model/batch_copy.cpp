/*
 * Pastes the clipboard's events repeatedly into a list of target layers, moving times and values a
 * step further as it goes. Targets remember a line and a layer that may be deleted later, so they
 * are looked up in the chart each time they are used. run() parses the increments, settles the
 * targets and checks the planned total before it creates anything; then it files each copy,
 * repairs it if needed and counts the ones that survive.
 */
#include "editor/model/batch_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "core/messages.h"
#include "core/play_scene.h"

namespace editor {

using core::BeatTime;
using core::Channel;
using core::EventPtr;
using core::Tools;

// The channels that have a start and an end increment in value_add.
const std::array<Channel, 7> BatchCopy::value_channels = {
    Channel::x,       Channel::y,      Channel::rotate, Channel::alpha, Channel::undivided_speed,
    Channel::scale_x, Channel::scale_y};

namespace {

// Text without a leading number, and values such as inf or nan, count as 0. Characters after the
// number are ignored, so "1.5abc" reads as 1.5.
double read_real(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  double v = std::strtod(s, &end);
  return end == s || !std::isfinite(v) ? 0.0 : v;
}

// True when a just-filed event needs no repair: it has a length and keeps clear of its
// neighbours. Most copies are such, and the full repair re-files the event, which costs a walk of
// the whole channel each time.
bool clear_of_neighbours(const core::EventManager& ch, const core::Event* e) {
  if (!(e->end_time_second > e->start_time_second)) return false;
  const auto& list = ch.list;
  auto it = std::upper_bound(list.begin(), list.end(), e->start_time_second.get(),
                             [](double v, const EventPtr& x) { return v < x->start_time_second; });
  // Filed after its ties: walk back through them to find it.
  while (it != list.begin()) {
    --it;
    if (it->get() == e) {
      // Touching is allowed: an event from 2 to 3 is clear of one that ends at 2 and of one that
      // starts at 3.
      if (it != list.begin() && (*(it - 1))->end_time_second > e->start_time_second) return false;
      if (it + 1 != list.end() && (*(it + 1))->start_time_second < e->end_time_second) return false;
      return true;
    }
    if ((*it)->start_time_second != e->start_time_second) break;
  }
  // Not found among its ties, so the answer is the cautious one and the caller runs the full
  // repair.
  return false;
}

}  // namespace

BatchCopy::BatchCopy(EditorState& s) : state(s) {
  for (Channel c : value_channels) value_add[c] = {"0", "0"};
}

core::JudgeLine* BatchCopy::live_line(const Target& t) const {
  auto line = t.line.lock();
  if (!line) return nullptr;
  // A deleted line may still be held by the history: only lines of the chart count.
  for (const auto& l : state.scene.lines_list)
    if (l == line) return l.get();
  return nullptr;
}

// The stored layer pointer is only compared, not followed, as its layer may have been deleted. The
// extended layer counts as well as the numbered ones.
core::EventLayer* BatchCopy::live_layer(const Target& t, core::JudgeLine* line) const {
  if (!line) return nullptr;
  for (const auto& layer : line->event_layers)
    if (layer.get() == t.layer) return layer.get();
  if (line->extended && line->extended.get() == t.layer) return line->extended.get();
  return nullptr;
}

bool BatchCopy::add_target() {
  core::JudgeLinePtr line;
  int number = line_value;
  // -1 stands for the current line, and its real id is stored so the label names that line even
  // after another becomes current. For the layer, -1 means layer 0.
  if (number == -1) {
    line = state.current_line_ptr();
    if (line) number = line->id;
  } else {
    for (const auto& l : state.scene.lines_list)
      if (l->id == number) line = l;
  }
  if (!line) {
    DebugLayer.add_text("线" + std::to_string(number) + "不存在");
    return false;
  }
  int layer_number = layer_value == -1 ? 0 : layer_value;
  if (layer_number < 0 || layer_number >= static_cast<int>(line->event_layers.size())) {
    DebugLayer.add_text("事件层" + std::to_string(layer_number) + "不存在");
    return false;
  }
  target_list.push_back({line, line->event_layers[static_cast<std::size_t>(layer_number)].get(),
                         number, layer_number});
  return true;
}

// Gives one row per target in the same order, lost ones included, so a row's index is the one
// remove_target() expects.
std::vector<BatchCopy::Row> BatchCopy::reload_targets() const {
  std::vector<Row> rows;
  for (const Target& t : target_list) {
    Row r;
    core::JudgeLine* line = live_line(t);
    r.line_ok = line != nullptr;
    r.layer_ok = live_layer(t, line) != nullptr;
    if (!r.line_ok)
      r.label = "线丢失 - 层丢失";
    else if (!r.layer_ok)
      r.label = std::to_string(t.line_number) + " - 层丢失";
    else
      r.label = std::to_string(t.line_number) + " - " + std::to_string(t.layer_number);
    rows.push_back(std::move(r));
  }
  return rows;
}

void BatchCopy::remove_target(std::size_t index) {
  if (index < target_list.size()) target_list.erase(target_list.begin() + index);
}

// Returns how many copies stayed in the chart, or -1 if the run was refused.
long long BatchCopy::run() {
  BeatTime ds, de;
  if (!Tools::string_to_beat_time(time_add_start, ds) ||
      !Tools::string_to_beat_time(time_add_end, de)) {
    DebugLayer.add_text("时间增量应为以空格分隔的三个整数，例如 1 0 1，未复制", "error");
    return -1;
  }
  std::map<Channel, std::array<double, 2>> inc;
  for (const auto& [c, texts] : value_add) inc[c] = {read_real(texts[0]), read_real(texts[1])};

  // The cycle count includes the original, so 4 gives 3 repetitions, while 1.9, 0 or a value that
  // is not finite gives none. The cap comes before the cast because converting a double too large
  // for long long is undefined.
  double whole = std::isfinite(cycle) ? std::trunc(cycle) : 0;
  long long reps = whole > 1 ? static_cast<long long>(std::min(whole, 1e12)) - 1 : 0;
  // Works on a copy, so the fallback to the current line and layer does not end up in the user's
  // list.
  std::vector<Target> targets = target_list;
  if (targets.empty()) {
    core::JudgeLinePtr line = state.current_line_ptr();
    if (!line) {
      DebugLayer.add_text("没有判定线，未复制", "error");
      return -1;
    }
    targets.push_back({line, state.get_current_event_layer(), line->id, state.editing_event_layer});
  }
  const std::vector<EventPtr>& events = state.clip_board.events;
  // Checked before anything is made, so a refused run leaves the chart as it was.
  long double planned = static_cast<long double>(reps) * events.size() * targets.size();
  if (planned > max_new_events) {
    DebugLayer.add_text("这次批量复制将生成" + std::to_string(static_cast<long long>(planned)) +
                            "个事件，超过上限" + std::to_string(max_new_events) + "个，未复制",
                        "error");
    return -1;
  }

  std::map<Channel, std::array<double, 2>> offset;
  // Start and end have separate offsets, so copies can stretch: with steps of 1 and 2 beats, each
  // step makes them one beat longer. The first copy is made at offset zero.
  BeatTime off_s{0, 0, 1}, off_e{0, 0, 1};
  long long kept = 0, wrong_channel = 0, out_of_range = 0;
  bool offsets_end = false;
  bool lost_line = false, lost_layer = false, lost_event = false;
  std::vector<core::JudgeLine*> speed_lines;
  for (long long k = 0; k < reps; ++k) {
    for (const Target& t : targets) {
      core::JudgeLine* line = live_line(t);
      core::EventLayer* layer = live_layer(t, line);
      if (!line || !layer) {
        (line ? lost_layer : lost_line) = true;
        // A lost target is passed over before the offsets advance, so it uses up no step.
        continue;
      }
      for (const EventPtr& e : events) {
        if (!e) {
          lost_event = true;
          continue;
        }
        if (e->type == Channel::speed || !layer->channel(e->type)) {
          ++wrong_channel;
          continue;
        }
        auto s = Tools::fraction_add_sub(e->start_time, off_s, true);
        auto en = Tools::fraction_add_sub(e->end_time, off_e, true);
        if (!s || !en) {
          ++out_of_range;
          continue;
        }
        EventPtr c = core::event_duplicate(*e);
        // The copied event may come from a line with another factor, so it takes the one of the
        // line it lands on.
        c->bpm_factor = line->bpm_factor;
        c->set_start_time(*s);
        c->set_end_time(*en);
        // Colour and text copy unchanged; numbers move by the channel's running offset.
        auto o = offset.find(e->type);
        // The map is still empty for the first copy, which therefore keeps its values. Later sums
        // start from the clipboard event, not from the previous copy, so offsets do not compound.
        if (o != offset.end() && !core::EventLayer::no_float_event(e->type)) {
          c->start_value = e->start_value + o->second[0];
          c->end_value = e->end_value + o->second[1];
        }
        layer->add_event(c, c->type);
        const core::EventManager& ch = *layer->channel(c->type);
        bool kept_it = clear_of_neighbours(ch, c.get());
        // The repair may delete the copy, so it is searched for again and counted only if it is
        // still filed.
        if (!kept_it) {
          layer->make_event_ok(c);
          kept_it = ch.index_of(c.get()) >= 0;
        }
        if (kept_it) {
          ++kept;
          if (c->type == Channel::undivided_speed &&
              std::find(speed_lines.begin(), speed_lines.end(), line) == speed_lines.end())
            speed_lines.push_back(line);
        }
      }
      // Advances after each target, not after each repetition: with two targets and a step of one
      // beat, the first gets offsets 0 and 2, the second 1 and 3. A new map entry starts as zeros.
      for (const auto& [ch, d] : inc) {
        offset[ch][0] += d[0];
        offset[ch][1] += d[1];
      }
      auto next_s = Tools::fraction_add_sub(off_s, ds, true);
      auto next_e = Tools::fraction_add_sub(off_e, de, true);
      // An offset beyond every beat time: the later copies could only be out of range too.
      if (!next_s || !next_e) {
        offsets_end = true;
        break;
      }
      off_s = *next_s;
      off_e = *next_e;
    }
    if (offsets_end) break;
  }
  // One message per kind of skip, not one per repetition.
  if (lost_line) DebugLayer.add_text("一条线无效，未被复制");
  if (lost_layer) DebugLayer.add_text("一事件层无效，未被复制");
  if (lost_event) DebugLayer.add_text("一个事件无效，未被复制");
  if (wrong_channel)
    DebugLayer.add_text(std::to_string(wrong_channel) + "个事件的通道不在目标事件层中，未被复制",
                        "warn");
  if (out_of_range || offsets_end) DebugLayer.add_text("部分复制超出时间范围，未被复制", "warn");
  // Done once per line after all copies are in, since reloading for each speed event would repeat
  // the work.
  for (core::JudgeLine* line : speed_lines) state.reload_speed(*line);
  return kept;
}

}  // namespace editor
