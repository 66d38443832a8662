/*
 * Writes a scene as JSON by appending straight to one string: the counters, then an object for
 * each line and each note in list order. state_report lays out the brackets and picks the keys,
 * while ReportWriter turns each field into text and adds the comma after it. Note visibility is
 * judged at the current game time, and the scene itself is only read.
 */
#include "core/state_report.h"

#include "core/beat_time.h"
#include "core/json_writer.h"
#include "core/play_scene.h"

namespace core {

namespace {

class ReportWriter : public JsonWriter {
 public:
  // A broken value shows as null; no negative zero.
  void value(double v) {
    // JSON has no spelling for infinity or NaN. Since -0.0 compares equal to 0, the other branch
    // replaces it with plain 0.0.
    if (!std::isfinite(v))
      s += "null";
    else
      real(v != 0 ? v : 0.0);
  }
  // `last` leaves out the comma and must be set on the final key of an object, since JSON allows
  // no trailing comma.
  void field(int d, std::string_view k, double v, bool last = false) {
    key(d, k);
    value(v);
    if (!last) s += ',';
  }
  void field_int(int d, std::string_view k, long long v, bool last = false) {
    key(d, k);
    integer(v);
    if (!last) s += ',';
  }
  void field_bool(int d, std::string_view k, bool v, bool last = false) {
    key(d, k);
    boolean(v);
    if (!last) s += ',';
  }
  // `d` is the depth of the key that owns the array: elements go one level deeper and the closing
  // bracket returns to it.
  void values(int d, std::initializer_list<double> vs) {
    s += '[';
    bool first = true;
    for (double v : vs) {
      if (!first) s += ',';
      first = false;
      nl(d + 1);
      value(v);
    }
    nl(d);
    s += ']';
  }
};

}  // namespace

// Keys in byte order, as nlohmann's map keeps them.
std::string state_report(const PlayScene& ps) {
  ReportWriter w;
  // A size estimate that only saves reallocations: 10 lines and 100 notes reserve 1024 + 4200 +
  // 26000 = 31224 bytes.
  w.s.reserve(1024 + ps.lines_list.size() * 420 + ps.notes_list.size() * 260);
  // Read once, so the "time" field and the visibility of the notes speak of the same moment.
  const double t = Game.current_time;
  w.s += '{';
  w.field_int(1, "combo", ps.combo);
  w.field_int(1, "effects", static_cast<long long>(ps.effects_started));
  w.key(1, "lines");
  if (ps.lines_list.empty())
    w.s += "[]";
  else {
    w.s += '[';
    bool first = true;
    for (const auto& l : ps.lines_list) {
      if (!first) w.s += ',';
      first = false;
      w.nl(2);
      w.s += '{';
      const Color& c = l->image_color;
      w.field(3, "alpha", l->alpha);
      w.field(3, "angle", l->angle);
      w.key(3, "color");
      w.values(3, {c.r, c.g, c.b, c.a});
      w.s += ',';
      w.field_int(3, "father", l->father);
      w.field(3, "floor_position", l->floor_position);
      w.field_int(3, "id", l->id);
      w.key(3, "position");
      w.values(3, {l->position_x, l->position_y});
      w.s += ',';
      w.field(3, "scale_x", l->scale_x);
      w.field(3, "scale_y", l->scale_y);
      w.key(3, "text");
      // Hidden text is reported as an empty string; the key stays, so each line object has the
      // same shape.
      w.text(l->text_visible ? l->text : std::string_view{});
      w.s += ',';
      w.field_bool(3, "visible", l->visible);
      w.field(3, "x", l->x);
      w.field(3, "y", l->y, true);
      w.nl(2);
      w.s += '}';
    }
    w.nl(1);
    w.s += ']';
  }
  w.s += ',';
  w.key(1, "notes");
  if (ps.notes_list.empty())
    w.s += "[]";
  else {
    w.s += '[';
    bool first = true;
    for (const auto& n : ps.notes_list) {
      if (!first) w.s += ',';
      first = false;
      // A note with no line node has nothing to hide it, so only its own visibility counts below.
      bool line_visible = n->from_line_node ? n->from_line_node->visible : true;
      w.nl(2);
      w.s += '{';
      w.field(3, "end", n->end_time_second);
      w.field(3, "floor_position", n->floor_position);
      w.field_bool(3, "hit", n->hited);
      w.field_int(3, "line", n->from_line);
      w.field_bool(3, "multiple", n->is_multiple);
      w.field(3, "position_x", n->position_x);
      w.field(3, "start", n->start_time_second);
      w.field_int(3, "type", n->type);
      w.field_bool(3, "visible", n->visible_at(t) && line_visible, true);
      w.nl(2);
      w.s += '}';
    }
    w.nl(1);
    w.s += ']';
  }
  w.s += ',';
  w.field_int(1, "notes_num", ps.notes_num);
  w.key(1, "score");
  w.text(ps.score_text);
  w.s += ',';
  w.field_int(1, "sounds", static_cast<long long>(ps.sounds_started));
  w.field(1, "time", t, true);
  w.nl(0);
  w.s += '}';
  // `s` is a member of a local, which is not moved from automatically on return; the explicit move
  // avoids copying the whole report.
  return std::move(w.s);
}

}  // namespace core
