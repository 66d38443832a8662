/*
 * Turns a line's event channels into its position, angle, look and floor position for a moment,
 * and files, repairs and removes its notes. An update has two steps: update_channels works out the
 * line's own values, then place puts them in the parent's frame. Between edits the line keeps
 * copies of the governing ramps and speed points with the time window each is good for, and asks a
 * channel again only when the clock leaves that window. Notes live in a list ordered by filed
 * time, in the container for their side and in the scene's list, and filing and removal keep these
 * in step.
 */
#include "core/judge_line.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "core/chart_file.h"
#include "core/note_filing.h"
#include "core/play_scene.h"

namespace core {

JudgeLine::JudgeLine(int id_) : id(id_), default_color(Color::from_hex(Game.gold_color)) {}

// Starts from nothing: layers made before are destroyed with their events. Each new layer gets its
// index as id and a pointer back to this line, through which it finds the scene.
void JudgeLine::make_layers(std::size_t count) {
  event_layers.clear();
  for (std::size_t i = 0; i < count; ++i) {
    event_layers.push_back(std::make_unique<EventLayer>(static_cast<int>(i), id));
    event_layers.back()->line = this;
  }
  extended = std::make_unique<ExtendedEventLayer>(id);
  extended->line = this;
}

// Only adds: layers already there keep their events. With two layers and a count of 4, ids 2 and 3
// are made; a smaller count changes nothing.
void JudgeLine::ensure_layers(std::size_t count) {
  while (event_layers.size() < count) {
    event_layers.push_back(std::make_unique<EventLayer>(static_cast<int>(event_layers.size()), id));
    event_layers.back()->line = this;
  }
  if (!extended) {
    extended = std::make_unique<ExtendedEventLayer>(id);
    extended->line = this;
  }
}

LoadResult JudgeLine::load_data(const nlohmann::json& record) {
  // A record may carry extended events and nothing else: their layer must be there to take them.
  if (!extended) {
    extended = std::make_unique<ExtendedEventLayer>(id);
    extended->line = this;
  }
  // Notes from the record wait here and are filed only after the load succeeded, so a failed load
  // returns before any of them is pushed.
  std::vector<NotePtr> fresh;
  LoadResult r = load_line_json(record, *this, fresh);
  if (!r) return r;
  for (auto& n : fresh) push_note(n);
  return r;
}

void JudgeLine::set_father() {
  // Without a scene there are no lines to look in, so the father ends up as -1.
  static const std::vector<JudgeLinePtr> none;
  set_father(scene ? scene->lines_list : none);
}

void JudgeLine::set_father(const std::vector<JudgeLinePtr>& lines) {
  if (father >= 0 && father < static_cast<int>(lines.size())) {
    father_node = lines[father].get();
  } else {
    // An index outside the list is overwritten, not just ignored, so to_record then writes -1 as
    // the parent.
    father = -1;
    father_node = nullptr;
  }
}

// Rebuilds the lists of channels a frame has to look at. live_channels_ and live_ run in parallel
// by index, as do speed_channels_ and speeds_, so they must be filled together.
void JudgeLine::refresh_live(double now, std::uint64_t edit) {
  live_channels_.clear();
  speed_channels_.clear();
  auto add = [&](EventManager* c) {
    if (!c) return;
    if (c->is_static()) {
      c->update(now);  // its own fields stay true; the line needs nothing of it
      return;
    }
    (c->type == Channel::speed ? speed_channels_ : live_channels_).push_back(c);
  };
  for (const auto& layer : event_layers)
    for (Channel c : {Channel::x, Channel::y, Channel::rotate, Channel::alpha, Channel::speed})
      add(layer->channel(c));
  if (extended)
    for (Channel c : EventLayer::types_list_extended) add(extended->channel(c));
  live_.assign(live_channels_.size(), {});
  for (std::size_t i = 0; i < live_.size(); ++i) live_[i].type = live_channels_[i]->type;
  speeds_.assign(speed_channels_.size(), {});
  // A window from 1 to 0 contains no time, so the next update_channels has to work out the looks
  // again.
  looks_lo_ = 1;
  looks_hi_ = 0;
  live_color_ = {};
  live_text_ = {};
  // update_channels compares these two revisions with the current ones; a difference in either
  // drops all the copies, including raw pointers into the channels' points.
  live_model_ = model_revision;
  live_edit_ = edit;
}

// Brings the copied speed point up to now. The short walk reads the points directly and leaves the
// channel's own index behind; a step back, a longer jump or a copy without a point goes through
// the channel's full update instead.
void JudgeLine::take_speed(LiveSpeed& c, EventManager& m, double now) {
  // Forward play: on by a point or two, as the channel's own walk would go.
  if (now >= c.hi && c.at >= 0) {
    const SpeedPoint* p = c.points;
    int at = c.at;
    for (int steps = 0; steps < 4 && at + 1 < c.count && now >= p[at + 1].start_time_second;
         ++steps)
      ++at;
    // The last point has no successor and governs for good. With points at 0, 0.02 and 0.04, a
    // clock at 0.05 walks from index 0 to 2 and gets an endless window.
    double hi =
        at + 1 < c.count ? p[at + 1].start_time_second : std::numeric_limits<double>::infinity();
    // Still false after four steps means the clock jumped further than the walk reaches, and the
    // code falls through to the full update.
    if (now < hi) {
      c.at = at;
      c.lo = p[at].start_time_second;
      c.hi = hi;
      c.floor = p[at].floor_position;
      c.value = p[at].start_value;
      c.start = p[at].start_time_second;
      return;
    }
  }
  m.update(now);
  c.lo = m.window_lo();
  c.hi = m.window_hi();
  c.points = m.points.data();
  c.count = static_cast<int>(m.points.size());
  // -1 marks a channel with no point in force: it adds nothing to the floor position and cannot
  // use the forward walk.
  c.at = m.has_point() ? m.current_idx : -1;
  c.floor = m.point_floor();
  c.value = m.point_value();
  c.start = m.point_start();
}

// Copies the ramp in force at now, so that later frames inside the window can ease without asking
// the channel to update. Only custom easings still go back to the channel's ramp.
void JudgeLine::take_live(LiveChannel& c, EventManager& m, double now) {
  m.update(now);
  c.lo = m.window_lo();
  c.hi = m.window_hi();
  c.eases = false;
  if (!m.governs()) {
    // Nothing governs yet: the channel shows what an empty one does until the clock reaches it.
    c.value = m.value;
    if (c.type == Channel::color) live_color_ = m.color_value;
    if (c.type == Channel::text) live_text_ = m.text_value;
    return;
  }
  const Ramp& r = m.ramp();
  c.start = r.start;
  c.span = r.span;
  c.from = r.from;
  c.change = r.change;
  c.eases = true;
  if (c.type == Channel::color || c.type == Channel::text) {
    // Colour and text ease by their number whatever the mode.
    c.ease = static_cast<std::uint8_t>(ease_index(r.ease));
    const Event& e = *m.current;
    if (c.type == Channel::color) {
      look_from_ = e.start_color();
      look_to_ = e.end_color();
    } else {
      text_ramp_ = TextRamp(e.start_text(), e.end_text());
      // A marker for "no text made yet", so that the first ease_look builds the text.
      text_step_ = std::numeric_limits<long long>::min();
    }
  } else {
    c.ease = r.mode == 2 ? LiveChannel::custom : static_cast<std::uint8_t>(ease_index(r.ease));
  }
}

// Eases colour or text, whose results go to live_color_ and live_text_ rather than to the
// channel's value.
void JudgeLine::ease_look(LiveChannel& c, double now) {
  double p = ramp_progress(now, c.start, c.span);
  double e = look_ease(ease_functions[c.ease], p);
  if (c.type == Channel::color) {
    live_color_ = mix_color(look_from_, look_to_, e);
  } else {
    long long s = text_ramp_.step(e);
    // Many frames fall on the same step of a text ramp; the string is made again only when the
    // step changes.
    if (s != text_step_) {
      text_step_ = s;
      live_text_ = text_ramp_.text(s);
    }
  }
  // Its end state (a zero-length event shows it from its start) holds until the next event.
  if (p == 1 || std::isnan(p)) {
    c.lo = now;
    c.eases = false;
  }
}

void JudgeLine::update(double now, double k) {
  update_channels(now);
  place(k);
}

// Works out the line's own values without looking at the father; position_x, position_y, cos_angle
// and sin_angle stay as they were until place runs.
void JudgeLine::update_channels(double now) {
  // Without a scene the edit number stays 0, and only a change of model_revision rebuilds the
  // copies.
  const std::uint64_t edit = scene ? scene->edit_revision() : 0;
  if (live_model_ != model_revision || live_edit_ != edit) refresh_live(now, edit);
  LiveChannel* live = live_.data();
  if (!(now >= looks_lo_ && now < looks_hi_)) {
    // Sums in layer order, as the layers stand; channels left out hold +0 (or 1 for a scale
    // without events) and would not change a sum.
    double sx = 0, sy = 0, sa = 0, salpha = 0, scx = 1, scy = 1;
    bool colored = false, texted = false, steady = true;
    double lo = -std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = 0, n = live_.size(); i < n; ++i) {
      LiveChannel& c = live[i];
      // The copy is good from lo up to but not including hi; at hi itself the next event is
      // fetched.
      if (!(now >= c.lo && now < c.hi)) take_live(c, *live_channels_[i], now);
      if (c.eases) {
        if (c.type == Channel::color || c.type == Channel::text) {
          ease_look(c, now);
        } else {
          double p = ramp_progress(now, c.start, c.span);
          double e = c.ease == LiveChannel::custom ? live_channels_[i]->ramp().eased(p)
                                                   : ease_functions[c.ease](p);
          c.value = ramp_value(c.from, c.change, e);
          // At its end the value holds until the next event (or until the clock goes back).
          if (p == 1) {
            // Moving lo up to now keeps the end value for later times only. If an ease ends by 4
            // and the next event starts at 10, a frame at 4.1 sets the window to 4.1-10; going
            // back to 3 falls outside it, and the ramp is fetched again.
            c.lo = now;
            c.eases = false;
          }
        }
        steady = steady && !c.eases;
      }
      // The sums hold only where all the windows overlap: 1-5 and 3-4 give 3-4.
      lo = std::max(lo, c.lo);
      hi = std::min(hi, c.hi);
      switch (c.type) {
        case Channel::x:
          sx += c.value;
          break;
        case Channel::y:
          sy += c.value;
          break;
        case Channel::rotate:
          sa += c.value;
          break;
        case Channel::alpha:
          salpha += c.value;
          break;
        case Channel::scale_x:
          // Set rather than summed, since only the single extended layer has scales.
          scx = c.value;
          break;
        case Channel::scale_y:
          scy = c.value;
          break;
        case Channel::color:
          colored = true;
          break;
        case Channel::text:
          texted = true;
          break;
        default:
          break;
      }
    }
    sum_x_ = sx;
    sum_y_ = sy;
    sum_angle_ = sa;
    sum_alpha_ = salpha;
    sum_scale_x_ = scx;
    sum_scale_y_ = scy;
    colored_ = colored;
    texted_ = texted;
    // While something still eases the window is left empty, so the next frame adds everything up
    // again.
    looks_lo_ = steady ? lo : 1;
    looks_hi_ = steady ? hi : 0;
  }
  double up = 0;
  LiveSpeed* speeds = speeds_.data();
  for (std::size_t i = 0, n = speeds_.size(); i < n; ++i) {
    LiveSpeed& c = speeds[i];
    if (!(now >= c.lo && now < c.hi)) take_speed(c, *speed_channels_[i], now);
    // The floor moves with the clock, so this is worked out each frame, even when the looks are
    // kept. A point at 2 with floor 290 and value 1 gives 290 + 1 * 0.5 * 145 = 362.5 at 2.5.
    if (c.at >= 0) up += c.floor + c.value * (now - c.start) * 145.0;
  }
  x = sum_x_;
  y = sum_y_;
  angle = sum_angle_;
  alpha = sum_alpha_;
  floor_position = up;
  // Sine and cosine are taken again only when the angle changed. Written as a negated equality so
  // that a NaN on either side also counts as a change.
  if (!(angle == trig_angle_)) {
    double rad = angle * std::numbers::pi / 180.0;
    next_cos_ = std::cos(rad);
    next_sin_ = std::sin(rad);
    trig_angle_ = angle;
  }
  // Alpha 0 still counts as visible; only a value below zero hides the line.
  visible = alpha >= 0;
  image_visible = !hit_line;
  NoteUp.set_pos(up);
  NoteDown.set_pos(up);

  // A channel whose last event was removed gives what a line without events has.
  scale_x = sum_scale_x_;
  scale_y = sum_scale_y_;
  image_color = colored_ ? live_color_ : default_color;
  // Alpha comes from the alpha channels' sum, replacing whatever the colour carried; text_color
  // then takes over the same colour and alpha.
  image_color.a = alpha;
  if (texted_) {
    text = live_text_;
    text_color = image_color;
  } else {
    text = {};  // never a view into an event that is gone
  }
}

void JudgeLine::place(double k) {
  // Placed in the parent's frame as it stands now (a later parent: last frame's placement).
  if (father_node && father_node != this) {
    father_node->to_screen(x * k, -y, position_x, position_y);
  } else {
    position_x = x * k;
    position_y = -y;
  }
  cos_angle = next_cos_;
  sin_angle = next_sin_;
  if (has_attach_ui) {
    // The attached UI element moves by the line's own x and y, without the father's placement.
    ui_x = attach_ui.pos_x + x * k;
    ui_y = attach_ui.pos_y - y;
  }
}

namespace {

NoteManager& container_for(JudgeLine& line, const Note& n) {
  return n.above ? line.NoteUp : line.NoteDown;
}

// Tries both containers instead of going by above, which may have changed since the note was put
// in one.
void leave_container(JudgeLine& line, Note& n) {
  if (!n.sub) return;
  line.NoteUp.remove_note(n);
  if (n.sub) line.NoteDown.remove_note(n);
}

}  // namespace

void JudgeLine::touch() const {
  if (scene) scene->mark_changed();
}

NotePtr JudgeLine::add_note(const nlohmann::json& record) {
  NotePtr n = note_from_json(record, bpm_factor);
  if (!n) return nullptr;
  return add_note(n);
}

// Does all of filing except the ordered lists, which the callers handle. Seconds are worked out
// first because the floor positions are read from them. A note already filed is refused, so it
// cannot enter the lists twice.
bool JudgeLine::take_note(Note& n) {
  if (n.filed) return false;
  n.reload_seconds();
  n.from_line = id;
  n.from_line_node = this;
  if (!n.sub) container_for(*this, n).add_note(n);
  load_floor_pos_for(n);
  n.load_note();
  // The lists are ordered and searched by these copies, so a note whose time is edited while filed
  // can still be found at its old place.
  n.filed_start = n.start_time_second;
  n.filed_end = n.end_time_second;
  n.filed = true;
  return true;
}

void JudgeLine::drop_note(Note& n) {
  leave_container(*this, n);
  n.reset_play_state();
  n.filed = false;
  n.counted = false;
  n.from_line_node = nullptr;
}

NotePtr JudgeLine::add_note(const NotePtr& n) {
  if (!n || !push_note(n)) return nullptr;
  return n;
}

// The scene's file_note takes over when there is a scene; without one the note is only marked as
// no multi-hit.
bool JudgeLine::push_note(const NotePtr& n) {
  if (!n || !take_note(*n)) return false;
  filing::insert_at(notes, filing::insert_place(notes, n->filed_start, filing::by_filed), n);
  if (scene)
    scene->file_note(n);
  else
    note_check_multiple(*n);
  return true;
}

// Marks the note and others filed at exactly the same second. The first note at 2.0 finds nobody
// and is unmarked; when a second arrives at 2.0, both become multiple.
void JudgeLine::note_check_multiple(Note& a) {
  bool multi = false;
  if (scene) {
    const auto& list = scene->notes_list;
    double s = a.filed ? a.filed_start : a.start_time_second;
    auto it = std::lower_bound(list.begin(), list.end(), s,
                               [](const NotePtr& n, double v) { return n->filed_start < v; });
    // Two others at most: beyond that the run was marked already.
    int found = 0;
    for (; it != list.end() && (*it)->filed_start == s && found < 2; ++it) {
      if (it->get() == &a) continue;
      multi = true;
      ++found;
      if (!(*it)->is_multiple) {
        (*it)->is_multiple = true;
        (*it)->load_note();
      }
    }
  }
  a.is_multiple = multi;
  a.load_note();
}

bool JudgeLine::remove_note(const NotePtr& note_ref) {
  // The caller's pointer may live in a list we erase from; keep the note alive.
  NotePtr n = note_ref;
  // A note filed on another line is refused, because its place is in that line's lists.
  if (!n || !n->filed || n->from_line_node != this) return false;
  long mine = filing::find(notes, n.get(), n->filed_start, filing::by_filed);
  if (mine >= 0) filing::erase_at(notes, static_cast<std::size_t>(mine));
  if (scene) scene->unfile_note(*n);
  drop_note(*n);
  return true;
}

// Takes the note off whichever line holds it and files it here, giving it fresh seconds, floor
// positions and a new place in the order. An unfiled note is simply filed.
void JudgeLine::reload_note(const NotePtr& note_ref) {
  NotePtr n = note_ref;
  if (!n) return;
  if (n->filed && n->from_line_node) n->from_line_node->remove_note(n);
  push_note(n);
}

// Files many notes with one merge instead of an insertion for each. With a scene, from_line is set
// first because the scene is handed only the notes, not this line.
std::size_t JudgeLine::add_notes(const std::vector<NotePtr>& list) {
  if (scene) {
    for (const auto& n : list)
      if (n && !n->filed) n->from_line = id;
    return scene->add_notes(list);
  }
  std::vector<NotePtr> fresh;
  for (const auto& n : list)
    if (n && take_note(*n)) fresh.push_back(n);
  filing::merge(notes, fresh);
  for (auto& n : fresh) note_check_multiple(*n);  // no scene: no multi-hits (as push_note)
  return fresh.size();
}

std::size_t JudgeLine::remove_notes(const std::vector<NotePtr>& list) {
  if (scene) {
    std::vector<NotePtr> mine;
    for (const auto& n : list)
      if (n && n->filed && n->from_line_node == this) mine.push_back(n);
    return scene->remove_notes(mine);
  }
  std::size_t count = 0;
  for (const auto& n : list) count += remove_note(n);
  return count;
}

// Adds up, over the layers, the floor at the note's start and end, with the same formula and
// factor as update_channels; the two must stay alike for notes to meet the line. The speed points
// need their floor positions beforehand.
void JudgeLine::load_floor_pos_for(Note& n) const {
  double F = 0, E = 0;
  auto before = [](const SpeedPoint& p, double v) { return p.start_time_second < v; };
  for (const auto& layer : event_layers) {
    const auto& pts = layer->channel(Channel::speed)->points;
    // A layer whose first point is not before the note's end adds nothing.
    if (pts.empty() || !(pts.front().start_time_second < n.end_time_second)) continue;
    // The walk stops at the first point at or after the note's end.
    auto stop = std::lower_bound(pts.begin(), pts.end(), n.end_time_second, before);
    auto at_start = std::lower_bound(pts.begin(), stop, n.start_time_second, before);
    // The point strictly before the start is used. With points at 0 (floor 0, value 1) and 2
    // (floor 290), a note at 2 gets 0 + 1 * 2 * 145 = 290, the same as the second point's floor. A
    // start before the first point is reckoned back from that point.
    const SpeedPoint& sp = at_start == pts.begin() ? pts.front() : *(at_start - 1);
    const SpeedPoint& ep = stop == pts.begin() ? pts.front() : *(stop - 1);
    F += sp.floor_position + sp.start_value * (n.start_time_second - sp.start_time_second) * 145.0;
    E += ep.floor_position + ep.start_value * (n.end_time_second - ep.start_time_second) * 145.0;
  }
  n.floor_position = n.above ? -F * n.speed : F * n.speed;
  n.end_floor_position = n.above ? -E * n.speed : E * n.speed;
}

// Puts a note's times in order and files it again here if they changed. A hold from beat 4 to beat
// 2 becomes 2 to 4; any other kind gets its end set to its start.
Repair JudgeLine::make_note_ok(const NotePtr& n) {
  Repair r;
  if (!n) return r;
  if (n->is_hold()) {
    if (n->end_time_second < n->start_time_second) {
      // Both times are copied first, since the first setter overwrites one of them.
      BeatTime s = n->start_time, e = n->end_time;
      n->set_start_time(e);
      n->set_end_time(s);
      reload_note(n);
      r.swapped = true;
    }
  } else if (n->start_time != n->end_time) {
    n->set_end_time(n->start_time);
    reload_note(n);
    r.clipped = true;
  }
  return r;
}

void JudgeLine::reload_speed() {
  // The points come first: the notes' floor positions are computed from them.
  for (auto& layer : event_layers) layer->add_floor_pos_to_speed();
  for (auto& n : notes) load_floor_pos_for(*n);
  touch();
}

nlohmann::json JudgeLine::notes_to_array_nvo() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& n : notes) out.push_back(note_to_record(*n));
  return out;
}

nlohmann::json JudgeLine::to_record() const {
  using nlohmann::json;
  json r = {{"name", line_name},         {"texture", line_texture}, {"group", group},
            {"ui_link", attach_ui_name}, {"parent", father},        {"order", z_order},
            {"cover", is_cover}};
  // Speed is saved from the authored events, not from the points cut out of them, which can be
  // made again.
  static constexpr std::pair<Channel, const char*> keys[] = {{Channel::alpha, "alpha"},
                                                             {Channel::x, "position_x"},
                                                             {Channel::y, "position_y"},
                                                             {Channel::rotate, "rotate"},
                                                             {Channel::undivided_speed, "speed"}};
  json layers = json::array();
  for (const auto& layer : event_layers) {
    json m = json::object();
    for (auto [c, key] : keys) {
      const EventManager* ch = layer->channel(c);
      if (!ch->list.empty()) m[key] = ch->to_array_nvo();
    }
    // Layers without events are left out, so an entry's place in the array need not be its layer's
    // id.
    if (!m.empty()) layers.push_back(std::move(m));
  }
  if (!layers.empty()) r["events"] = std::move(layers);
  json ext = json::object();
  for (Channel c : EventLayer::types_list_extended) {
    // The extended layer must exist by now; make_layers, ensure_layers and load_data each create
    // it.
    const EventManager* ch = extended->channel(c);
    if (!ch->list.empty()) ext[std::string(channel_name(c))] = ch->to_array_nvo();
  }
  if (!ext.empty()) r["extended_events"] = std::move(ext);
  if (!notes.empty()) r["notes"] = notes_to_array_nvo();
  return r;
}

}  // namespace core
