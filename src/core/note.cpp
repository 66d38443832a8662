/*
 * Turns a note's beats, line and speed container into the seconds, scales, lengths and events that
 * play and drawing use, and copies or saves the note. Seconds are worked out from the beats and
 * bpm_factor, so a setter or reload_seconds must run after either changes. Position and hold
 * length read the container, which moves with the line, so the note's own floor numbers can stay
 * put.
 */
#include "core/note.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/judge_line.h"
#include "core/play_scene.h"
#include "core/rounding.h"

namespace core {

void Note::reset_shared() {
  width = 200.0;
  global_size = 1.0;
  sound_volume = 0.8;
  make_effect_sound = true;
  hit_node = true;
  base_size = {1.0, 1.0, 1.0, 1.0, 1.0};
  hold_atlas = {};
}

const nlohmann::json& Note::note_template() {
  static const nlohmann::json t = {{"start_time", {53, 7, 32}},
                                   {"end_time", {53, 7, 32}},
                                   {"type", 4},
                                   {"above", true},
                                   {"alpha", 1.0},
                                   {"fake", 0},
                                   {"position_x", 0.0},
                                   {"size", 1.0},
                                   {"speed", 1.0},
                                   {"visible_time", 999999.0},
                                   {"offset_y", 0.0}};
  return t;
}

// Writes the shortest text that reads back as the same double, so different speeds never share a
// container; 1.0 gives "1".
std::string NoteManager::speed_key(double speed) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, speed);
  return std::string(buf, r.ptr);
}

void NoteManager::add_note(Note& note) {
  std::string key = speed_key(note.speed);
  auto [it, fresh] = speed_layers.try_emplace(key);
  NoteSubContainer& sub = it->second;
  if (fresh) {
    sub.owner = this;
    sub.speed = note.speed;
  }
  ++sub.count;
  // Map entries stay where they are when other speeds are added, so this pointer holds.
  note.sub = &sub;
}

void NoteManager::remove_note(Note& note) {
  // Matched by address rather than by key, since the note's speed may have changed after it was
  // filed. A container left with count 0 stays in the map.
  for (auto& [key, sub] : speed_layers)
    if (&sub == note.sub) {
      --sub.count;
      note.sub = nullptr;
      return;
    }
}

PlayScene* Note::scene() const { return from_line_node ? from_line_node->scene : nullptr; }

void Note::set_start_time(const BeatTime& t) {
  start_time = t;
  start_time_second = Tools::array_beat_to_second(t, bpm_factor);
}

void Note::set_end_time(const BeatTime& t) {
  end_time = t;
  end_time_second = Tools::array_beat_to_second(t, bpm_factor);
}

void Note::reload_seconds() {
  start_time_second = Tools::array_beat_to_second(start_time, bpm_factor);
  end_time_second = Tools::array_beat_to_second(end_time, bpm_factor);
}

void Note::load_note() {
  this_scale = base_size[kind()];
  resize();
}

void Note::resize() {
  scale_x = this_scale * global_size * size;
  // The global size never stretches a hold's length.
  scale_y = is_hold() ? this_scale * size : scale_x;
}

double Note::local_y() const {
  if (pinned) return 0.0;
  return (sub ? sub->position() : 0.0) + floor_position;
}

double Note::hold_length() const {
  // A pinned hold is measured from the line to its end, so its length follows the container; any
  // other runs from its start to its end.
  double d = pinned ? std::abs(end_floor_position + (sub ? sub->position() : 0.0))
                    : std::abs(end_floor_position - floor_position);
  return d * size;
}

double Note::body_scale_y() const {
  const HoldAtlas& a = hold_atlas[is_multiple ? 1 : 0];
  double body = a.height - a.tail - a.head;
  if (body <= 0 || this_scale == 0) return 0.0;  // no rows to stretch
  double d = pinned ? std::abs(end_floor_position + (sub ? sub->position() : 0.0))
                    : std::abs(end_floor_position - floor_position);
  // Dividing by this_scale cancels the one in scale_y. With 1800 body rows, d = 900 and this_scale
  // 0.5, s is 1, and 1800 × 1 × 0.5 gives 900 back.
  double s = d / this_scale / body;
  return above ? s : -s;
}

HitEvent Note::effect_event(double k) const {
  HitEvent h;
  h.line = from_line;
  h.note = this;
  h.kind = kind();
  // Without a line, x and y stay 0.
  if (from_line_node) from_line_node->to_screen(position_x * k, 0.0, h.x, h.y);
  return h;
}

HitEvent Note::sound_event() const {
  HitEvent h;
  h.line = from_line;
  h.note = this;
  h.kind = kind();
  h.volume = sound_volume;
  return h;
}

NotePtr note_duplicate(const Note& n) {
  auto c = std::make_shared<Note>();
  // Set first, because the two setters below use it to work out the seconds. Line, container and
  // hit state keep their defaults, so the copy is unhit and on no line.
  c->bpm_factor = n.bpm_factor;
  c->set_start_time(n.start_time);
  c->set_end_time(n.end_time);
  c->type = n.type;
  c->above = n.above;
  c->alpha = n.alpha;
  c->size = n.size;
  c->speed = n.speed;
  c->visible_time = n.visible_time;
  c->y_offset = n.y_offset;
  c->position_x = n.position_x;
  c->fake = n.fake;
  return c;
}

double floor3(double v) {
  if (!std::isfinite(v)) return 0.0;
  return floor_snapped(v * 1000.0) / 1000.0;
}

namespace {
// JSON has no NaN or infinity, and the library would write null for them.
double fin(double v) { return std::isfinite(v) ? v : 0.0; }
nlohmann::json triple(const BeatTime& t) {
  BeatTime f = file_time(t);
  return {f.whole, f.num, f.den};
}
}  // namespace

nlohmann::json note_to_record(const Note& n) {
  return {{"start_time", triple(n.start_time)},
          {"end_time", triple(n.end_time)},
          {"type", n.type},
          {"above", n.above},
          {"alpha", fin(n.alpha)},
          {"fake", n.fake},
          {"position_x", floor3(n.position_x)},
          {"size", fin(n.size)},
          {"speed", fin(n.speed)},
          {"visible_time", fin(n.visible_time)},
          {"offset_y", fin(n.y_offset)}};
}

}  // namespace core
